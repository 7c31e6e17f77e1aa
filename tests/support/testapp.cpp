/*
 * Keeps the argument data static, because QCoreApplication refers to it throughout its life.
 */
#include "testapp.h"

#include <QCoreApplication>

void EnsureCoreApplication()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}
