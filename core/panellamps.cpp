#include "panellamps.h"

#include "globals.h"
#include "mainwindowbase.h"

#include <sys/ioctl.h>

namespace {
// The whole request is in the command word; no argument follows it.
constexpr unsigned long kBacklightOn = 0x5A018B00UL;
constexpr unsigned long kBacklightOff = 0x5A018A00UL;
}  // namespace

void SetBacklight(bool on)
{
    if (gLedFd > 0)
        ioctl(gLedFd, on ? kBacklightOn : kBacklightOff);
    if (gMainWindowBase)
        gMainWindowBase->screenOff = on ? 0 : 1;
}
