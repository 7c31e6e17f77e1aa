#include "mainwindowbase.h"

MainWindowBase* gMainWindowBase = nullptr;

MainWindowBase::~MainWindowBase() = default;

void MainWindowBase::InsertRecord(const QString&) {}
