// Camera settings of CammerWidgetBase. Each setting is kept on a fixed scale
// (gain 0..64, sharpness 0..100, contrast 0..200, gamma 0..250, exposure in
// milliseconds) and mapped linearly onto the range the camera reports. SDK
// results are ignored: a refused value leaves the camera's previous one.

#include "cammerwidgetbase.h"

#include "cameraglobals.h"
#include "camerahost.h"
#include "systemparam.h"

#include <opencv2/videoio.hpp>

namespace {

constexpr double kGainStep = 0.015625;  // 1 / 64

// A setting read back from a camera value. A step that is not positive (a
// range narrower than the setting's scale) maps every setting onto the
// minimum, so the lowest setting is the one that describes it.
int ReadBack(double value, double minimum, double step)
{
    // The inverse of the setters' mapping, truncated: value 10 with minimum 0 and step 4 gives 2.
    return step > 0 ? static_cast<int>((value - minimum) / step) : 0;
}

}  // namespace

// Chosen anew at each call, so the same setter previews an edit while the settings screen is
// visible and applies the record in use once it is hidden. Outside the editing case gSystemParam
// must be set.
const SystemParam& CammerWidgetBase::SettingsRecord() const
{
    const QWidget* settingsScreen = gCameraHost ? gCameraHost->wizardParaWidget : nullptr;
    if (settingsScreen && settingsScreen->isVisible() && gSystemParamEdit)
        return *gSystemParamEdit;
    return *gSystemParam;
}

void CammerWidgetBase::SetExposure()
{
    if (!IsOpen())
        return;
    const SystemParam& p = SettingsRecord();
    const int v = p.exposeTime[cameraIndex];
    switch (cameraType) {
    case CamMindVision:
        // With automatic exposure on, the stored time is not written. Otherwise automatic control
        // is switched off first and the time follows in microseconds: 5 ms becomes 5000.
        if (p.autoExposure) {
            CameraSetAeState(mvHandle, 1);
        } else {
            CameraSetAeState(mvHandle, 0);
            CameraSetExposureTime(mvHandle, v * 1000.0);
        }
        CameraCommonCall(mvHandle, p.autoWdr ? "set_awdr_enable(true)" : "set_awdr_enable(false)", nullptr, 0);
        break;
    case CamHikrobot:
        MV_CC_SetEnumValue(mvsHandle, "ExposureMode", 0);
        MV_CC_SetEnumValue(mvsHandle, "ExposureAuto", 0);
        MV_CC_SetFloatValue(mvsHandle, "ExposureTime", static_cast<float>(v * 1000));
        break;
    case CamCapture:
        SetCapture(cv::CAP_PROP_EXPOSURE, v * 4);
        break;
    default:
        break;
    }
    // Runs after each exposure or gain change, because both alter the picture the balance was
    // measured on.
    WhiteBalanceOnce();
}

void CammerWidgetBase::SetGain()
{
    if (!IsOpen())
        return;
    const int v = SettingsRecord().adjustPlus[cameraIndex];
    switch (cameraType) {
    case CamMindVision: {
        int minimum = 0, maximum = 0;
        CameraGetAeAnalogGainRange(mvHandle, &minimum, &maximum);
        // The multiplication comes before the fraction, so small ranges keep their resolution:
        // setting 32 on a range of 16 to 80 gives 32 * 64 / 64 + 16 = 48.
        CameraSetAnalogGain(mvHandle, static_cast<int>(v * (maximum - minimum) * kGainStep + minimum));
        break;
    }
    case CamHikrobot: {
        MV_CC_SetEnumValue(mvsHandle, "GainAuto", 0);
        MvsFloatValue gain{};
        MV_CC_GetGain(mvsHandle, &gain);
        // Written as a float, so nothing is truncated: setting 16 on a range of 0 to 16 gives 4.0.
        MV_CC_SetFloatValue(mvsHandle, "Gain",
                            v * ((gain.maximum - gain.minimum) * static_cast<float>(kGainStep)) + gain.minimum);
        break;
    }
    case CamCapture:
        SetCapture(cv::CAP_PROP_GAIN, v);
        break;
    default:
        break;
    }
    WhiteBalanceOnce();
}

void CammerWidgetBase::SetSharpness()
{
    if (!IsOpen())
        return;
    const int v = SettingsRecord().sharp[cameraIndex];
    switch (cameraType) {
    case CamMindVision:
        // A range of 0 to 200 gives a step of 2, so setting 30 writes 60.
        // RestoreMindVisionDefaults divides by the same expression, for contrast and gamma too;
        // change both sides together or a restored value reads back wrong.
        CameraSetSharpness(mvHandle, (mvCapability.sharpnessMax - mvCapability.sharpnessMin) / 100 * v +
                                         mvCapability.sharpnessMin);
        break;
    case CamHikrobot: {
        MvsIntValue sharpness{};
        MV_CC_GetSharpness(mvsHandle, &sharpness);
        const double minimum = sharpness.minimum;
        // Computed in double to keep a fractional step: a range of 0 to 50 gives 0.5, and setting
        // 30 writes 15.
        const double step = (static_cast<double>(sharpness.maximum) - minimum) / 100.0;
        MV_CC_SetIntValue(mvsHandle, "Sharpness", static_cast<unsigned>(step * v + minimum));
        break;
    }
    case CamNetDvr:
        // The network camera receives the setting unscaled; the first argument selects the
        // parameter, 2 here and 1 in SetContrast.
        SetThermalImageParam(2, v);
        break;
    case CamCapture:
        SetCapture(cv::CAP_PROP_SHARPNESS, v);
        break;
    default:
        break;
    }
}

