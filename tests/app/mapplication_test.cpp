/*
 * Exercises what the application object does with mouse presses and releases around their delivery
 * to widgets: waking a dark screen, restarting the logout and screen-off timers, and arming a
 * calibration by a long press in demo mode. The fixture points the program's globals at its own
 * settings, window and timers, so each test steers the application through them and reads the
 * effect back. The application object itself is shared by the tests, so a long-press time set in
 * one stays until another sets it.
 */
#include "globals.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "mapplication.h"
#include "recordingcommandrunner.h"
#include "systemparam.h"
#include "warnbox.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

// A widget that counts the presses and releases that reach it.
class Target : public QWidget {
public:
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

class FakeMainWindow : public MainWindowBase {
public:
    void FLushAll() override { ++flushes; }
    int ViewCameraType(int slot) const override { return slot == 0 ? firstViewType : -1; }
    int flushes = 0;
    int firstViewType = 0;
};

// Qt keeps references to argc and argv, so both are static and outlive the call. The object is
// made once and never deleted, as a process may hold one application at a time.
MApplication& App()
{
    static int argc = 1;
    static char name[] = "mapplication_test";
    static char* argv[] = {name, nullptr};
    static MApplication* app = new MApplication(argc, argv);
    return *app;
}

class ApplicationTest : public ::testing::Test {
protected:
    // The application object exists before any member widget or timer.
    struct AppFirst {
        // Members are built in declaration order, so this must stay above the timers and the
        // target: a QWidget made before the application aborts the program.
        AppFirst() { App(); }
    } appFirst;

    void SetUp() override
    {
        FillLangText();
        gSystemParam = &param;
        gMainWindowBase = &window;
        window.logoutTimer = &logoutTimer;
        window.lcdTimer = &lcdTimer;
        // A test may leave demo mode at 1, so each starts from 0.
        gNoCameraDemoMode = 0;
        target.resize(100, 100);
        target.show();
    }
    void TearDown() override
    {
        // The globals point into this fixture, which is destroyed next.
        gMainWindowBase = nullptr;
        gSystemParam = nullptr;
    }

    SystemParam param;
    FakeMainWindow window;
    QTimer logoutTimer;
    QTimer lcdTimer;
    Target target;
    RecordingCommandRunner runner;
};

TEST_F(ApplicationTest, APressOnADarkScreenOnlyWakesIt)
{
    window.screenOff = 1;
    QTest::mousePress(&target, Qt::LeftButton);
    EXPECT_EQ(target.presses, 0);
    EXPECT_EQ(window.screenOff, 0);
    // Just the press is swallowed: the release still arrives, so a widget can see a release
    // without a press.
    QTest::mouseRelease(&target, Qt::LeftButton);
    EXPECT_EQ(target.releases, 1);

    QTest::mousePress(&target, Qt::LeftButton);
    EXPECT_EQ(target.presses, 1);
}

TEST_F(ApplicationTest, EveryPressRestartsTheConfiguredTimersOnly)
{
    const struct {
        int logoutSeconds, screenOffSeconds;
    } cases[] = {{30, 600}, {0, 600}, {30, 0}, {0, 0}};
    for (const auto& c : cases) {
        // Stopped first, so that an active timer can come from this click alone. With {30, 0} the
        // logout timer runs at 30000 ms and the other stays stopped.
        logoutTimer.stop();
        lcdTimer.stop();
        param.autoLogoutTime = c.logoutSeconds;
        param.screenOffTime = c.screenOffSeconds;
        QTest::mouseClick(&target, Qt::LeftButton);
        EXPECT_EQ(logoutTimer.isActive(), c.logoutSeconds > 0);
        EXPECT_EQ(lcdTimer.isActive(), c.screenOffSeconds > 0);
        if (c.logoutSeconds > 0)
            EXPECT_EQ(logoutTimer.interval(), c.logoutSeconds * 1000);
        if (c.screenOffSeconds > 0)
            EXPECT_EQ(lcdTimer.interval(), c.screenOffSeconds * 1000);
    }
}

TEST_F(ApplicationTest, ALongPressInDemoModeArmsCalibrationThatRunsOnReleaseAndRestarts)
{
    gNoCameraDemoMode = 1;
    App().SetLongPressMsForTest(50);
    QTest::mousePress(&target, Qt::LeftButton);
    // Waiting runs the event loop, which lets the 50 ms press time expire.
    QTest::qWait(200);
    ASSERT_TRUE(App().CalibrationArmed());
    bool boxShown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<WarnBox*>(w))
            boxShown = boxShown || (box->isVisible() && box->message == gLangText[370][gLanguage]);
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(runner.commands.isEmpty());

    QTest::mouseRelease(&target, Qt::LeftButton);
    EXPECT_EQ(runner.commands, QStringList({"./tsc", "reboot"}));
    EXPECT_EQ(window.flushes, 1);
    EXPECT_FALSE(gIOThreadRunning);
    EXPECT_FALSE(App().CalibrationArmed());
}

TEST_F(ApplicationTest, AShortPressOrAPressOutsideDemoModeArmsNothing)
{
    App().SetLongPressMsForTest(100);
    gNoCameraDemoMode = 1;
    QTest::mousePress(&target, Qt::LeftButton);
    // Released after 10 ms of the 100 needed; the wait that follows would expose a press still
    // being timed.
    QTest::mouseRelease(&target, Qt::LeftButton, {}, QPoint(), 10);
    QTest::qWait(200);
    EXPECT_FALSE(App().CalibrationArmed());

    gNoCameraDemoMode = 0;
    QTest::mousePress(&target, Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_FALSE(App().CalibrationArmed());
    QTest::mouseRelease(&target, Qt::LeftButton);

    // In demo mode with a real camera in slot 0 the press is not armed either.
    gNoCameraDemoMode = 1;
    // Slot 0 now reports 6 instead of 0, the one difference from the press that arms.
    window.firstViewType = 6;
    QTest::mousePress(&target, Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_FALSE(App().CalibrationArmed());
    QTest::mouseRelease(&target, Qt::LeftButton);
    EXPECT_TRUE(runner.commands.isEmpty());
}

}  // namespace
