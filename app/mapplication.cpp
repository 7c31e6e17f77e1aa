/*
 * Filters events ahead of their receivers: a press restarts the idle timers and may start
 * longPressTimer, whose timeout sets calibrationArmed, and the next release then runs the
 * calibration and reboot.
 */
#include "mapplication.h"

#include "commandrunner.h"
#include "globals.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "panellamps.h"
#include "systemparam.h"
#include "warnbox.h"

#include <QEvent>
#include <QThread>
#include <QTimer>

MApplication::MApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    longPressTimer = new QTimer(this);
    connect(longPressTimer, &QTimer::timeout, this, [this] { OnLongPress(); }, Qt::DirectConnection);
}

MApplication::~MApplication() = default;

void MApplication::StopLongPressTimer()
{
    longPressTimer->stop();
}

bool MApplication::notify(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // One touch can pass here more than once, for the window and then its widget, so a running
        // countdown is not restarted.
        if (gNoCameraDemoMode == 1 && !longPressTimer->isActive() && !calibrationArmed)
            longPressTimer->start(longPressMs);
        if (gSystemParam && gMainWindowBase) {
            // The setting is in seconds, the timer in milliseconds: 60 gives 60000. Zero or less
            // leaves the timer alone.
            if (gMainWindowBase->logoutTimer && gSystemParam->autoLogoutTime > 0)
                gMainWindowBase->logoutTimer->start(gSystemParam->autoLogoutTime * 1000);
            if (gMainWindowBase->lcdTimer && gSystemParam->screenOffTime > 0)
                gMainWindowBase->lcdTimer->start(gSystemParam->screenOffTime * 1000);
        }
        if (gMainWindowBase && gMainWindowBase->screenOff) {
            // The first touch on a dark screen only wakes it.
            SetBacklight(true);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Lifting before the timeout, say after 3000 of 5000 ms, cancels the countdown and nothing
        // is armed.
        if (calibrationArmed)
            RunCalibration();
        else if (longPressTimer->isActive())
            longPressTimer->stop();
    }
    return QApplication::notify(receiver, event);
}

void MApplication::OnLongPress()
{
    // A QTimer repeats by default, so it is stopped to fire once per press.
    longPressTimer->stop();
    if (!gMainWindowBase || gMainWindowBase->ViewCameraType(0) != 0)
        return;
    calibrationArmed = true;
    WarnBox* box = new WarnBox(nullptr);
    box->setText(gLangText[370][gLanguage]);
    box->show();
}

void MApplication::RunCalibration()
{
    CommandRunner& run = CommandRunner::Instance();
    run.Execute(QStringLiteral("./tsc"), {});
    if (!gMainWindowBase)
        return;
    // The pause blocks this thread for half a second between clearing the flag and flushing.
    gIOThreadRunning = false;
    QThread::msleep(500);
    gMainWindowBase->FLushAll();
    run.Execute(QStringLiteral("reboot"), {});
    calibrationArmed = false;
}
