// Camera settings: the map of each setting onto the camera's range, the
// record they come from, trigger mode, white balance, frame rate and the
// return to the factory parameters.

#include "camerafixture.h"

#include "accesssettings.h"
#include "camerathread.h"
#include "globals.h"

#include <QMutexLocker>
#include <QWidget>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Opens simulated cameras of four families and checks which SDK calls the settings turn into. A
// typical test fills the live record, opens a view through one of the Open helpers, calls setters
// or a program-wide function, and then compares the simulation's call log with the expected text.
// Values must be in the live record before the open, because opening already applies them. The
// live record, the editing copy, gColorCamera and the call log are shared state, so tests that
// loop over cases rebuild the fixture between them, and many clear the log just before the calls
// under test.
class CameraSettingsTest : public CameraTest {
protected:
    // The order is fixed: the device has to be added before the enumeration can find it, and
    // enumerated before a view is opened on it. The other Open helpers follow the same pattern
    // with their own kind of device.
    CammerWidgetBase* OpenMind(const CameraSimulation::MindDevice& device = {})
    {
        CameraSimulation::AddMindDevice(device);
        EnumerateMind();
        return OpenView(CamMindVision);
    }
    // Takes the device by value because the manufacturer is overwritten here, whatever the caller
    // put in; the other fields reach the simulation unchanged.
    CammerWidgetBase* OpenMvs(CameraSimulation::MvsDevice device = {})
    {
        device.manufacturer = "GEV";
        CameraSimulation::AddMvsDevice(device);
        EnumerateMvs();
        return OpenView(CamHikrobot);
    }
    // This family has no enumeration step, so the view is given the address directly, and it must
    // match the address of the simulated device. The password comes from the program's own
    // settings rather than a literal, so both sides use the same one. The id passed out lets a
    // test read back the configuration written to this device.
    CammerWidgetBase* OpenNet(int* deviceId = nullptr)
    {
        CameraSimulation::NetDevice device;
        device.address = "192.168.1.64";
        device.password = AccessSettings::CameraPassword().toStdString();
        const int id = CameraSimulation::AddNetDevice(device);
        if (deviceId)
            *deviceId = id;
        NET_DVR_Init();
        return OpenView(CamNetDvr, 0, "192.168.1.64");
    }
    // Capture index 0 is backed by a still picture on disk, which must be written before the index
    // is mapped to its path and opened.
    CammerWidgetBase* OpenCapture()
    {
        const std::string path = workDir.filePath(QStringLiteral("still.png")).toStdString();
        cv::imwrite(path, Solid(64, 48, cv::Scalar(1, 2, 3)));
        CameraSimulation::MapCaptureDevice(0, path);
        return OpenView(CamCapture);
    }
    // Fills index 0 only, the entry of the first camera. The exposure is in milliseconds, while
    // the MindVision and Hikrobot calls expect microseconds, so 20 here shows up as 20000 in their
    // log.
    void SetLive(int exposureMs, int gain, int sharp, int contrast, int gamma)
    {
        live.exposeTime[0] = exposureMs;
        live.adjustPlus[0] = gain;
        live.sharp[0] = sharp;
        live.contrast[0] = contrast;
        live.gamma[0] = gamma;
    }
    // Every setter a settings screen calls, in the order of the open.
    static void ApplyAll(CammerWidgetBase* view)
    {
        view->SetTriggerMode();
        view->SetGain();
        view->SetExposure();
        view->SetContrast();
        view->SetSharpness();
        view->SetGamma();
    }
    // Gives only the arguments of the latest call with this name, for example 20000 and not
    // CameraSetExposureTime 20000. Entries of the full call log do carry the name in front.
    static std::string Last(const std::string& name) { return CameraSimulation::LastCall(name); }
    // Builds the log text of one property write on capture index 0: the index, the OpenCV property
    // number and the value, separated by blanks.
    static std::string CaptureSet(int property, int value)
    {
        return "0 " + std::to_string(property) + " " + std::to_string(value);
    }
};

