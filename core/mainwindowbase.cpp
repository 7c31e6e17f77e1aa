/*
 * Supplies harmless defaults for the main window's interface, so lower layers can call it before
 * or without an override. Actions do nothing and queries give their "none" answer. gMainWindowBase
 * starts as null, so callers have to test it.
 */
#include "mainwindowbase.h"

MainWindowBase* gMainWindowBase = nullptr;
int gNoCameraDemoMode = 0;

MainWindowBase::~MainWindowBase() = default;

void MainWindowBase::InsertRecord(const QString&) {}

void MainWindowBase::FLushAll() {}

int MainWindowBase::ViewCameraType(int) const
{
    return -1;
}

void MainWindowBase::ChangeCammer() {}

void MainWindowBase::ShowStatusBar(bool) {}

void MainWindowBase::ShowHelp(int) {}
bool MainWindowBase::SideMenuHidden() const
{
    return false;
}
void MainWindowBase::ShowSideMenu() {}
void MainWindowBase::ExpandSideMenu() {}
void MainWindowBase::RestartSideMenuCollapse(int) {}

int MainWindowBase::CheckPassword()
{
    // Zero means refused, so the gate stays shut unless a derived class overrides it.
    return 0;
}

void MainWindowBase::ResetRun() {}

void MainWindowBase::RunAlgorithm(int, int) {}
void MainWindowBase::RunAlgorithmOn(const QVector<int>& cameraSlots, int step)
{
    // The call is virtual, so overriding RunAlgorithm alone is enough for this loop to use it.
    for (int slot : cameraSlots)
        RunAlgorithm(slot, step);
}

void MainWindowBase::CheckNG() {}

void MainWindowBase::BackTrain() {}

void MainWindowBase::AutoAdjustArea(int) {}

void MainWindowBase::SetOutput(int, int) {}

void MainWindowBase::SendOutputs() {}

QString MainWindowBase::ParameterGroupName(int) const
{
    return QString();
}

QVector<QRgb> MainWindowBase::GrayColorTable()
{
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, i, i);
    return table;
}
