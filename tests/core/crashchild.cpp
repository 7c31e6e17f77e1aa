// Sets up logging in the current folder, then fails as its argument says:
// "segv", "fpe" or "fatal".
#include "logmanager.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstring>

__attribute__((noinline)) int CrashInsideNamedFunction(int mode)
{
    if (mode == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    volatile int zero = 0;
    return 10 / zero;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    new LogManager(nullptr);
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "segv") == 0)
        return CrashInsideNamedFunction(0);
    if (std::strcmp(argv[1], "fpe") == 0)
        return CrashInsideNamedFunction(1);
    if (std::strcmp(argv[1], "fatal") == 0)
        qFatal("stopping on purpose");
    return 2;
}
