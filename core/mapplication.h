#pragma once

#include <QApplication>

// The application object. It sees every input event before any widget;
// the wake-up, logout and calibration handling of touches lives here.
class MApplication : public QApplication {
public:
    MApplication(int& argc, char** argv);
    ~MApplication() override;
};
