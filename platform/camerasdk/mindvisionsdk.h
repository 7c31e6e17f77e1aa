#pragma once

// The MindVision camera SDK calls the monitor makes. Every call returns 0
// for success and a negative status otherwise. Frame calls come from the
// grab thread, all others from the GUI thread. On a machine without such a
// camera the enumeration finds nothing and every open fails.

constexpr int kMindStatusOk = 0;
constexpr int kMindStatusFailed = -1;
constexpr int kMindStatusInvalidHandle = -2;
constexpr int kMindStatusInvalidParameter = -3;
constexpr int kMindStatusNoDevice = -4;
constexpr int kMindStatusDeviceBusy = -5;
constexpr int kMindStatusTimeout = -6;
constexpr int kMindStatusNotSupported = -7;

constexpr int kMindResolutionCustom = 0xFF;
constexpr unsigned kMindIspMono8 = 0x01080001;
constexpr unsigned kMindIspRgb24 = 0x02180014;
constexpr int kMindFactoryTeam = 255;
constexpr int kMindMirrorHorizontal = 0;
constexpr int kMindMirrorVertical = 1;
constexpr int kMindTriggerContinuous = 0;
constexpr int kMindTriggerExternal = 2;

// Special control codes: thermal palette, emissivity, once at open.
constexpr int kMindControlPalette = 32769;
constexpr int kMindControlEmissivity = 32770;
constexpr int kMindControlOpen = 32778;

struct MindDeviceRecord {
    char productName[32];
    char serial[32];
    int deviceId;  // the SDK's own reference to the device
};

struct MindCapability {
    int monoSensor;
    int maxWidth;
    int maxHeight;
    int sharpnessMin, sharpnessMax;
    int contrastMin, contrastMax;
    int gammaMin, gammaMax;
};

struct MindResolution {
    int index;  // kMindResolutionCustom for a window of our own
    int hOffset;
    int vOffset;
    int fovWidth;
    int fovHeight;
    int width;
    int height;
};

struct MindFrameHead {
    int width;
    int height;
    int mediaType;
    unsigned bytes;
};

// count: in, room in the list; out, devices found.
int CameraEnumerateDevice(MindDeviceRecord* list, int* count);
int CameraInit(const MindDeviceRecord* record, int paramLoadMode, int team, int* handle);
int CameraUnInit(int handle);
int CameraGetCapability(int handle, MindCapability* capability);
int CameraSetImageResolution(int handle, const MindResolution* resolution);

int CameraSetWbMode(int handle, int automatic);
int CameraSetOnceWB(int handle);
int CameraSetMediaType(int handle, int index);
int CameraSetIspOutFormat(int handle, unsigned format);
int CameraSetMonochrome(int handle, int on);
int CameraSetMirror(int handle, int direction, int on);
int CameraSetFrameSpeed(int handle, int index);
int CameraSetTriggerMode(int handle, int mode);

int CameraSetAeState(int handle, int on);
int CameraSetExposureTime(int handle, double microseconds);
int CameraGetExposureTime(int handle, double* microseconds);
int CameraGetAeAnalogGainRange(int handle, int* minimum, int* maximum);
int CameraSetAnalogGain(int handle, int value);
int CameraGetAnalogGain(int handle, int* value);
int CameraSetSharpness(int handle, int value);
int CameraGetSharpness(int handle, int* value);
int CameraSetContrast(int handle, int value);
int CameraGetContrast(int handle, int* value);
int CameraSetGamma(int handle, int value);
int CameraGetGamma(int handle, int* value);
int CameraLoadParameter(int handle, int team);

int CameraSpecialControl(int handle, int code, int a, int b);
// Sends a text command; with a reply buffer the camera's answer is copied
// into it, NUL-terminated and cut to replySize.
int CameraCommonCall(int handle, const char* command, char* reply, int replySize);

int CameraPlay(int handle);
int CameraStop(int handle);

// Waits at most timeoutMs for a frame. The raw buffer stays the SDK's until
// it is released.
int CameraGetImageBuffer(int handle, MindFrameHead* head, unsigned char** rawBuffer, unsigned timeoutMs);
// Writes the frame in the output format set with CameraSetIspOutFormat.
int CameraImageProcess(int handle, unsigned char* rawBuffer, unsigned char* output, MindFrameHead* head);
int CameraReleaseImageBuffer(int handle, unsigned char* rawBuffer);
