#pragma once

#include <atomic>

class SaveFialImageThread;

// The result pictures the cycle has the camera views render and the
// result-image thread store, per camera index, step and kind ([0] NG,
// [1] OK). The three tables are guarded by gResultMutex, held only while
// they are copied.
//
// Rendered picture: that camera's pixelCount 32-bit pixels (RGB32); null
// until AllocateResultImages.
extern unsigned char* gResultImages[8][8][2];
// The picture waits to be saved: set by the cycle, cleared by the thread.
extern bool gSaveRequest[8][8][2];
// Per camera and step: 1-based number of the first failing ROI since the
// last NG save, 0 none; the prefix of the picture's name.
extern int gAlarmRoiNo[8][8];

// Per camera index: pictures saved, and those saved into an NG folder.
// Counted by the result-image thread, shown, stored and reset by the GUI.
extern std::atomic<int> gTotalCount[8];
extern std::atomic<int> gFailCount[8];

// The one result-image thread, made and started by the main window.
extern SaveFialImageThread* gSaveImageThread;

// What the views show while the ROI editor is involved: -1 editor closed,
// 0 template being edited, 1 live picture, 2 recent NG frames, 3 saved OK
// pictures, 4 saved NG pictures.
extern int gEditorSource;

// Makes the NG and OK pictures of every step for each of the main window's
// camera views (under the view's camera index, zero-filled) and clears every
// request. Once, after the views exist and before the thread starts.
void AllocateResultImages();
