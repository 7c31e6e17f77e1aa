// Thermal control of CammerWidgetBase: the MindVision thermal model through
// its text commands and special controls, the thermal network camera
// through its thermometry configuration. GUI thread only; every step logs
// its outcome and goes on.

#include "thermalcamera.h"

#include "camerahost.h"
#include "cammerwidgetbase.h"
#include "systemparam.h"

#include <QByteArray>
#include <QDebug>

#include <glog/logging.h>

#include <cstdio>
#include <cstring>

namespace {

// The ROI store's codes of the temperature algorithm and the rectangle.
constexpr int kTemperatureAlgorithm = 9;
constexpr int kRectangleShape = 1;

// Bounds the ROI index in `thermalUserRoiNo[step][roi]`, for writing in ConfigThermalRois and for
// reading in GetRoiTemperature; it must not exceed that array's second dimension.
constexpr int kMaxStepRois = 50;
constexpr int kThermalSteps = 2;  // steps 0 and 1 carry temperature regions
// Rule slots and rule ids are both computed from this stride, so filling the rules and reading
// their temperatures have to use the same value.
constexpr int kNetRulesPerStep = 10;
constexpr int kNetChannel = 1;
constexpr int kReplyBytes = 64;
constexpr unsigned kStatusBufferBytes = 8 * 1024;

bool IsTemperatureRegion(const ActiveRoi& roi)
{
    return roi.algorithm == kTemperatureAlgorithm && roi.shapeType == kRectangleShape;
}

// Only the low byte counts: a minWH of 95 gives 0.95, and higher bits are masked off.
float Emissivity(const ActiveRoi& roi) { return (roi.minWH & 0xFF) / 100.0f; }
// An area of 0x1900 gives 25 degrees; the byte is taken as unsigned, so the result lies between 0
// and 255.
float ReflectedTemperature(const ActiveRoi& roi) { return static_cast<float>((roi.area >> 8) & 0xFF); }

int LastNetError() { return static_cast<int>(NET_DVR_GetLastError()); }

// The debug line of one configuration exchange; the failure text takes the
// SDK error.
void LogExchange(bool ok, const char* success, const char* failure)
{
    if (ok)
        qDebug("%s", success);
    else
        qDebug(failure, LastNetError());
}

}  // namespace

void ResetThermalBlock(ThermalParams& block)
{
    // The initialiser follows the member order enabled, x, width, y, height, with width before y.
    // ROI 2, for example, gets x = 100, width 40, y = 80, height 25.
    for (int i = 0; i < kThermalUserRois; ++i)
        block.userRois[i] = {0, static_cast<uint16_t>(20 + 40 * i), 40, static_cast<uint16_t>(20 + 30 * i), 25};
    block.palette = 0;
}

// This implementation supplies no ROIs for any step, and with an empty list ConfigThermalRois has
// no region to push or fill in.
QVector<ActiveRoi> CammerWidgetBase::ActiveStepRois(int) const
{
    return {};
}

