#pragma once

// Switches the panel's backlight through the panel device (when one is
// open, gLedFd > 0) and keeps the main window's screenOff flag in step, so
// the wake-up logic behaves the same without a device.
void SetBacklight(bool on);
