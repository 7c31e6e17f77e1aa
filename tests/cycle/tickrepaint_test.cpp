// What the cycle tick repaints: nothing when nothing visible changed, the
// view of a camera with a new frame (no more often than the screen
// refreshes), every view on a change of state or of what it counts, the
// countdown's corner on a countdown step, the status bar on a change of its
// IO levels or of the clock's second.
#include "mainwindowfixture.h"

#include "cammerwidget.h"
#include "globals.h"
#include "iocontroller.h"
#include "iostatuswidget.h"
#include "resultimages.h"
#include "systemparam.h"
#include "visionlib.h"
#include "uilayout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QTest>

#include <functional>
#include <map>

namespace {

// Notes every paint of the widgets it watches: whole or of a part.
class PaintLog : public QObject {
public:
    void Watch(QWidget* widget) { widget->installEventFilter(this); }
    void Clear() { paints.clear(); }
    int Whole(QWidget* w) const { return Count(w, true); }
    int Parts(QWidget* w) const { return Count(w, false); }
    QRect LastRect(QWidget* w) const
    {
        auto it = paints.find(w);
        return it == paints.end() || it->second.empty() ? QRect() : it->second.back();
    }

    std::map<QObject*, std::vector<QRect>> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints[watched].push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }

private:
    int Count(QWidget* w, bool whole) const
    {
        auto it = paints.find(w);
        if (it == paints.end())
            return 0;
        int n = 0;
        for (const QRect& r : it->second)
            n += r.contains(w->rect()) == whole;
        return n;
    }
};

// The main window with its two demo views on the screen, driven tick by
// tick; no timer fires on its own and the clocks stand still.
class TickRepaintTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        MoJuWizard::SetPaintClockForTest([this] { return paintMs; });
        Build();
        window->runTimer->stop();
        window->fpsTimer->stop();
        window->dateTimer->stop();
        window->resize(gShowW, gShowH);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        views[0] = window->View(0);
        views[1] = window->View(1);
        bar = window->ioStatusWidget;
        ASSERT_TRUE(views[0] && views[1] && bar);
        for (QWidget* w : {static_cast<QWidget*>(views[0]), static_cast<QWidget*>(views[1]),
                           static_cast<QWidget*>(bar)})
            log.Watch(w);
        // Past the start-up clamp hold, which changes an output.
        for (int i = 0; i < 60; ++i)
            Tick();
        log.Clear();
    }
    void TearDown() override
    {
        MoJuWizard::SetPaintClockForTest(nullptr);
        MainWindowTest::TearDown();
    }
    // One tick and the paints it asked for.
    void Tick()
    {
        window->Run();
        window->runTimer->stop();
        Paint();
    }
    static void Paint()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void NewFrame(int slot)
    {
        const int index = views[slot]->cameraIndex;
        QMutexLocker lock(gCamMutex[index]);
        views[slot]->displayBuffer[0] ^= 0xFF;
        gFrameReady[index] = true;
    }
    void SetInput(int i, bool on)
    {
        QMutexLocker lock(gIoMutex);
        gIoInputs = on ? gIoInputs | (1u << i) : gIoInputs & ~(1u << i);
    }

    CammerWidget* views[2] = {};
    IOStatusWidget* bar = nullptr;
    PaintLog log;
    qint64 paintMs = 0;
};

TEST_F(TickRepaintTest, TicksWithNothingChangedPaintNeitherTheViewsNorTheStatusBar)
{
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_TRUE(log.paints.empty()) << log.paints.size() << " widgets painted";
}