void CammerWidgetBase::SetContrast()
{
    if (!IsOpen())
        return;
    const int v = SettingsRecord().contrast[cameraIndex];
    switch (cameraType) {
    case CamMindVision:
        CameraSetContrast(mvHandle, (mvCapability.contrastMax - mvCapability.contrastMin) / 200 * v +
                                        mvCapability.contrastMin);
        break;
    case CamNetDvr:
        SetThermalImageParam(1, v);
        break;
    case CamCapture:
        SetCapture(cv::CAP_PROP_CONTRAST, v);
        break;
    default:
        break;
    }
}

void CammerWidgetBase::SetGamma()
{
    if (!IsOpen())
        return;
    const int v = SettingsRecord().gamma[cameraIndex];
    switch (cameraType) {
    case CamMindVision:
        CameraSetGamma(mvHandle, (mvCapability.gammaMax - mvCapability.gammaMin) / 250 * v + mvCapability.gammaMin);
        break;
    case CamHikrobot: {
        MvsFloatValue gamma{};
        MV_CC_GetGamma(mvsHandle, &gamma);
        // For a range of 0 to 4 the step is 0.016, so setting 125 writes 2.0.
        MV_CC_SetFloatValue(mvsHandle, "Gamma", v * ((gamma.maximum - gamma.minimum) / 250) + gamma.minimum);
        break;
    }
    case CamCapture:
        // Shifted and not scaled: settings 0 to 250 become 64 to 314.
        SetCapture(cv::CAP_PROP_GAMMA, v + 64);
        break;
    default:
        break;
    }
}

void CammerWidgetBase::SetTriggerMode()
{
    if (!IsOpen())
        return;
    // Read from the record in use even while the settings screen is open, so an edited trigger
    // choice has no effect before it reaches that record.
    const bool external = gSystemParam->externalTrigger != 0;
    switch (cameraType) {
    case CamMindVision:
        CameraSetTriggerMode(mvHandle, external ? kMindTriggerExternal : kMindTriggerContinuous);
        break;
    case CamHikrobot:
        if (external) {
            MV_CC_SetEnumValue(mvsHandle, "TriggerMode", 1);
            MV_CC_SetEnumValue(mvsHandle, "TriggerSource", 0);
        } else {
            MV_CC_SetEnumValue(mvsHandle, "TriggerMode", 0);
        }
        break;
    default:
        break;
    }
}

void CammerWidgetBase::WhiteBalanceOnce()
{
    // Callers need not test the camera kind: a monochrome setup or a closed camera returns here.
    if (!IsOpen() || !gColorCamera)
        return;
    switch (cameraType) {
    case CamMindVision:
        CameraSetOnceWB(mvHandle);
        break;
    case CamHikrobot:
        MV_CC_SetBalanceWhiteAuto(mvsHandle, kMvsBalanceWhiteOnce);
        break;
    default:
        break;
    }
}

// Does not test for an open camera itself; SetAllCamerasFrameRate does so before calling.
void CammerWidgetBase::ApplyFrameRate(int s)
{
    switch (cameraType) {
    case CamMindVision:
        CameraSetFrameSpeed(mvHandle, gColorCamera ? s + 1 : s);
        break;
    case CamHikrobot:
        MV_CC_SetBoolValue(mvsHandle, "AcquisitionFrameRateEnable", true);
        // The camera's own rate limit is enabled first. Steps up to 4 all mean 20 frames per
        // second; above that the step is the rate itself, so 25 gives 25.
        MV_CC_SetFloatValue(mvsHandle, "AcquisitionFrameRate", s <= 4 ? 20.0f : static_cast<float>(s));
        break;
    case CamCapture:
        // Steps 0 to 3 give 35, 25, 15 and 5; higher steps stay at 5, where the formula would
        // reach zero or less.
        SetCapture(cv::CAP_PROP_FPS, s <= 3 ? 35 - 10 * s : 5);
        break;
    default:
        break;
    }
}

void SetAllCamerasFrameRate()
{
    if (!gCameraHost || !gSystemParam)
        return;
    const int s = gSystemParam->grabSpeed;
    for (int i = 0; i < gCameraCount && i < 8; ++i) {
        CammerWidgetBase* view = gCameraHost->cammerWidgets[i];
        if (!view)
            continue;
        // Each view stops grabbing while its rate changes. A closed view goes through the stop and
        // start too, but gets no rate.
        view->StopGrab();
        if (view->IsOpen())
            view->ApplyFrameRate(s);
        view->StartGrab();
    }
}

