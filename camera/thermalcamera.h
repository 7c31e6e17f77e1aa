#pragma once

#include <cstdint>

// The main window's thermal settings block (MoJuWizard::thermalParams):
// the MindVision thermal model's eight user temperature ROIs, as last
// pushed to the camera, and its palette. The settings screen writes the
// palette too.
struct ThermalUserRoi {
    uint16_t enabled;
    uint16_t x;
    uint16_t width;
    uint16_t y;
    uint16_t height;
};

constexpr int kThermalUserRois = 8;

struct ThermalParams {
    ThermalUserRoi userRois[kThermalUserRois];
    uint16_t palette;
};

// The block's defaults (MoJuWizard::parameter_init): every user ROI off at
// x = 20 + 40 i, width 40, y = 20 + 30 i, height 25; palette 0.
void ResetThermalBlock(ThermalParams& block);

// One ROI of a camera's active store as the thermal control reads it:
// its algorithm and shape codes, its rectangle in image pixels (x2 and y2
// inclusive) and its
// first and third parameters (emissivity in hundredths in the low byte of
// minWH, reflected temperature in degrees in the second byte of area).
struct ActiveRoi {
    int algorithm = 0;
    int shapeType = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int minWH = 0;
    int area = 0;
};