// Transfers the temperature rectangles of both steps to the camera. The MindVision model gets one
// set of commands per region as the loop meets it; the network camera has its whole rule list
// read, changed in memory and written back once after the loop.
void CammerWidgetBase::ConfigThermalRois()
{
    // The image size has to be positive because FillThermometryRule divides by it.
    if (!isThermal || cameraType == CamNone || imageWidth <= 0 || imageHeight <= 0)
        return;
    const bool net = cameraType == CamNetDvr;
    if (!net && cameraType != CamMindVision)
        return;

    // The condition serves both the read and the write below; stdConfig keeps only its address, so
    // it has to stay alive until the second exchange is done.
    NetThermCondition condition{};
    condition.size = sizeof condition;
    condition.channel = kNetChannel;
    condition.presetNo = 1;
    NetThermRuleList rules{};
    if (net) {
        // Reading the list first lets rule slots that no region claims go back with what the
        // camera reported.
        PrepareStdConfig(&condition, sizeof condition, nullptr, 0, &rules, sizeof rules);
        LogExchange(NET_DVR_GetSTDConfig(loginId, kNetCmdGetThermRules, &stdConfig),
                    "NET_DVR_GET_THERMOMETRY_BASICPARAM is successful!",
                    "NET_DVR_GET_THERMOMETRY_BASICPARAM failed, error code: %d\n");
    }

    // Both steps share the camera's eight user ROIs: numbered in push order,
    // a step-1 region never takes over the number of a step-0 region.
    std::memset(thermalUserRoiNo, 0, sizeof thermalUserRoiNo);
    int pushed = 0;
    for (int step = 0; step < kThermalSteps; ++step) {
        const QVector<ActiveRoi> rois = ActiveStepRois(step);
        // The index counts every ROI of the step, including those skipped as no temperature
        // region, so a region is later queried by the same index it has in the step's list.
        for (int i = 0; i < rois.size(); ++i) {
            const ActiveRoi& roi = rois[i];
            if (!IsTemperatureRegion(roi))
                continue;
            if (net) {
                // Ten rules per step: an index beyond would take the next step's.
                if (i < kNetRulesPerStep)
                    FillThermometryRule(rules.rules[step * kNetRulesPerStep + i], step, i, roi);
                continue;
            }
            // Regions past the eighth keep the number 0 in thermalUserRoiNo, which
            // GetRoiTemperature answers with -1.
            if (pushed == kThermalUserRois || i >= kMaxStepRois)
                continue;
            // Numbers start at 1 because 0 means not pushed. With regions at indexes 0 and 2 of
            // step 0 and index 0 of step 1, they become 1, 2 and 3.
            const int number = ++pushed;
            thermalUserRoiNo[step][i] = number;
            PushMindUserRoi(number, roi);
        }
    }

    if (!net)
        return;
    // Set only now, since the read above used the same structure as its output buffer and may have
    // overwritten these fields.
    rules.size = sizeof rules;
    rules.presetNo = 1;
    PrepareStdConfig(&condition, sizeof condition, &rules, sizeof rules, nullptr, 0);
    LogExchange(NET_DVR_SetSTDConfig(loginId, kNetCmdSetThermRules, &stdConfig), "预置点设置 is successful!",
                "预置点 failed, error code: %d\n");
}

// Fills one rule from one ROI, with coordinates as fractions of the image size. The caller
// guarantees a positive image size and an index below kNetRulesPerStep.
void CammerWidgetBase::FillThermometryRule(NetThermRule& rule, int step, int index, const ActiveRoi& roi) const
{
    const float w = static_cast<float>(imageWidth);
    const float h = static_cast<float>(imageHeight);
    rule.enabled = 1;
    // Ids count from 1 across both steps: step 1, index 2 gives 13. GetRoiTemperature asks for the
    // same number.
    rule.ruleId = static_cast<unsigned char>(step * kNetRulesPerStep + index + 1);
    rule.distance = static_cast<float>(gSystemParam ? gSystemParam->distance[cameraIndex] : 0);
    rule.emissivity = Emissivity(roi);
    rule.distanceUnit = 2;
    rule.reflectiveEnabled = 1;
    rule.reflectiveTemperature = ReflectedTemperature(roi);
    std::memset(rule.name, 0, sizeof rule.name);
    const QByteArray name = QByteArray::number(index);
    std::memcpy(rule.name, name.constData(), static_cast<size_t>(name.size()));
    rule.calibrationType = static_cast<unsigned char>(step);
    // A step-0 region is measured at its centre point only. The halving is done in integers before
    // the division: x1 = 100 and x2 = 201 give pixel 150, which is 0.234375 of a 640-pixel width.
    if (step == 0) {
        rule.point = {(roi.x1 + roi.x2) / 2 / w, (roi.y1 + roi.y2) / 2 / h};
        return;
    }
    // Step-1 regions are sent as a polygon, with corners in the order top left, top right, bottom
    // right, bottom left.
    rule.region.pointCount = 4;
    rule.region.points[0] = {roi.x1 / w, roi.y1 / h};
    rule.region.points[1] = {roi.x2 / w, roi.y1 / h};
    rule.region.points[2] = {roi.x2 / w, roi.y2 / h};
    rule.region.points[3] = {roi.x1 / w, roi.y2 / h};
}

