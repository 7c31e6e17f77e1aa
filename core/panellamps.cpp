/*
 * Turns backlight and lamp requests into single command words for the panel, while the state kept
 * in memory follows even when no device is open.
 */
#include "panellamps.h"

#include "globals.h"
#include "mainwindowbase.h"
#include "paneldevice.h"

quint8 gLedBits = 0xFF;

namespace {
// The whole request is in the command word; no argument follows it.
constexpr unsigned long kBacklightOn = 0x5A018B00UL;
constexpr unsigned long kBacklightOff = 0x5A018A00UL;
constexpr unsigned long kLampOutputs = 0x5A018000UL;
}  // namespace

void SetBacklight(bool on)
{
    if (gLedFd > 0)
        PanelDevice::SendCommand(gLedFd, on ? kBacklightOn : kBacklightOff);
    if (gMainWindowBase)
        gMainWindowBase->screenOff = on ? 0 : 1;
}

void SetLedBit(int bit, int value)
{
    if (bit < 0 || bit > 7)
        return;
    // Only the lowest bit counts: from 0xFF, bit 4 with value 0 or 2 gives 0xEF.
    gLedBits = static_cast<quint8>((gLedBits & ~(1u << bit)) | ((static_cast<unsigned>(value) & 1u) << bit));
    if (gLedFd > 0)
        PanelDevice::SendCommand(gLedFd, kLampOutputs | gLedBits);
}
