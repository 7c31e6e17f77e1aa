#pragma once

// The Hikrobot MVS SDK calls the monitor makes. Calls return 0 for success
// and a negative code otherwise. Frames arrive through the image callback
// on the SDK's own thread between MV_CC_StartGrabbing and
// MV_CC_StopGrabbing; when MV_CC_StopGrabbing returns no callback runs any
// more. On a machine without such a camera the enumeration finds nothing.

constexpr int kMvsOk = 0;
constexpr int kMvsErrorHandle = -1;
constexpr int kMvsErrorParameter = -2;
constexpr int kMvsErrorNotSupported = -3;
constexpr int kMvsErrorAccess = -4;
constexpr int kMvsErrorBufferSize = -5;
constexpr int kMvsErrorOrder = -6;

constexpr unsigned kMvsLayerGige = 1;
constexpr unsigned kMvsLayerUsb = 4;
constexpr unsigned kMvsAccessExclusive = 1;
constexpr unsigned kMvsBalanceWhiteOnce = 2;

constexpr unsigned kMvsPixelMono8 = 0x01080001;
constexpr unsigned kMvsPixelBayerRG8 = 0x01080009;
constexpr unsigned kMvsPixelRgb8 = 0x02180014;

constexpr int kMvsMaxDevices = 256;

struct MvsDeviceInfo {
    unsigned transportLayer;
    char manufacturerName[32];
    char modelName[32];
    char serialNumber[16];  // GigE serial, not NUL-terminated when all 16 are used
    unsigned currentIp;     // host order
    unsigned currentSubnetMask;
    unsigned hostIp;        // address of the host interface it was found through
    int deviceId;           // the SDK's own reference to the device
};

struct MvsDeviceList {
    unsigned deviceCount;
    MvsDeviceInfo* devices[kMvsMaxDevices];
};

struct MvsFrameInfo {
    unsigned short width;
    unsigned short height;
    unsigned pixelType;
    unsigned frameLength;
    unsigned frameNumber;
};

struct MvsConvertParam {
    unsigned short width;
    unsigned short height;
    unsigned srcPixelType;
    unsigned char* srcData;
    unsigned srcDataLength;
    unsigned dstPixelType;
    unsigned char* dstBuffer;
    unsigned dstBufferSize;
    unsigned dstLength;  // out
};

struct MvsIntValue {
    unsigned current;
    unsigned maximum;
    unsigned minimum;
};

struct MvsFloatValue {
    float current;
    float maximum;
    float minimum;
};

using MvsImageCallbackFn = void (*)(unsigned char* frameData, MvsFrameInfo* frameInfo, void* user);

int MV_CC_EnumDevices(unsigned layerMask, MvsDeviceList* list);
int MV_CC_CreateHandle(void** handle, const MvsDeviceInfo* device);
int MV_CC_DestroyHandle(void* handle);
int MV_CC_OpenDevice(void* handle, unsigned accessMode, unsigned short switchoverKey);
int MV_CC_CloseDevice(void* handle);
bool MV_CC_IsDeviceAccessible(const MvsDeviceInfo* device, unsigned accessMode);
int MV_GIGE_ForceIpEx(void* handle, unsigned address, unsigned mask, unsigned gateway);

int MV_CC_SetEnumValue(void* handle, const char* key, unsigned value);
int MV_CC_SetCommandValue(void* handle, const char* key);
int MV_CC_SetBoolValue(void* handle, const char* key, bool value);
int MV_CC_SetFloatValue(void* handle, const char* key, float value);
int MV_CC_SetIntValue(void* handle, const char* key, unsigned value);
int MV_CC_GetIntValue(void* handle, const char* key, MvsIntValue* value);
int MV_CC_GetGain(void* handle, MvsFloatValue* value);
int MV_CC_GetGamma(void* handle, MvsFloatValue* value);
int MV_CC_GetSharpness(void* handle, MvsIntValue* value);
int MV_CC_GetExposureTime(void* handle, MvsFloatValue* value);

int MV_CC_RegisterImageCallBack(void* handle, MvsImageCallbackFn callback, void* user);
int MV_CC_StartGrabbing(void* handle);
int MV_CC_StopGrabbing(void* handle);
int MV_CC_ConvertPixelType(void* handle, MvsConvertParam* parameters);
int MV_CC_SetBalanceWhiteAuto(void* handle, unsigned mode);
