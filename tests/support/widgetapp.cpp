/*
 * Creates the application object that widgets need, unless one already exists.
 */
#include "widgetapp.h"

#include <QApplication>

void EnsureWidgetApplication()
{
    // QApplication keeps references to argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}
