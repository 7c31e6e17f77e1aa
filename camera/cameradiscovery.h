#pragma once

#include "cameraentry.h"

#include <QString>
#include <QVector>

#include <functional>

// Finding the cameras at start-up, binding them to screen slots by their
// stored serials, and handling a camera that is lost while the system runs.
// GUI thread only; every SDK call is synchronous.

// Empties gCamEntries and gCamTypeCounts, then finds the cameras of the
// families in gSdkMask in the order network cameras, Hikrobot, MindVision,
// capture devices (GigE cameras are re-addressed first) and orders them by
// the stored serials. Called once, before any camera view exists.
void EnumerateCameras();

// Moves the cameras stored for slots 0..7 to the front of gCamEntries, in
// slot order; the others keep their discovery order behind them.
void SortCamerasBySerial();

// Stores the views' serials by gCameraOrder in "SN.db" (connection "dbT")
// and records each slot; with `clear` frees all eight slots instead.
void SaveCameraSerialNumbers(bool clear);

// Recounts the family of `camera`'s view; when the device is missing (or,
// after a restart, did not reopen) the loss is recorded, the clamp held
// unless detection is stopped, the camera closed and gCameraLost set.
// `stalled`: called by the one-second supervision for a camera without
// frames (a capture device then counts as gone). A camera still present
// and open but without frames is lost too, unless the cameras wait for an
// external trigger; it stays open, and the loss lasts until it delivers.
void CheckCameraLost(int camera, bool stalled);

// Recounts every family; when all are complete, reopens the closed cameras.
// "Camera Restart" is recorded once every camera is open again and every
// camera lost for its silence has delivered a frame; until then
// gCameraLost stays set.
void RestartCameras();

// The cycle tick's camera step: while a camera is lost, holds the clamp
// (whatever the run state) and tries a restart. Returns whether cameras
// were lost; the tick then does nothing else and comes back in 500 ms.
bool RetryLostCameras();

// Devices of that family found at start-up; 0 when it is not listed.
int CountCamerasOfType(int cameraType);

// Webcams listed in the input-device table: lines naming "Camera" or
// "WebCam" in any case in the copy "devices" taken of it.
int CountUsbWebcams();

// One login per local address, at host 64 of its network; the cameras that
// answered, with sdkIndex in answer order. False when the local addresses
// cannot be read.
bool FindNetworkCameras(QVector<CameraEntry>* list, int* count);
bool ProbeNetworkCamera(int index, CameraEntry* entry);

// Tests only: the input-device table CountUsbWebcams copies
// ("/proc/bus/input/devices" otherwise).
void SetInputDevicesPathForTest(const QString& path);

// Tests only: what the enumeration calls besides the camera SDKs, so that
// nothing is sent on the machine's networks and nothing waits. Null
// restores the real ones. Not owned.
struct DiscoverySeams {
    std::function<int()> autoAssignGigeCameraIps;
    std::function<int()> fixHikGigeCameraIps;
    std::function<void(int milliseconds)> pause;
};
void SetDiscoverySeamsForTest(const DiscoverySeams* seams);
