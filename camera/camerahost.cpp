#include "camerahost.h"

CameraHost* gCameraHost = nullptr;

CameraHost::~CameraHost() = default;

void CameraHost::ResetThermalParameters() {}
