#pragma once

#include <QApplication>

class QTimer;

// The application object. It sees every input event before any widget:
// every press restarts the automatic logout and the screen-off timers, a
// press on a dark screen only switches the backlight on, and in the
// no-camera demo mode a press held five seconds arms the touch-screen
// calibration, which runs when the finger is lifted and then restarts the
// machine.
class MApplication : public QApplication {
public:
    MApplication(int& argc, char** argv);
    ~MApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    void StopLongPressTimer();

    // Length of the press that arms the calibration (5000 ms; tests shorten it).
    void SetLongPressMsForTest(int ms) { longPressMs = ms; }
    bool CalibrationArmed() const { return calibrationArmed; }

private:
    void OnLongPress();
    void RunCalibration();

    QTimer* longPressTimer = nullptr;
    bool calibrationArmed = false;
    int longPressMs = 5000;
};
