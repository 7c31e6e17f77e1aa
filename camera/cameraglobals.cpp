/*
 * Holds the state that enumeration and camera views share; it starts with no cameras and each view
 * in its own slot.
 */
#include "cameraglobals.h"

int gCameraCount = 0;
MindDeviceRecord gMvDevices[12] = {};
QVector<MvsDeviceInfo> gMvsDevices;
QMap<int, QSize> gNetCameraResolutions;
int gCaptureDevicesInUse = 0;
int gSdkMask = 0;
int gCameraOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};
int gCameraLost = 0;
int gCameraLossCount = 0;
char gLocalIpTable[16][16] = {};

void InitNetCameraResolutionMap()
{
    // Assigns a whole new map, so repeated calls are harmless.
    gNetCameraResolutions = {
        {1, QSize(352, 288)},   {3, QSize(704, 576)},  {12, QSize(384, 288)},
        {19, QSize(1280, 720)}, {76, QSize(640, 512)},
    };
}
