#pragma once

// Makes a QApplication for widget tests, once per process. Widgets need it
// where other tests make do with EnsureCoreApplication.
void EnsureWidgetApplication();