// Records the region in the shared settings block and sends it to the camera, position before
// enabling. `number` must lie in 1 to kThermalUserRois, as it indexes the block less one.
void CammerWidgetBase::PushMindUserRoi(int number, const ActiveRoi& roi)
{
    // Image pixels: the camera's user ROIs are pixel-sized, as the block's
    // defaults are.
    const int x = roi.x1, y = roi.y1, width = roi.x2 - roi.x1 + 1, height = roi.y2 - roi.y1 + 1;
    if (gCameraHost)
        gCameraHost->thermalParams.userRois[number - 1] = {1, static_cast<uint16_t>(x), static_cast<uint16_t>(width),
                                                            static_cast<uint16_t>(y), static_cast<uint16_t>(height)};
    char reply[kReplyBytes] = {};
    // The command takes x, y, width, height, whereas the block's entry above stores width before
    // y; keep the two orders apart when changing either.
    const QByteArray position = QStringLiteral("set_user_roi_pos(%1 %2 %3 %4 %5)")
                                    .arg(number).arg(x).arg(y).arg(width).arg(height).toLatin1();
    CameraCommonCall(mvHandle, position.constData(), nullptr, 0);
    CameraCommonCall(mvHandle, QStringLiteral("get_user_roi_pos(%1)").arg(number).toLatin1().constData(), reply,
                     kReplyBytes);
    CameraCommonCall(mvHandle, QStringLiteral("set_user_roi_enable(%1 %2)").arg(number).arg("true").toLatin1().constData(),
                     nullptr, 0);
    CameraCommonCall(mvHandle, QStringLiteral("get_user_roi_enable(%1)").arg(number).toLatin1().constData(), reply,
                     kReplyBytes);
}

// Returns the chosen reading times 100: `which` 1 selects the maximum, 0 the minimum, any other
// value the average. A camera without thermal control gives 0; a region the camera does not hold,
// or a failed query, gives -1.
int CammerWidgetBase::GetRoiTemperature(int step, int roi, int which)
{
    if (!isThermal || cameraType == CamNone)
        return 0;
    // Only the regions of steps 0 and 1 are in the camera.
    const bool known = step >= 0 && step < kThermalSteps && roi >= 0;
    int maximum = 0, minimum = 0, average = 0;
    if (cameraType == CamMindVision) {
        // `known` is tested first so that a step or index out of range never reaches the array.
        const int number = known && roi < kMaxStepRois ? thermalUserRoiNo[step][roi] : 0;
        if (number == 0)
            return -1;
        char reply[kReplyBytes] = {};
        const QByteArray command = QStringLiteral("get_user_roi_temp(%1)").arg(number).toLatin1();
        if (CameraCommonCall(mvHandle, command.constData(), reply, kReplyBytes) != kMindStatusOk)
            return -1;
        // The reply lists maximum, average, minimum, in that order; fewer than three numbers count
        // as a failed reading.
        if (std::sscanf(reply, "%d %d %d", &maximum, &average, &minimum) != 3)
            return -1;
        qDebug("result:%s MaxValue:%d AvageValue:%d MinValue:%d  \r\n", reply, maximum, average, minimum);
    } else if (cameraType == CamNetDvr) {
        if (!known || roi >= kNetRulesPerStep)
            return -1;
        std::memset(ruleTemperature, 0, sizeof ruleTemperature);
        unsigned returned = 0;
        if (!NET_DVR_GetDVRConfig(loginId, kNetCmdRuleTemperature, step * kNetRulesPerStep + roi + 1, ruleTemperature,
                                  sizeof ruleTemperature, &returned)) {
            qDebug("获取温度失败, error code: %d\n", LastNetError());
            return -1;
        }
        // Copied out rather than cast in place, so the raw byte buffer needs no particular
        // alignment.
        NetRuleTemperature reading{};
        std::memcpy(&reading, ruleTemperature, sizeof reading);
        maximum = static_cast<int>(reading.maximum);
        minimum = static_cast<int>(reading.minimum);
        average = static_cast<int>(reading.average);
        qDebug("result:%d MaxValue:%d AvageValue:%d MinValue:%d  \r\n", roi, maximum, average, minimum);
    } else {
        return 0;
    }
    // Both branches leave whole numbers here, so a maximum of 36 is returned as 3600.
    const int value = which == 1 ? maximum : which == 0 ? minimum : average;
    return value * 100;
}

void CammerWidgetBase::SetColorMode(int palette)
{
    if (cameraType != CamMindVision)
        return;
    // The settings block is updated even when the control call does not succeed, since its result
    // is not looked at.
    if (gCameraHost)
        gCameraHost->thermalParams.palette = static_cast<uint16_t>(palette);
    CameraSpecialControl(mvHandle, kMindControlPalette, palette, 0);
}

void CammerWidgetBase::ConfigThermometry()
{
    if (cameraType == CamNetDvr)
        SetThermometryBasicParam();
}

