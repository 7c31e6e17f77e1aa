#include "mainwindowbase.h"

MainWindowBase* gMainWindowBase = nullptr;

MainWindowBase::~MainWindowBase() = default;
