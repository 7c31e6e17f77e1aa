#pragma once

#include "mainwindowbase.h"
#include "systemparam.h"
#include "tempworkdir.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QSize>

class QAbstractButton;
class QWidget;

// What a widget of the touch kit reads: the working folder's pictures, the
// text table (English), the main window's state, the live parameters. The
// layout is the large one unless a test picks the small.
class UiTest : public ::testing::Test {
protected:
    // The application exists before any fixture's widget members.
    UiTest();
    // A keyboard that a fixture's widgets made while they were torn down
    // (an edit rebuilds missing keyboards on any event) goes with the test.
    ~UiTest() override;
    void SetUp() override;
    void TearDown() override;

    // Lays out everything built from now on for a screen of that size.
    static void UseScreen(const QSize& size);

    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    MainWindowBase mainWindow;
    SystemParam params;
};

// Shows the window and makes it the active one, so taps give focus.
void ShowActive(QWidget* window);
// A finger tap: press and release at the point (the centre by default).
void Tap(QWidget* widget, QPoint at = QPoint());
// Taps the numeric keypad's digit keys for the digits of the text, one by one.
void TapDigits(const char* digits);
QAbstractButton* KeypadKey(char digit);
