// Run by onscreen_test on an X server without a window manager, as on the
// panel: the real main window full screen, then each shared dialog and
// keyboard shown the way the screens show them. A dialog counts as seen
// when the screen itself (the X root window) shows what the dialog paints
// at its place. Prints one line per check; the exit code is the number of
// checks that failed. With a folder as argument it also saves a picture of
// the screen at each check there.
#include "../cycle/cyclehelpers.h"

#include "choosebox.h"
#include "edit.h"
#include "iocontroller.h"
#include "mojuwizard.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "passwordbox.h"
#include "recordingcommandrunner.h"
#include "tempworkdir.h"
#include "warnbox.h"
#include "widgetapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

QString gShotsDir;
int gFailures = 0;

// Share of the widget's pixels, as its window paints them, that the screen
// shows at its place. A keyboard is part of the window that holds it (its
// background is translucent), so the window's own picture of that place is
// what the screen must show.
double ShareOnScreen(QWidget* widget)
{
    QWidget* window = widget->window();
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QImage own = window->grab(inWindow).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect place(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inside = place & screen.rect();
    if (own.isNull() || inside.isEmpty())
        return 0.0;
    int same = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (screen.pixel(x, y) == own.pixel(x - place.x(), y - place.y()))
                ++same;
    return double(same) / (double(place.width()) * place.height());
}

// Whether nothing else of its window covers the widget: each corner and the
// centre belong to it.
bool UncoveredInItsWindow(QWidget* widget)
{
    QWidget* window = widget->window();
    if (window == widget)
        return true;
    const QRect r = widget->rect().adjusted(2, 2, -3, -3);
    for (const QPoint p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()}) {
        QWidget* at = window->childAt(widget->mapTo(window, p));
        if (at != widget && !widget->isAncestorOf(at))
            return false;
    }
    return true;
}

void SaveShot(const QString& name)
{
    if (gShotsDir.isEmpty())
        return;
    const QSize size = QGuiApplication::primaryScreen()->size();
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral("%1/%2x%3-%4.png").arg(gShotsDir).arg(size.width()).arg(size.height()).arg(name));
}

// Waits (at most a few seconds, for the X server to paint) until the screen
// shows the widget, and reports the check.
void ExpectOnScreen(const QString& check, QWidget* widget)
{
    double share = 0.0;
    QElapsedTimer waited;
    waited.start();
    while (widget->isVisible() && waited.elapsed() < 10000) {
        QApplication::processEvents();
        share = ShareOnScreen(widget);
        if (share >= 0.95)
            break;
        QTest::qWait(50);
    }
    const bool seen = widget->isVisible() && share >= 0.95 && UncoveredInItsWindow(widget);
    if (!seen)
        ++gFailures;
    std::printf("%s %s: %s, %.0f%% of it on the screen\n", seen ? "PASS" : "FAIL", qPrintable(check),
                widget->metaObject()->className(), 100.0 * share);
    std::fflush(stdout);
    SaveShot(check);
}

// Runs the dialog modally, as the screens do, and checks while it is up.
void ExecAndCheck(QDialog* dialog, const std::function<void()>& whileUp)
{
    QTimer::singleShot(0, dialog, [dialog, whileUp] {
        whileUp();
        dialog->reject();
    });
    dialog->exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        gShotsDir = QString::fromLocal8Bit(argv[1]);
    EnsureWidgetApplication();
    {
        TempWorkDir work(TempWorkDir::CopyOfWorkingFolder);
        RecordingCommandRunner runner;
        DiscoverySeams seams;
        PrepareSimulatedMachine(work, seams);
        SetIOSerialPortPathForTest(QStringLiteral("/nonexistent/ttyS0"));
        CameraSimulation::MindDevice camera;
        camera.serial = "SIM1";
        camera.maxWidth = 640;
        camera.maxHeight = 480;
        camera.monoSensor = true;
        CameraSimulation::AddMindDevice(camera);

        auto window = std::make_unique<MoJuWizard>();
        window->showFullScreen();
        if (!QTest::qWaitForWindowExposed(window.get(), 20000)) {
            std::printf("FAIL the main window was never shown\n");
            return 1;
        }
        QTest::qWait(300);
        // An OK result with one labelled ROI, so that the pictures show the
        // view's overlay under the dialogs.
        if (CammerWidget* view = window->View(0)) {
            const int r = AddRectRoi(view, 0, QRect(100, 150, 200, 120), AlgoDefect);
            view->roiOk[0][r] = true;
            view->meanGray = 128;
            window->currentStep = 0;
            window->displayState = 1;
            view->update();
        }
        QTest::qWait(300);
        SaveShot(QStringLiteral("main window"));

        gWarnBox->setText(QStringLiteral("Message shown after start-up"));
        ExecAndCheck(gWarnBox, [] { ExpectOnScreen(QStringLiteral("message box"), gWarnBox); });

        // The trigger time-out shows its message without waiting for it.
        window->inCheckTimer->start(10);
        QElapsedTimer waited;
        waited.start();
        while (!gWarnBox->isVisible() && waited.elapsed() < 10000)
            QTest::qWait(20);
        ExpectOnScreen(QStringLiteral("trigger time-out message"), gWarnBox);
        gWarnBox->hide();

        gChooseBox->setText(QStringLiteral("Question shown after start-up"));
        ExecAndCheck(gChooseBox, [] { ExpectOnScreen(QStringLiteral("question box"), gChooseBox); });

        ExecAndCheck(gPasswordBox, [] {
            ExpectOnScreen(QStringLiteral("password box"), gPasswordBox);
            QTest::mouseClick(gPasswordBox->passwordEdit, Qt::LeftButton);
            ExpectOnScreen(QStringLiteral("keypad of the password box"), gNumberInput);
        });

        // A text field on a screen of the main window opens the character
        // keyboard there.
        auto* field = new Edit(6, window.get(), 1);
        field->setGeometry(100, 100, 300, 50);
        field->show();
        // A real press activates the window it lands in; a test press does not.
        QApplication::setActiveWindow(window.get());
        QTest::mouseClick(field, Qt::LeftButton);
        ExpectOnScreen(QStringLiteral("character keyboard"), gNumCharInput);
        gNumCharInput->HideUpdate();

        gWarnBox->setText(QStringLiteral("Shown again"));
        ExecAndCheck(gWarnBox, [] { ExpectOnScreen(QStringLiteral("message box again"), gWarnBox); });

        window.reset();
        SetDiscoverySeamsForTest(nullptr);
        CameraSimulation::Reset();
    }
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    return gFailures;
}
