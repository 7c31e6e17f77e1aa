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
