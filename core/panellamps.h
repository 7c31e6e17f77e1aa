#pragma once

#include <QtGlobal>

// The lamp byte last sent to the panel (0xFF at start, 1 = lamp off).
// Bit 4 detection lamp, bit 5 run lamp, bits 6 and 7 result lamps.
extern quint8 gLedBits;

// Switches the panel's backlight through the panel device (when one is
// open, gLedFd > 0) and keeps the main window's screenOff flag in step, so
// the wake-up logic behaves the same without a device.
void SetBacklight(bool on);

// Replaces one bit of the lamp byte by the lowest bit of `value` and sends
// the byte; the byte is kept even without a device.
void SetLedBit(int bit, int value);
