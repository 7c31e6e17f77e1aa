#pragma once

// Helpers shared by the ROI editor's source files.

#include "cameraglobals.h"
#include "camerahost.h"
#include "cammerwidget.h"
#include "mainwindowbase.h"

#include <QString>

#include <algorithm>

namespace editor {

inline int CameraCount()
{
    return std::clamp(gCameraCount, 0, 8);
}

// The camera view in screen slot `slot`, or null.
inline CammerWidget* ViewAt(int slot)
{
    if (!gCameraHost || slot < 0 || slot >= CameraCount())
        return nullptr;
    return qobject_cast<CammerWidget*>(gCameraHost->cammerWidgets[slot]);
}

// The view shown alone, or null while the grid is shown.
inline CammerWidget* ShownView()
{
    return gMainWindowBase ? ViewAt(gMainWindowBase->showCamera) : nullptr;
}

// An NG result code (3) of the camera and step becomes `to`; any other
// code stays.
inline void ChangeResultCode(int camera, int step, int to)
{
    int& code = gMainWindowBase->resultCode[camera][step];
    if (code == 3)
        code = to;
}

// The shared message box and question with a text row (or a text).
void Warn(const QString& text);
void Warn(int row);
bool Ask(const QString& text);
bool Ask(int row);

}  // namespace editor