// Rebuilds stdConfig from scratch before each exchange, so nothing of the previous one remains. It
// stores bare pointers: the caller's condition and buffers must outlive the SDK call that follows.
// A read passes only an output buffer, a write only an input buffer.
void CammerWidgetBase::PrepareStdConfig(void* condition, unsigned conditionSize, void* in, unsigned inSize, void* out,
                                        unsigned outSize)
{
    stdConfig = {};
    stdConfig.condition = condition;
    stdConfig.conditionSize = conditionSize;
    stdConfig.inBuffer = in;
    stdConfig.inSize = inSize;
    stdConfig.outBuffer = out;
    stdConfig.outSize = outSize;
    stdConfig.statusBuffer = reinterpret_cast<char*>(statusBuffer);
    stdConfig.statusSize = kStatusBufferBytes;
}

void CammerWidgetBase::SetThermometryBasicParam()
{
    int channel = kNetChannel;
    NetThermBasicParam basic{};
    PrepareStdConfig(&channel, sizeof channel, nullptr, 0, &basic, sizeof basic);
    LogExchange(NET_DVR_GetSTDConfig(loginId, kNetCmdGetThermBasic, &stdConfig), "测温基本参数配置 get is successful!",
                "测温基本参数配置 get failed, error code: %d\n");

    // The configuration was read first so that fields not assigned below keep the camera's values.
    // A configured range of 0 is sent as 0xFF; other values go out as their low byte.
    const int range = gSystemParam ? gSystemParam->temperatureRange[cameraIndex] : 0;
    basic.size = sizeof basic;
    basic.enabled = 1;
    basic.streamOverlay = 1;
    basic.thermometryRange = range == 0 ? 0xFF : static_cast<unsigned char>(range);
    basic.unit = 0;
    basic.showTemperatureStrip = 0;
    basic.emissivity = 0.2f;
    basic.distanceUnit = 2;
    basic.environmentTemperature = 28;
    basic.reflectiveEnabled = 1;
    basic.distance = 1;
    basic.reflectiveTemperature = 26.0f;
    basic.showMaximum = basic.showMinimum = basic.showAverage = 1;
    basic.infoPosition = 1;
    basic.emissivityMode = 0xFF;
    PrepareStdConfig(&channel, sizeof channel, &basic, sizeof basic, nullptr, 0);
    LogExchange(NET_DVR_SetSTDConfig(loginId, kNetCmdSetThermBasic, &stdConfig), "测温基本参数配置set is successful!",
                "测温基本参数配置set failed, error code: %d\n");

    // Another read, change and write: only the two bytes at offset 4 are replaced, in the
    // machine's byte order, and the rest goes back as read.
    unsigned char setting[kNetDeviceSettingSize] = {};
    unsigned returned = 0;
    NET_DVR_GetDVRConfig(loginId, kNetCmdGetDeviceSetting, kNetChannel, setting, sizeof setting, &returned);
    const uint16_t value = 2;
    std::memcpy(setting + 4, &value, sizeof value);
    NET_DVR_SetDVRConfig(loginId, kNetCmdSetDeviceSetting, kNetChannel, setting, sizeof setting);
}

// Writes the mode, then reads it into a separate structure, so the logged value comes from the
// camera and not from what was sent. A failed write ends the method before the read.
void CammerWidgetBase::SetThermometryMode()
{
    if (cameraType != CamNetDvr)
        return;
    int channel = kNetChannel;
    NetThermMode mode{};
    mode.size = sizeof mode;
    mode.mode = 1;  // expert mode
    PrepareStdConfig(&channel, sizeof channel, &mode, sizeof mode, nullptr, 0);
    if (!NET_DVR_SetSTDConfig(loginId, kNetCmdSetThermMode, &stdConfig)) {
        LOG(INFO) << "测温基本参数配置set failed, error code:" << LastNetError();
        return;
    }
    NetThermMode readBack{};
    PrepareStdConfig(&channel, sizeof channel, nullptr, 0, &readBack, sizeof readBack);
    if (NET_DVR_GetSTDConfig(loginId, kNetCmdGetThermMode, &stdConfig))
        LOG(INFO) << "测温模式配置Get is successful!" << static_cast<char>(readBack.mode);
    else
        LOG(INFO) << "测温模式配置Get failed, error code:" << LastNetError();
}
