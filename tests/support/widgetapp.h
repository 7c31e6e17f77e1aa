#pragma once

// Makes a QApplication for widget tests, once per process. Widgets need it
// where other tests make do with EnsureCoreApplication.
void EnsureWidgetApplication();

// Put first among a widget fixture's members: the application then exists
// before any member widget is constructed.
struct WidgetApplicationFirst {
    WidgetApplicationFirst() { EnsureWidgetApplication(); }
};