TEST_F(TickRepaintTest, WhatChangedOnAViewRepaintsThatViewAtTheEndOfTheTick)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        bool view0, view1;
    };
    const std::vector<Case> cases = {
        {"new frame of the second camera", [&] { NewFrame(1); }, false, true},
        {"detection stopped", [&] { window->StopDetect(); }, true, true},
        {"detection started", [&] { window->StartDetect(); }, true, true},
        {"result shown", [&] { window->displayState = 1; }, true, true},
        {"next step", [&] { window->currentStep = 1; }, true, true},
        {"frame rate of the first camera", [&] { window->cameraFps[0] = 20; }, true, false},
        {"a picture counted by the result-image thread",
         [&] { ++gTotalCount[views[1]->cameraIndex]; }, false, true},
        {"an NG counted", [&] { ++gFailCount[views[0]->cameraIndex]; }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        c.change();
        Tick();
        EXPECT_EQ(log.Whole(views[0]), c.view0 ? 1 : 0);
        EXPECT_EQ(log.Whole(views[1]), c.view1 ? 1 : 0);
        // Painted once, not again on the ticks after.
        log.Clear();
        Tick();
        Tick();
        EXPECT_EQ(log.Whole(views[0]) + log.Whole(views[1]), 0);
    }
}

TEST_F(TickRepaintTest, ACountdownStepRepaintsOnlyTheCountdownCornerOfEachView)
{
    gSystemParam->trigInDelay[0] = 10;
    gSystemParam->trigInDelay[1] = 20;
    gSystemParam->prodDetectEnabled = 1;
    gSystemParam->debounceTime = 0;
    gSystemParam->BuildStepPlan();
    window->manualTrigStep = gDetectStepCount;
    SetInput(0, false);
    Tick();
    SetInput(0, true);
    Tick();  // mould open: the countdowns start
    ASSERT_TRUE(window->stepTimers[1]->isActive());
    EXPECT_EQ(log.Whole(views[0]), 1) << "the status word shows the countdown";
    log.Clear();
    Tick();
    EXPECT_TRUE(log.paints.empty());

    window->TimerUp(0);
    Paint();
    for (CammerWidget* view : views) {
        EXPECT_EQ(log.Whole(view), 0);
        ASSERT_EQ(log.Parts(view), 1);
        // The countdown's place on its status line, which holds the figure
        // painted there: at most a fifth of the view's width.
        const QRect corner = view->CountdownArea();
        ASSERT_FALSE(corner.isEmpty());
        EXPECT_EQ(log.LastRect(view), corner);
        EXPECT_LE(corner.width(), view->width() / 5);
    }
    window->StopDetect();
}

TEST_F(TickRepaintTest, FramesArePaintedAtMostOncePerScreenRefreshAndTheNewestIsNotDropped)
{
    paintMs = 1000;
    NewFrame(0);
    Tick();
    EXPECT_EQ(log.Whole(views[0]), 1);

    // The next frame comes before the screen has shown the last one.
    log.Clear();
    paintMs += 2;
    NewFrame(0);
    Tick();
    EXPECT_EQ(log.Whole(views[0]), 0);
    paintMs += 2;
    Tick();
    EXPECT_EQ(log.Whole(views[0]), 0);
    // Once a refresh has passed it is painted, with no new frame meanwhile.
    paintMs += 40;
    Tick();
    EXPECT_EQ(log.Whole(views[0]), 1);
    EXPECT_EQ(views[0]->viewFrame[0], views[0]->displayBuffer[0]);
    log.Clear();
    paintMs += 40;
    Tick();
    EXPECT_EQ(log.Whole(views[0]), 0);
}

TEST_F(TickRepaintTest, TheStatusBarRepaintsOnANewSecondAnIoLevelOrALogin)
{
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"the clock's next second", [&] { now = now.addSecs(1); }},
        {"input 1 active", [&] { SetInput(1, true); }},
        {"input 1 inactive", [&] { SetInput(1, false); }},
        {"an output", [&] { window->SetOutput(2, 1); }},
        {"a new cycle time", [&] { window->cycleTime = 123; }},
        {"passwords in use", [&] { gSystemParam->isPswUsed = 1; }},
        {"logged in", [&] { window->accessLevel = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        c.change();
        Tick();
        EXPECT_EQ(log.Whole(bar), 1);
        // The views only show through where the bar lies over them.
        EXPECT_EQ(log.Whole(views[0]) + log.Whole(views[1]), 0);
        log.Clear();
        Tick();
        EXPECT_EQ(log.Whole(bar), 0);
    }
    // Less than a second later nothing changed on the bar.
    log.Clear();
    now = now.addMSecs(400);
    Tick();
    EXPECT_EQ(log.Whole(bar), 0);
}

}  // namespace
