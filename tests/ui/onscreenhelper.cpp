// Run by onscreen_test on an X server without a window manager, as on the
// panel: the real main window full screen, then each shared dialog and
// keyboard shown the way the screens show them. A dialog counts as seen
// when the screen itself (the X root window) shows what the dialog paints
// at its place. Prints one line per check; the exit code is the number of
// checks that failed. With a folder as argument it also saves a picture of
// the screen at each check there.
#include "../cycle/onscreenmainwindow.h"

#include "choosebox.h"
#include "edit.h"
#include "iocontroller.h"
#include "mojuwizard.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "onscreen.h"
#include "passwordbox.h"
#include "recordingcommandrunner.h"
#include "tempworkdir.h"
#include "warnbox.h"
#include "widgetapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    RecordingCommandRunner runner;
    return RunOnScreenChecks(argc, argv, [](TempWorkDir&, MoJuWizard& shown) {
        MoJuWizard* window = &shown;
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
        auto* field = new Edit(6, window, 1);
        field->setGeometry(100, 100, 300, 50);
        field->show();
        // A real press activates the window it lands in; a test press does not.
        QApplication::setActiveWindow(window);
        QTest::mouseClick(field, Qt::LeftButton);
        ExpectOnScreen(QStringLiteral("character keyboard"), gNumCharInput);
        gNumCharInput->HideUpdate();

        gWarnBox->setText(QStringLiteral("Shown again"));
        ExecAndCheck(gWarnBox, [] { ExpectOnScreen(QStringLiteral("message box again"), gWarnBox); });
    });
}
