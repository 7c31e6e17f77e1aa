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

// Camera families the enumeration searches.
constexpr int kSdkMindVision = 0x04;
constexpr int kSdkHikrobot = 0x08;
constexpr int kSdkNetCamera = 0x10;
constexpr int kSdkCapture = 0x20;
extern int gSdkMask;

// Screen slot chosen for each camera view on the renumbering screen; each
// view keeps its own slot until then.
extern int gCameraOrder[8];

// 1 while a camera loss is being handled; losses since the settings screen
// last reset the counter.
extern int gCameraLost;
extern int gCameraLossCount;

// The local IPv4 addresses the network-camera probe went through.
extern char gLocalIpTable[16][16];
