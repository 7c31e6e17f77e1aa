#pragma once

#include "mainwindowfixture.h"

#include "mojuwizard.h"
#include "systemparam.h"
#include "wizardparawidget.h"

#include <QSqlTableModel>
#include <QTableView>
#include <QTest>

// The settings screen inside the real main window, the cycle standing
// still and passwords off. Spot detection is off: it would turn "Display
// all the parameters" on at Confirm, so a Confirm without edits changes
// nothing and asks nothing.
class SettingsWindowTest : public MainWindowTest {
protected:
    // Builds the window (cameras added before are opened).
    void StartWindow()
    {
        Build();
        window->runTimer->stop();
        window->fpsTimer->stop();
        window->dateTimer->stop();
        MoJuWizard::SetVerdictForTest([](int, int) { return true; });
        gSystemParam->isPswUsed = 0;
        gSystemParam->spotEnabled = 0;
        window->show();
        settings = static_cast<WizardParaWidget*>(window->wizardParaWidget);
        // The start-up questions are not the test's.
        answerer.texts.clear();
    }
    void TearDown() override
    {
        // The window closes its databases before its children go: the
        // model on "dbRecord" goes first.
        if (settings) {
            settings->recordTable->setModel(nullptr);
            delete settings->recordModel;
            settings->recordModel = nullptr;
        }
        MainWindowTest::TearDown();
    }
    static void Tap(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    WizardParaWidget* settings = nullptr;
};
