/*
 * Gives the host harmless defaults: apart from the thermal reset the hooks do nothing, and
 * detection counts as not stopped.
 */
#include "camerahost.h"

CameraHost* gCameraHost = nullptr;

CameraHost::~CameraHost() = default;

void CameraHost::ResetThermalParameters()
{
    ResetThermalBlock(thermalParams);
}

void CameraHost::HoldClamp() {}

bool CameraHost::DetectionStopped() const
{
    return false;
}

void CameraHost::StopCameraSupervision() {}

void CameraHost::RestartCameraSupervision() {}
