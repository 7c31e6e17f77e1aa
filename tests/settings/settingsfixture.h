#pragma once

#include "systemparam.h"
#include "tempworkdir.h"
#include "widgetapp.h"
#include "wizardparawidget.h"

#include <gtest/gtest.h>

#include <QSize>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The settings screen on its own, in a host of the screen's size as the
// main window holds it: the built working folder's pictures, the text
// table, a live record and its editing copy, no main window.
class SettingsScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the screen for a screen of that size, hidden, in its host.
    WizardParaWidget* Build(const QSize& screenSize = QSize(1024, 768));
    // As the main window opens it: the live record into the editing copy,
    // then shown (which loads every control).
    void Open();
    void Reopen();

    // Every control of the screen by its member name.
    std::vector<std::pair<std::string, QWidget*>> Controls() const;
    // The names of the controls shown now.
    std::set<std::string> Shown() const;

    WidgetApplicationFirst app;
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    SystemParam live;
    SystemParam edit;
    std::unique_ptr<QWidget> host;
    WizardParaWidget* screen = nullptr;
};

// A tap at the widget's centre.
void Tap(QWidget* widget);