// The numbers set the range the simulated camera reports; the strings are the arguments expected
// in the last call of each setter.
struct MindMapCase {
    const char* what;
    int gainMin, gainMax, sharpnessMax, contrastMin, contrastMax, gammaMax;
    const char *gain, *sharpness, *contrast, *gamma;
};

// The step is the camera's range divided by the setting's scale in whole numbers, and the result
// is the minimum plus setting times step. Gain has a scale of 64: for 100 to 228 the step is 128 /
// 64 = 2, giving 100 + 32 * 2 = 164. Contrast has a scale of 200: for 10 to 410 the step is 2,
// giving 10 + 50 * 2 = 110. A range of 7 to 100 gives 93 / 200 = 0, so contrast stays at the
// minimum of 7 for any setting.
TEST_F(CameraSettingsTest, MindVisionSettingsMapOntoTheCameraRangeByWholeSteps)
{
    // Settings: gain 32, sharpness 40, contrast 50, gamma 100.
    const MindMapCase cases[] = {
        {"ranges of the settings' own scales", 0, 64, 100, 0, 200, 250, "32", "40", "50", "100"},
        {"wider ranges", 100, 228, 150, 10, 410, 1000, "164", "40", "110", "400"},
        {"ranges narrower than the scales give the minimum", 4, 4, 50, 7, 100, 200, "4", "0", "7", "0"},
    };
    for (const MindMapCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Restarts the fixture by hand so that no device, record or log entry of the previous case
        // remains. Calling TearDown first keeps the pairs balanced: it closes the SetUp that
        // GoogleTest ran, and GoogleTest's own TearDown closes the last SetUp made here.
        TearDown();
        SetUp();
        SetLive(20, 32, 40, 50, 100);
        CameraSimulation::MindDevice device;
        device.gainMin = c.gainMin;
        device.gainMax = c.gainMax;
        device.sharpnessMax = c.sharpnessMax;
        device.contrastMin = c.contrastMin;
        device.contrastMax = c.contrastMax;
        device.gammaMax = c.gammaMax;

        OpenMind(device);

        EXPECT_EQ(Last("CameraSetAnalogGain"), c.gain);
        EXPECT_EQ(Last("CameraSetSharpness"), c.sharpness);
        EXPECT_EQ(Last("CameraSetContrast"), c.contrast);
        EXPECT_EQ(Last("CameraSetGamma"), c.gamma);
    }
}

