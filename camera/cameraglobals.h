#pragma once

#include "mindvisionsdk.h"
#include "mvssdk.h"

#include <QMap>
#include <QSize>
#include <QVector>

// Camera views kept by the main window.
extern int gCameraCount;

// Filled by the enumeration, read by the adapters.
extern MindDeviceRecord gMvDevices[12];
extern QVector<MvsDeviceInfo> gMvsDevices;  // only the accepted devices

// Network-camera resolution code to picture size.
extern QMap<int, QSize> gNetCameraResolutions;
void InitNetCameraResolutionMap();

// Bit i is set while capture device index i belongs to a view.
extern int gCaptureDevicesInUse;
