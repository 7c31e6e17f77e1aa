#pragma once

// Our own matchers for target positioning, defect and similarity checks,
// and the screen and image size shared by every screen. Images are OpenCV
// 8-bit single-channel matrices; all calls come from the GUI thread.

#include "findshape.h"
#include "graymatch.h"
#include "surf.h"

// Screen size in pixels, written once by the main window at start-up. ROI
// geometry is held in this full-screen display space.
extern int gShowW;
extern int gShowH;

// Nominal camera image size; only the main window's display scale uses it.
extern int gImageW;
extern int gImageH;