// With automatic exposure on, no exposure time may be sent at all. The shading command goes out in
// both cases with its own on or off value. Comparing the whole log, and not just the last call, is
// what proves the absence and the order.
TEST_F(CameraSettingsTest, MindVisionExposureFollowsAutomaticExposureAndShading)
{
    struct Case {
        int autoExposure, autoWdr;
        Strings calls;
    };
    const Case cases[] = {
        {0, 0, {"CameraSetAeState 0", "CameraSetExposureTime 20000", "CameraCommonCall set_awdr_enable(false)"}},
        {1, 1, {"CameraSetAeState 1", "CameraCommonCall set_awdr_enable(true)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoExposure);
        TearDown();
        SetUp();
        live.exposeTime[0] = 20;
        live.autoExposure = c.autoExposure;
        live.autoWdr = c.autoWdr;
        CammerWidgetBase* view = OpenMind();
        // The open has already applied the exposure once, and those entries would break the exact
        // comparison below.
        CameraSimulation::ClearCallLog();

        view->SetExposure();

        EXPECT_EQ(CameraSimulation::CallLog(), c.calls);
    }
}

// Unlike MindVision, the step keeps its fraction. Gain 32 on a scale of 64 over a range of 32 is
// 32 * 0.5 = 16, where a whole step would be 0. Sharpness is 40 * 150 / 100 = 60, and gamma is 125
// * 4 / 250 = 2.
TEST_F(CameraSettingsTest, HikrobotSettingsMapOntoTheCameraRangeWithFractionalSteps)
{
    SetLive(20, 32, 40, 50, 125);
    CameraSimulation::MvsDevice device;
    device.gainMin = 0;
    device.gainMax = 32;
    device.sharpnessMin = 0;
    device.sharpnessMax = 150;
    device.gammaMin = 0;
    device.gammaMax = 4;

    OpenMvs(device);

    // The float calls are searched one by one, so their order and additional float writes do not
    // matter here. The integer call below is compared as a complete list, so sharpness must be
    // written exactly once.
    const Strings floats = Calls("MV_CC_SetFloatValue");
    EXPECT_NE(std::find(floats.begin(), floats.end(), "ExposureTime 20000"), floats.end());
    EXPECT_NE(std::find(floats.begin(), floats.end(), "Gain 16"), floats.end());
    EXPECT_NE(std::find(floats.begin(), floats.end(), "Gamma 2"), floats.end());
    EXPECT_EQ(Calls("MV_CC_SetIntValue"), Strings{"Sharpness 60"});
    const Strings enums = Calls("MV_CC_SetEnumValue");
    for (const char* off : {"ExposureMode 0", "ExposureAuto 0", "GainAuto 0"})
        EXPECT_NE(std::find(enums.begin(), enums.end(), off), enums.end()) << off;
    // Contrast has no Hikrobot counterpart.
    for (const std::string& call : CameraSimulation::CallLog())
        EXPECT_EQ(call.find("Contrast"), std::string::npos) << call;
}

// Contrast 120 and sharpness 40 must arrive in the parameter block unchanged, without scaling. The
// exact list of configuration writes at the end shows that gain, exposure and gamma cause no
// further write: one for the thermometry setting, one for contrast and one for sharpness.
TEST_F(CameraSettingsTest, NetworkCameraTakesSharpnessAndContrastRawAndNothingElse)
{
    SetLive(20, 32, 40, 120, 100);
    int id = 0;
    OpenNet(&id);

    // Contrast (kind 1, byte 5) and then sharpness (kind 2, byte 6), each
    // with the gray level byte set.
    const std::vector<unsigned char> params = CameraSimulation::NetConfig(id, kNetCmdSetImageParams);
    ASSERT_EQ(params.size(), static_cast<size_t>(kNetImageParamsSize));
    EXPECT_EQ(params[5], 120);
    EXPECT_EQ(params[6], 40);
    EXPECT_EQ(params[11], 1);
    // The thermometry device setting of the open comes first.
    EXPECT_EQ(Calls("NET_DVR_SetDVRConfig"), (Strings{"3306 1 76", "3369 1 492", "3369 1 492"}));
}

// Gain, contrast and sharpness pass through unchanged. Exposure is multiplied by 4, so 20 becomes
// 80, and gamma is shifted by 64, so 100 becomes 164.
TEST_F(CameraSettingsTest, CaptureDeviceTakesRawPropertiesWithScaledExposureAndOffsetGamma)
{
    SetLive(20, 32, 40, 50, 100);

    OpenCapture();

    const Strings sets = Calls("SetCaptureProperty");
    const Strings expected = {CaptureSet(cv::CAP_PROP_GAIN, 32), CaptureSet(cv::CAP_PROP_EXPOSURE, 80),
                              CaptureSet(cv::CAP_PROP_CONTRAST, 50), CaptureSet(cv::CAP_PROP_SHARPNESS, 40),
                              CaptureSet(cv::CAP_PROP_GAMMA, 164)};
    // Without this check the iterator below could point before the start of the list. Only the
    // tail is compared, because the open may write other properties before the settings.
    ASSERT_GE(sets.size(), expected.size());
    EXPECT_EQ(Strings(sets.end() - expected.size(), sets.end()), expected);
}

// The setters choose their source at each call, by whether the settings screen is visible at that
// moment; that it exists is not enough. The live and editing values differ in all five settings,
// so the result shows which record was read.
TEST_F(CameraSettingsTest, SettersReadTheEditingCopyWhileTheSettingsScreenIsVisible)
{
    SetLive(10, 0, 0, 0, 0);
    CammerWidgetBase* view = OpenMind();
    edit.exposeTime[0] = 33;
    edit.adjustPlus[0] = 64;
    edit.sharp[0] = 7;
    edit.contrast[0] = 8;
    edit.gamma[0] = 9;
    edit.externalTrigger = 1;
    QWidget settingsScreen;
    host.wizardParaWidget = &settingsScreen;

    // A lambda rather than a stored list, because the last calls have to be looked up again after
    // each round of setters.
    const auto applied = [] {
        return Strings{Last("CameraSetExposureTime"), Last("CameraSetAnalogGain"), Last("CameraSetSharpness"),
                       Last("CameraSetContrast"), Last("CameraSetGamma"), Last("CameraSetTriggerMode")};
    };

    ApplyAll(view);  // made but hidden: the live record
    EXPECT_EQ(applied(), (Strings{"10000", "0", "0", "0", "0", "0"}));

    settingsScreen.show();
    ApplyAll(view);
    // The trigger mode always comes from the live record.
    EXPECT_EQ(applied(), (Strings{"33000", "64", "7", "8", "9", "0"}));

    settingsScreen.hide();
    view->SetExposure();
    EXPECT_EQ(Last("CameraSetExposureTime"), "10000");
    // The screen is a local object, so the host must let go of the pointer before the screen is
    // destroyed at the end of the test.
    host.wizardParaWidget = nullptr;
}

// One camera of each of two families is opened with the same setting. MindVision is given mode 2
// for the external trigger and 0 otherwise. Hikrobot needs a mode and a source when the trigger is
// on, but only the mode when it is off.
TEST_F(CameraSettingsTest, TriggerModeFollowsTheExternalTriggerSetting)
{
    for (int external : {0, 1}) {
        SCOPED_TRACE(external);
        TearDown();
        SetUp();
        live.externalTrigger = external;
        CameraSimulation::AddMindDevice({});
        EnumerateMind();
        OpenView(CamMindVision);
        CameraSimulation::MvsDevice mvs;
        mvs.manufacturer = "GEV";
        CameraSimulation::AddMvsDevice(mvs);
        EnumerateMvs();
        OpenView(CamHikrobot);

        EXPECT_EQ(Last("CameraSetTriggerMode"), external ? "2" : "0");
        // Opening also writes exposure and gain modes through the same enum call, so only entries
        // whose text begins with Trigger are kept, in their original order.
        Strings trigger;
        for (const std::string& e : Calls("MV_CC_SetEnumValue"))
            if (e.rfind("Trigger", 0) == 0)
                trigger.push_back(e);
        EXPECT_EQ(trigger, external ? (Strings{"TriggerMode 1", "TriggerSource 0"}) : Strings{"TriggerMode 0"});
    }
}

// Each of the four calls below is followed by one white balance in colour mode, which gives two
// per camera. In gray mode even the direct request through WhiteBalanceOnce must send nothing.
TEST_F(CameraSettingsTest, WhiteBalanceRunsAfterExposureAndGainInColourModeOnly)
{
    for (int colour : {0, 1}) {
        SCOPED_TRACE(colour);
        TearDown();
        SetUp();
        gColorCamera = colour;
        CammerWidgetBase* mind = OpenMind();
        CammerWidgetBase* mvs = OpenMvs();
        CameraSimulation::ClearCallLog();

        mind->SetExposure();
        mind->SetGain();
        mvs->SetExposure();
        mvs->WhiteBalanceOnce();

        EXPECT_EQ(CameraSimulation::CallCount("CameraSetOnceWB"), colour ? 2 : 0);
        EXPECT_EQ(Calls("MV_CC_SetBalanceWhiteAuto"), colour ? (Strings{"2", "2"}) : Strings{});
    }
}

// The call is the SDK function whose last arguments are compared with the expected text, since
// each family sets its rate through a different one.
struct FrameRateCase {
    const char* what;
    int family;
    int colourMode;
    int grabSpeed;
    std::string call, expected;
};

// The speed setting means something different to each family. MindVision gets it as a speed step,
// one higher in colour mode in this case: 2 becomes 3. Hikrobot and capture devices get frames per
// second, and there the larger settings tested give lower rates: capture 0, 2 and 7 become 35, 15
// and 5.
TEST_F(CameraSettingsTest, FrameRateIsAppliedByFamilyAndGrabbingResumes)
{
    const FrameRateCase cases[] = {
        {"MindVision gray", CamMindVision, 0, 2, "CameraSetFrameSpeed", "2"},
        {"MindVision colour", CamMindVision, 1, 2, "CameraSetFrameSpeed", "3"},
        {"Hikrobot up to 4", CamHikrobot, 0, 4, "MV_CC_SetFloatValue", "AcquisitionFrameRate 20"},
        {"Hikrobot above 4", CamHikrobot, 0, 5, "MV_CC_SetFloatValue", "AcquisitionFrameRate 5"},
        {"capture 0", CamCapture, 0, 0, "SetCaptureProperty", CaptureSet(cv::CAP_PROP_FPS, 35)},
        {"capture 2", CamCapture, 0, 2, "SetCaptureProperty", CaptureSet(cv::CAP_PROP_FPS, 15)},
        {"capture above 3", CamCapture, 0, 7, "SetCaptureProperty", CaptureSet(cv::CAP_PROP_FPS, 5)},
    };
    for (const FrameRateCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        gColorCamera = c.colourMode;
        live.grabSpeed = c.grabSpeed;
        CammerWidgetBase* view = c.family == CamMindVision ? OpenMind() : c.family == CamHikrobot ? OpenMvs()
                                                                                                 : OpenCapture();
        ASSERT_TRUE(view->StartGrab());

        SetAllCamerasFrameRate();

        EXPECT_EQ(Last(c.call), c.expected);
        EXPECT_TRUE(view->grabThread->isRunning());
        // Hikrobot must also have its rate control switched on, in addition to receiving the rate
        // itself.
        if (c.family == CamHikrobot) {
            EXPECT_EQ(Last("MV_CC_SetBoolValue"), "AcquisitionFrameRateEnable true");
        }
    }
}

// The exact log shows that the first camera has completed its stop, speed change and start before
// the second one is touched, so the two are never stopped together.
TEST_F(CameraSettingsTest, FrameRateChangeStopsAndRestartsEachCameraInTurn)
{
    live.grabSpeed = 1;
    CameraSimulation::AddMindDevice({});
    CameraSimulation::AddMindDevice({});
    EnumerateMind();
    CammerWidgetBase* first = OpenView(CamMindVision, 0);
    CammerWidgetBase* second = OpenView(CamMindVision, 1);
    first->StartGrab();
    second->StartGrab();
    CameraSimulation::ClearCallLog();

    SetAllCamerasFrameRate();

    EXPECT_EQ(CameraSimulation::CallLog(), (Strings{"CameraStop", "CameraSetFrameSpeed 1", "CameraPlay", "CameraStop",
                                                    "CameraSetFrameSpeed 1", "CameraPlay"}));
    EXPECT_TRUE(first->grabThread->isRunning());
    EXPECT_TRUE(second->grabThread->isRunning());
}

TEST_F(CameraSettingsTest, AFrameRateChangeWaitsForNoGrabPassAndLeavesEveryThreadGrabbing)
{
    // The first camera's grab thread is held in its pass by a frame source
    // that blocks. Stopping and starting the cameras must not wait for that
    // pass, nor for any other: the cycle tick and the screen wait
    // meanwhile. Afterwards every camera grabs on.
    BlockingImageFile file(workDir.filePath(QStringLiteral("picture.png")), 90);
    CameraSimulation::MindDevice held;
    held.frames = file.Source();
    CameraSimulation::AddMindDevice(held);
    CameraSimulation::AddMindDevice({});
    EnumerateMind();
    CammerWidgetBase* first = OpenView(CamMindVision, 0);
    CammerWidgetBase* second = OpenView(CamMindVision, 1);
    std::vector<unsigned char> frame;
    // Both cameras must have delivered a frame before the source is blocked, so that both grab
    // threads are known to be at work when the rate changes.
    for (CammerWidgetBase* view : {first, second}) {
        ASSERT_TRUE(view->StartGrab());
        ASSERT_TRUE(WaitForFrame(*view, &frame));
    }
    ASSERT_TRUE(file.Block());

    SetAllCamerasFrameRate();

    // If the rate change had waited for the held pass, only the watchdog could have ended that
    // wait, and this would be true.
    EXPECT_FALSE(file.ReleasedByWatchdog());
    file.Release();
    for (CammerWidgetBase* view : {first, second}) {
        EXPECT_TRUE(view->grabThread->isRunning());
        {
            // The ready flag may still stand for a frame from before the change. Clearing it under
            // the camera's mutex, which the grab thread shares, makes the wait below depend on a
            // new frame.
            QMutexLocker lock(gCamMutex[view->cameraIndex]);
            gFrameReady[view->cameraIndex] = false;
        }
        EXPECT_TRUE(WaitForFrame(*view, &frame));
    }
}

// The device carries the factory values in camera units; the numbers are what the editing copy
// must hold after they are converted back to setting units.
struct MindRestoreCase {
    const char* what;
    CameraSimulation::MindDevice device;
    int exposure, gain, sharpness, contrast, gamma;
};

// The odd values are chosen to show rounding down on the way back: 25999 microseconds become 25
// ms, and gamma 502 with a step of 1000 / 250 = 4 becomes 125.
CameraSimulation::MindDevice FactoryMind(int sharpnessMax)
{
    CameraSimulation::MindDevice d;
    d.maxWidth = 1280;
    d.maxHeight = 1024;
    d.gainMin = 100;
    d.gainMax = 228;
    d.sharpnessMax = sharpnessMax;
    d.contrastMin = 10;
    d.contrastMax = 410;
    d.gammaMax = 1000;
    d.factoryExposureUs = 25999;
    d.factoryGain = 132;
    d.factorySharpness = 40;
    d.factoryContrast = 210;
    d.factoryGamma = 502;
    return d;
}

// Reading back reverses the whole-step map: gain (132 - 100) / 2 = 16 and contrast (210 - 10) / 2
// = 100. With a sharpness maximum of 50 the step is 50 / 100 = 0, so the setting must become 0
// instead of a division by zero. Only the editing copy receives the values; the live exposure
// stays 0.
TEST_F(CameraSettingsTest, MindVisionFactoryDefaultsAreReadBackIntoTheEditingCopy)
{
    const MindRestoreCase cases[] = {
        {"whole steps", FactoryMind(150), 25, 16, 40, 100, 125},
        {"a range narrower than its scale reads back as 0", FactoryMind(50), 25, 16, 0, 100, 125},
    };
    for (const MindRestoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        live.autoExposure = 1;
        CammerWidgetBase* view = OpenMind(c.device);
        ASSERT_TRUE(view->StartGrab());
        CameraSimulation::ClearCallLog();

        view->RestoreCameraDefaults();

        EXPECT_EQ(edit.exposeTime[0], c.exposure);
        EXPECT_EQ(edit.adjustPlus[0], c.gain);
        EXPECT_EQ(edit.sharp[0], c.sharpness);
        EXPECT_EQ(edit.contrast[0], c.contrast);
        EXPECT_EQ(edit.gamma[0], c.gamma);
        EXPECT_EQ(live.exposeTime[0], 0);
        EXPECT_EQ(Calls("CameraLoadParameter"), Strings{"255"});
        // The picture area of 1120 x 840 is centred on the sensor: (1280 - 1120) / 2 = 80 and
        // (1024 - 840) / 2 = 92.
        EXPECT_EQ(Calls("CameraSetImageResolution"), Strings{"255 80 92 1120 840 1120 840"});
        EXPECT_EQ(Calls("CameraSetAeState"), Strings{"1"});
        // Gray mode on a sensor narrower than 2048: vertical mirror on.
        EXPECT_EQ(Calls("CameraSetMirror"), (Strings{"0 0", "1 1"}));
        // Frame speed 0, then the frame rate of all cameras.
        EXPECT_EQ(Calls("CameraSetFrameSpeed"), (Strings{"0", "0"}));
        EXPECT_TRUE(view->grabThread->isRunning());
        std::vector<unsigned char> frame;
        gFrameReady[0] = false;
        EXPECT_TRUE(WaitForFrame(*view, &frame));
    }
}

// The values come back through the fractional map: gain 8 / 16 * 64 = 32, sharpness 75 / 150 * 100
// = 50 and gamma 2.5 / 5 * 250 = 125. Contrast is preset to 77 so that an unwanted write to it
// would show.
TEST_F(CameraSettingsTest, HikrobotFactoryDefaultsAreReadBackWithoutContrast)
{
    gColorCamera = 1;
    CameraSimulation::MvsDevice device;
    device.colourSensor = true;
    device.gainMax = 16;
    device.sharpnessMax = 150;
    device.gammaMax = 5;
    device.factoryExposureUs = 30000;
    device.factoryGain = 8;
    device.factorySharpness = 75;
    device.factoryGamma = 2.5f;
    edit.contrast[0] = 77;
    CammerWidgetBase* view = OpenMvs(device);
    ASSERT_TRUE(view->StartGrab());
    CameraSimulation::ClearCallLog();

    view->RestoreCameraDefaults();

    EXPECT_EQ(edit.exposeTime[0], 30);
    EXPECT_EQ(edit.adjustPlus[0], 32);
    EXPECT_EQ(edit.sharp[0], 50);
    EXPECT_EQ(edit.gamma[0], 125);
    EXPECT_EQ(edit.contrast[0], 77);
    EXPECT_EQ(Calls("MV_CC_SetEnumValue"),
              (Strings{"UserSetSelector 0", "PixelFormat " + std::to_string(kMvsPixelBayerRG8)}));
    EXPECT_EQ(Calls("MV_CC_SetCommandValue"), Strings{"UserSetLoad"});
    EXPECT_EQ(Calls("MV_CC_StartGrabbing").size(), 1u);
    EXPECT_TRUE(Calls("MV_CC_SetBoolValue").empty());  // the frame rate is not re-applied
    EXPECT_TRUE(view->grabThread->isRunning());
}

// The failed initialisation still leaves a view object to call. The log is cleared after the open
// attempt, so any entry at the end would come from a setter, the restore or the frame rate change
// reaching the SDK without an open camera.
TEST_F(CameraSettingsTest, SettingsDoNothingForAClosedCamera)
{
    CameraSimulation::MindDevice device;
    device.initError = -1;
    CammerWidgetBase* view = OpenMind(device);
    CameraSimulation::ClearCallLog();

    ApplyAll(view);
    view->WhiteBalanceOnce();
    view->RestoreCameraDefaults();
    SetAllCamerasFrameRate();

    EXPECT_TRUE(CameraSimulation::CallLog().empty());
}

}  // namespace
