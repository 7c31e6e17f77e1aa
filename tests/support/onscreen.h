#pragma once

// Screens checked on a real X server without a window manager, as on the
// panel. A test program starts a private Xvfb per screen size and runs a
// helper program on it; the helper shows the screens and checks that the X
// root window really shows them.

#include <QProcess>
#include <QSize>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

// An Xvfb of its own, on a display number the server picks itself.
class PrivateXServer {
public:
    explicit PrivateXServer(const QSize& size);
    ~PrivateXServer();

    QProcess server;
    QString display;
    bool ready = false;
};

// Whether Xvfb is installed.
bool XvfbAvailable();

// Runs the helper program on a private X server of each of the three layout
// sizes (1920 x 1080, 1280 x 800, 1024 x 768) and expects it to exit with 0
// and to print `lastCheck`. Reports through GoogleTest.
void RunHelperOnEveryScreenSize(const QString& helperPath, const QString& lastCheck);

// --- In the helper program. ---

// Saves a picture of the screen at every check into the folder (none when
// empty).
void SetShotsFolder(const QString& folder);
// Checks that failed so far.
int OnScreenFailures();

// Share of the widget's pixels, as its window paints them, that the screen
// shows at its place. A keyboard is part of the window that holds it (its
// background is translucent), so the window's own picture of that place is
// what the screen must show.
double ShareOnScreen(QWidget* widget);
// Whether nothing else of its window covers the widget: each corner and the
// centre belong to it.
bool UncoveredInItsWindow(QWidget* widget);
// A picture of the whole screen named after the check, when a folder is set.
void SaveShot(const QString& name);
// Waits (at most a few seconds, for the X server to paint) until the screen
// shows the widget, and reports the check: "PASS <check>: ..." or "FAIL".
void ExpectOnScreen(const QString& check, QWidget* widget);
// Runs the dialog modally, as the screens do, and checks while it is up;
// the dialog is rejected afterwards.
void ExecAndCheck(QDialog* dialog, const std::function<void()>& whileUp);
