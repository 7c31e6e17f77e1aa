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

QString MainWindowBase::ParameterGroupName(int) const
{
    return QString();
}