void CammerWidgetBase::RestoreCameraDefaults()
{
    if (!IsOpen())
        return;
    // Other families have no defaults to load and are left unchanged.
    if (cameraType == CamMindVision)
        RestoreMindVisionDefaults();
    else if (cameraType == CamHikrobot)
        RestoreHikrobotDefaults();
}

void CammerWidgetBase::RestoreMindVisionDefaults()
{
    StopGrab();
    // Loading replaces the camera's whole setup, so resolution, output format, exposure mode and
    // mirroring are set again afterwards; placed before this call they would be lost.
    CameraLoadParameter(mvHandle, kMindFactoryTeam);
    ApplyMindResolution();
    ApplyMindOutputFormat(false);
    CameraSetAeState(mvHandle, gSystemParam->autoExposure ? 1 : 0);
    CameraSetMirror(mvHandle, kMindMirrorHorizontal, 0);
    // Vertical mirroring is on only for monochrome sensors up to 2047 pixels wide: 1280 gives 1,
    // while 2048 or a colour camera gives 0.
    CameraSetMirror(mvHandle, kMindMirrorVertical, sensorMaxWidth <= 2047 && !gColorCamera ? 1 : 0);
    CameraSetFrameSpeed(mvHandle, 0);

    // The defaults go into the editing copy only, so the record in use keeps its old values here.
    if (gSystemParamEdit) {
        double exposureUs = 0;
        int gainMin = 0, gainMax = 0, gain = 0, sharpness = 0, contrast = 0, gamma = 0;
        CameraGetExposureTime(mvHandle, &exposureUs);
        CameraGetAeAnalogGainRange(mvHandle, &gainMin, &gainMax);
        CameraGetAnalogGain(mvHandle, &gain);
        CameraGetSharpness(mvHandle, &sharpness);
        CameraGetContrast(mvHandle, &contrast);
        CameraGetGamma(mvHandle, &gamma);
        const MindCapability& c = mvCapability;
        SystemParam& edit = *gSystemParamEdit;
        edit.exposeTime[cameraIndex] = static_cast<int>(exposureUs / 1000);
        // Reverses SetGain: gain 48 on a range of 16 to 80 has step 1 and reads back as 32.
        edit.adjustPlus[cameraIndex] = ReadBack(gain, gainMin, (gainMax - gainMin) * kGainStep);
        edit.sharp[cameraIndex] = ReadBack(sharpness, c.sharpnessMin, (c.sharpnessMax - c.sharpnessMin) / 100);
        edit.contrast[cameraIndex] = ReadBack(contrast, c.contrastMin, (c.contrastMax - c.contrastMin) / 200);
        edit.gamma[cameraIndex] = ReadBack(gamma, c.gammaMin, (c.gammaMax - c.gammaMin) / 250);
    }

    StartGrab();
    // Replaces the speed 0 set above by the configured one. It stops and restarts the other views
    // as well, not just this one.
    SetAllCamerasFrameRate();
}

void CammerWidgetBase::RestoreHikrobotDefaults()
{
    StopGrab();
    MV_CC_SetEnumValue(mvsHandle, "UserSetSelector", 0);
    MV_CC_SetCommandValue(mvsHandle, "UserSetLoad");
    // Set after the load, which may have changed the format, and while grabbing is stopped.
    MV_CC_SetEnumValue(mvsHandle, "PixelFormat", MvsPixelFormat());
    StartGrab();

    if (!gSystemParamEdit)
        return;
    MvsFloatValue exposure{}, gain{}, gamma{};
    MvsIntValue sharpness{};
    MV_CC_GetExposureTime(mvsHandle, &exposure);
    MV_CC_GetGain(mvsHandle, &gain);
    MV_CC_GetSharpness(mvsHandle, &sharpness);
    MV_CC_GetGamma(mvsHandle, &gamma);
    SystemParam& edit = *gSystemParamEdit;
    // Microseconds to whole milliseconds, truncated: 20500 becomes 20. Contrast is not read back,
    // as SetContrast has no case for this family.
    edit.exposeTime[cameraIndex] = static_cast<int>(exposure.current / 1000);
    edit.adjustPlus[cameraIndex] = ReadBack(gain.current, gain.minimum, (gain.maximum - gain.minimum) * kGainStep);
    // Converted to double as in SetSharpness, so a range of 0 to 50 keeps its step of 0.5 and the
    // value 15 reads back as 30.
    edit.sharp[cameraIndex] = ReadBack(sharpness.current, sharpness.minimum,
                                       (static_cast<double>(sharpness.maximum) - sharpness.minimum) / 100.0);
    edit.gamma[cameraIndex] = ReadBack(gamma.current, gamma.minimum, (gamma.maximum - gamma.minimum) / 250);
}

// Does nothing unless the view is an open network camera marked as thermal; loginId is used only
// after that test.
void CammerWidgetBase::FocusOnePush()
{
    if (IsOpen() && cameraType == CamNetDvr && isThermal)
        NET_DVR_FocusOnePush(loginId, netChannel);
}
