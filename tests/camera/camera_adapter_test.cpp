// Opening, grabbing and closing the cameras of every family.

#include "camerafixture.h"

#include "accesssettings.h"
#include "cameraglobals.h"
#include "camerathread.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

std::string Num(unsigned value) { return std::to_string(value); }

// The output-format calls of a MindVision open, in order.
Strings FormatCalls()
{
    // Lines are kept in log order, so comparing the result checks the sequence as well as the
    // values. rfind(name, 0) == 0 is a prefix test, and since none of the names is a prefix of
    // another, a line is added at most once.
    Strings out;
    for (const std::string& line : CameraSimulation::CallLog()) {
        for (const char* name : {"CameraSetWbMode", "CameraSetMediaType", "CameraSetIspOutFormat",
                                 "CameraSetMonochrome"})
            if (line.rfind(name, 0) == 0)
                out.push_back(line);
        // Only control 32769 counts as a format call; the 32778 control is checked separately in
        // the open test.
        if (line.rfind("CameraSpecialControl 32769", 0) == 0)
            out.push_back(line);
    }
    return out;
}

// Expected log lines are a call name followed by its arguments, separated by spaces.
const std::string kRgb24 = "CameraSetIspOutFormat " + Num(kMindIspRgb24);
const std::string kMono8 = "CameraSetIspOutFormat " + Num(kMindIspMono8);

// The fields up to product are the inputs of a case; the size, the offsets and formatCalls are
// what the open must produce.
struct MindOpenCase {
    const char* what;
    int maxWidth, maxHeight;
    bool monoSensor;
    int lensOptimize;
    int colourMode;
    const char* product;
    int width, height, hOffset, vOffset;
    Strings formatCalls;
};

using CameraOpenTest = CameraTest;

TEST_F(CameraOpenTest, MindVisionOpensWithSizeOffsetsAndFormatOfSensorLensAndColourMode)
{
    // Where the opened size is smaller than the sensor, the offsets centre it: (2048 - 1600) / 2 =
    // 224 and (1536 - 1200) / 2 = 168. Colour mode selects RGB24 and gray mode Mono8, but a mono
    // sensor gets Mono8 in either mode and no white balance call. The thermal product combines
    // media type 1 with RGB24.
    const MindOpenCase cases[] = {
        {"2048 lens colour", 2048, 1536, false, 1, 1, "SIM", 1600, 1200, 224, 168,
         {"CameraSetWbMode 0", kRgb24, "CameraSetMonochrome 0"}},
        {"2048 no lens gray", 2048, 1536, false, 0, 0, "SIM", 2048, 1536, 0, 0,
         {"CameraSetWbMode 0", kMono8, "CameraSetMonochrome 1"}},
        {"1280 lens colour", 1280, 1024, false, 1, 1, "SIM", 1120, 840, 80, 92,
         {"CameraSetWbMode 0", "CameraSetMediaType 0", kRgb24}},
        {"1600 lens gray", 1600, 1200, false, 1, 0, "SIM", 1300, 1000, 150, 100,
         {"CameraSetWbMode 0", "CameraSetMediaType 1", kMono8}},
        {"3088 lens colour", 3088, 2064, false, 1, 1, "SIM", 2592, 1944, 248, 60,
         {"CameraSetWbMode 0", "CameraSetMediaType 0", kRgb24}},
        {"2592 lens keeps the full sensor", 2592, 1944, false, 1, 0, "SIM", 2592, 1944, 0, 0,
         {"CameraSetWbMode 0", "CameraSetMediaType 1", kMono8}},
        {"mono sensor in colour mode", 1280, 1024, true, 1, 1, "SIM", 1120, 840, 80, 92,
         {kMono8, "CameraSetMonochrome 0"}},
        {"thermal model in colour mode", 1280, 1024, false, 1, 1, "MV-GF120-X", 1120, 840, 80, 92,
         {"CameraSetWbMode 0", "CameraSpecialControl 32769 0 0", "CameraSetMediaType 1", kRgb24}},
    };
    for (const MindOpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty call log and no devices from the case before, because the
        // checks compare whole lists of calls. The framework's own SetUp and TearDown still pair
        // up around the loop.
        TearDown();
        SetUp();
        CameraSimulation::MindDevice device;
        device.serial = "MV0001";
        device.productName = c.product;
        device.maxWidth = c.maxWidth;
        device.maxHeight = c.maxHeight;
        device.monoSensor = c.monoSensor;
        CameraSimulation::AddMindDevice(device);
        // The device must be added before enumeration, and enumeration must come before the view
        // opens, or the serial below matches nothing.
        EnumerateMind();
        gLensOptimize = c.lensOptimize;
        gColorCamera = c.colourMode;
        gCameraSerials[0] = QStringLiteral("MV0001");

        CammerWidgetBase* view = OpenView(CamMindVision);

        ASSERT_TRUE(host.cameraOpened[0]);
        EXPECT_EQ(view->imageWidth, c.width);
        EXPECT_EQ(view->imageHeight, c.height);
        EXPECT_EQ(view->pixelCount, c.width * c.height);
        // Colour mode reserves four bytes a pixel, so 1600 x 1200 needs 7,680,000 bytes, while
        // gray 2048 x 1536 needs 3,145,728. The mode decides this and not the sensor: the mono
        // sensor in colour mode also gets four.
        EXPECT_EQ(view->frameBytes, (c.colourMode ? 4 : 1) * c.width * c.height);
        // The two axes are scaled on their own. 1600 x 1200 gives 0.64 for both, but 1300 x 1000
        // gives about 0.788 across and 0.768 down.
        EXPECT_FLOAT_EQ(view->roiScaleX, 1024.0f / c.width);
        EXPECT_FLOAT_EQ(view->viewScaleY, 768.0f / c.height);
        const std::string size = std::to_string(c.width) + " " + std::to_string(c.height);
        // The size appears twice after the offsets; the first case logs "255 224 168 1600 1200
        // 1600 1200".
        EXPECT_EQ(Calls("CameraSetImageResolution"),
                  Strings{"255 " + std::to_string(c.hOffset) + " " + std::to_string(c.vOffset) + " " + size + " " + size});
        EXPECT_EQ(FormatCalls(), c.formatCalls);
        EXPECT_EQ(Calls("CameraSetMirror"), (Strings{"0 0", "1 0"}));
        EXPECT_EQ(view->colourSensor, !c.monoSensor);
        EXPECT_EQ(view->isThermal, std::string(c.product) == "MV-GF120-X");
        // This control has to precede any other special control, including the 32769 one that the
        // thermal case adds.
        EXPECT_EQ(Calls("CameraSpecialControl").front(), "32778 0 0");
        EXPECT_EQ(host.thermalResets, 1);
        EXPECT_EQ(host.records, QStringList{"Mind Open 1 = MV0001"});
        EXPECT_NE(view->grabThread, nullptr);
    }
}

TEST_F(CameraOpenTest, MindVisionOpenAppliesTheSixSettingsInOrder)
{
    // A default device is enough here, since only the order of the calls is checked and not their
    // values.
    CameraSimulation::AddMindDevice({});
    EnumerateMind();
    OpenView(CamMindVision);

    Strings order;
    for (const std::string& line : CameraSimulation::CallLog()) {
        // Cutting at the first space compares whole call names. For a line without arguments find
        // gives npos, and substr then returns the entire line.
        const std::string name = line.substr(0, line.find(' '));
        for (const char* setting : {"CameraSetTriggerMode", "CameraSetAnalogGain", "CameraSetAeState",
                                    "CameraSetExposureTime", "CameraSetContrast", "CameraSetSharpness",
                                    "CameraSetGamma"})
            if (name == setting)
                order.push_back(name);
    }
    // The lists must match exactly, so a setting applied twice or left out fails as well as one
    // out of order. The trigger mode comes first, and the exposure state is set before the
    // exposure time.
    EXPECT_EQ(order, (Strings{"CameraSetTriggerMode", "CameraSetAnalogGain", "CameraSetAeState",
                              "CameraSetExposureTime", "CameraSetContrast", "CameraSetSharpness", "CameraSetGamma"}));
}

TEST_F(CameraOpenTest, MindVisionOpenFailureIsRecordedAndLeavesTheCameraClosed)
{
    CameraSimulation::MindDevice device;
    // The simulated init returns this code, and the same number must reach the record text.
    device.initError = -12;
    CameraSimulation::AddMindDevice(device);
    EnumerateMind();

    CammerWidgetBase* view = OpenView(CamMindVision);

    EXPECT_FALSE(host.cameraOpened[0]);
    EXPECT_EQ(host.records, QStringList{"Mind Fail = -12"});
    EXPECT_EQ(view->grabThread, nullptr);
    // Starting a view that never opened must report failure, not start a thread.
    EXPECT_FALSE(view->StartGrab());
}

struct MvsOpenCase {
    const char* what;
    bool colourSensor;
    int colourMode;
    unsigned pixelFormat;
};

TEST_F(CameraOpenTest, HikrobotOpensAtTheCameraSizeWithThePixelFormatOfItsSensor)
{
    // Bayer data is requested only when both the sensor and the mode are colour; the other three
    // combinations use Mono8.
    const MvsOpenCase cases[] = {
        {"colour sensor, colour mode", true, 1, kMvsPixelBayerRG8},
        {"colour sensor, gray mode", true, 0, kMvsPixelMono8},
        {"mono sensor, colour mode", false, 1, kMvsPixelMono8},
        {"mono sensor, gray mode", false, 0, kMvsPixelMono8},
    };
    for (const MvsOpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        CameraSimulation::MvsDevice device;
        device.manufacturer = "GEV";
        device.width = 800;
        device.height = 600;
        device.colourSensor = c.colourSensor;
        CameraSimulation::AddMvsDevice(device);
        EnumerateMvs();
        gColorCamera = c.colourMode;

        CammerWidgetBase* view = OpenView(CamHikrobot);

        ASSERT_TRUE(host.cameraOpened[0]);
        EXPECT_EQ(view->imageWidth, 800);
        EXPECT_EQ(view->imageHeight, 600);
        // As with the other family, the buffer follows the colour mode, so a mono sensor
        // delivering Mono8 still gets 4 x 800 x 600 = 1,920,000 bytes in colour mode.
        EXPECT_EQ(view->frameBytes, (c.colourMode ? 4 : 1) * 800 * 600);
        EXPECT_EQ(view->colourSensor, c.colourSensor);
        const Strings enums = Calls("MV_CC_SetEnumValue");
        Strings formats;
        for (const std::string& e : enums)
            if (e.rfind("PixelFormat", 0) == 0)
                formats.push_back(e);
        // back() on an empty vector is undefined, so this check must stop the test first. It also
        // guarantees that enums is not empty for front() below.
        ASSERT_FALSE(formats.empty());
        // The last write decides what the camera delivers, so earlier PixelFormat writes are
        // allowed.
        EXPECT_EQ(formats.back(), "PixelFormat " + Num(c.pixelFormat));
        // Loading a user set replaces the camera's current parameters, so the selector must come
        // before the other enum values, or the load would undo them.
        EXPECT_EQ(enums.front(), "UserSetSelector 0");
        EXPECT_EQ(Calls("MV_CC_SetCommandValue"), Strings{"UserSetLoad"});
        EXPECT_EQ(Calls("MV_CC_SetBoolValue").at(0), "SharpnessEnable true");
        EXPECT_EQ(Calls("MV_CC_SetBoolValue").at(1), "GammaEnable true");
    }
}

TEST_F(CameraOpenTest, HikrobotOpenFailureDestroysTheHandle)
{
    CameraSimulation::MvsDevice device;
    device.manufacturer = "GEV";
    // The handle already exists when the open fails, so the failure path has to destroy it exactly
    // once and clear the pointer.
    device.openError = kMvsErrorAccess;
    CameraSimulation::AddMvsDevice(device);
    EnumerateMvs();

    CammerWidgetBase* view = OpenView(CamHikrobot);

    EXPECT_FALSE(host.cameraOpened[0]);
    EXPECT_EQ(CameraSimulation::CallCount("MV_CC_DestroyHandle"), 1);
    EXPECT_EQ(view->mvsHandle, nullptr);
}

// code is the one-byte resolution code and codeEx the 32-bit one; width and height are the
// expected result.
struct NetOpenCase {
    const char* what;
    unsigned char code;
    unsigned codeEx;
    int width, height;
};

TEST_F(CameraOpenTest, NetworkCameraOpensAtTheSizeOfItsResolutionCodeAndNeverAtZero)
{
    // In the fourth case codeEx 19 would mean 1280 x 720, but code 3 wins and gives 704 x 576. An
    // unknown code leaves the 384 x 288 preset, so the size never becomes zero. Code 12 yields
    // that same size, so only the other known codes show that the lookup changes it.
    const NetOpenCase cases[] = {
        {"code 12", 12, 0, 384, 288},
        {"code 19", 19, 0, 1280, 720},
        {"code 76", 76, 0, 640, 512},
        {"a 32-bit code up to 254 is not used", 3, 19, 704, 576},
        {"unknown 32-bit code keeps the preset", 0, 300, 384, 288},
        {"unknown code keeps the preset", 99, 0, 384, 288},
    };
    for (const NetOpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        CameraSimulation::NetDevice device;
        device.address = "192.168.1.64";
        // The simulated device accepts only a matching password, so it is given the one the
        // application has stored.
        device.password = AccessSettings::CameraPassword().toStdString();
        device.resolutionCode = c.code;
        device.resolutionCodeEx = c.codeEx;
        CameraSimulation::AddNetDevice(device);
        NET_DVR_Init();

        CammerWidgetBase* view = OpenView(CamNetDvr, 0, "192.168.1.64");

        ASSERT_TRUE(host.cameraOpened[0]);
        EXPECT_EQ(view->imageWidth, c.width);
        EXPECT_EQ(view->imageHeight, c.height);
        EXPECT_TRUE(view->colourSensor);
        EXPECT_EQ(view->netChannel, 1);
        EXPECT_EQ(view->previewInfo.channel, 1);
        EXPECT_EQ(Calls("NET_DVR_SetConnectTime"), Strings{"2000 1"});
        EXPECT_EQ(Calls("NET_DVR_SetReconnect"), Strings{"10000 true"});
    }
}

TEST_F(CameraOpenTest, NetworkCameraLogsInWithTheStoredLogin)
{
    // The login is stored before the view opens, because the open reads it from there. User and
    // password both differ from those of the other cases, so a fixed login would be refused.
    AccessSettings::SetCameraLogin(QStringLiteral("operator"), QStringLiteral("s3cret"));
    CameraSimulation::NetDevice device;
    device.address = "192.168.2.64";
    device.user = "operator";
    device.password = "s3cret";
    CameraSimulation::AddNetDevice(device);
    NET_DVR_Init();

    OpenView(CamNetDvr, 0, "192.168.2.64");

    EXPECT_TRUE(host.cameraOpened[0]);
    // The log line holds address, port and user, but not the password.
    EXPECT_EQ(Calls("NET_DVR_Login_V40"), Strings{"192.168.2.64 8000 operator"});
}

TEST_F(CameraOpenTest, NetworkLoginFailureCleansUpAndLeavesTheCameraClosed)
{
    CameraSimulation::NetDevice device;
    device.address = "192.168.2.64";
    // Any text other than the stored password makes the simulated login fail.
    device.password = "not the stored one";
    CameraSimulation::AddNetDevice(device);
    NET_DVR_Init();

    CammerWidgetBase* view = OpenView(CamNetDvr, 0, "192.168.2.64");

    EXPECT_FALSE(host.cameraOpened[0]);
    // A negative id marks "not logged in".
    EXPECT_LT(view->loginId, 0);
    EXPECT_EQ(CameraSimulation::CallCount("NET_DVR_Cleanup"), 1);
}

TEST_F(CameraOpenTest, NetworkCameraWhoseRealPlayFailsStaysOpenWithoutAGrabThread)
{
    CameraSimulation::NetDevice device;
    device.address = "192.168.1.64";
    device.password = AccessSettings::CameraPassword().toStdString();
    device.realPlayFails = true;
    CameraSimulation::AddNetDevice(device);
    NET_DVR_Init();
    CammerWidgetBase* view = OpenView(CamNetDvr, 0, "192.168.1.64");

    // StartGrab reports success even though the preview cannot start: the login still holds, so
    // the camera counts as open. The thread object exists, as the check below dereferences it, but
    // it is not running.
    EXPECT_TRUE(view->StartGrab());

    EXPECT_TRUE(host.cameraOpened[0]);
    EXPECT_FALSE(view->grabThread->isRunning());
}

TEST_F(CameraOpenTest, NetworkCloseAfterStopDoesNotTouchTheFreedPlayerPort)
{
    CameraSimulation::NetDevice device;
    device.address = "192.168.1.64";
    device.password = AccessSettings::CameraPassword().toStdString();
    CameraSimulation::AddNetDevice(device);
    NET_DVR_Init();
    CammerWidgetBase* view = OpenView(CamNetDvr, 0, "192.168.1.64");
    ASSERT_TRUE(view->StartGrab());
    std::vector<unsigned char> frame;
    // Waiting for a frame makes sure that the player is really in use before it is stopped.
    ASSERT_TRUE(WaitForFrame(*view, &frame));

    view->StopGrab();
    view->CloseCamera();

    // The counts are taken after both StopGrab and CloseCamera, so a second release by the close
    // would show up as 2. A port of -1 means that none is held.
    EXPECT_EQ(view->playPort, -1);
    EXPECT_EQ(CameraSimulation::CallCount("PlayM4_FreePort"), 1);
    EXPECT_EQ(CameraSimulation::CallCount("PlayM4_Stop"), 1);
    EXPECT_EQ(CameraSimulation::CallCount("NET_DVR_Logout"), 1);
    EXPECT_FALSE(host.cameraOpened[0]);
}

TEST_F(CameraOpenTest, DemoViewOpensAt1920By1080AndGrabs)
{
    // No device is simulated here; the demo view opens without one.
    CammerWidgetBase* view = OpenView(CamNone);

    EXPECT_TRUE(host.cameraOpened[0]);
    EXPECT_EQ(view->imageWidth, 1920);
    EXPECT_EQ(view->imageHeight, 1080);
    EXPECT_TRUE(view->StartGrab());
    EXPECT_TRUE(view->grabThread->isRunning());
}

TEST_F(CameraOpenTest, ACameraThatIsNotThereStaysClosedAndItsOperationsDoNothing)
{
    // The enumerations below run with no device added, so every one of these types fails to open.
    for (int type : {CamMindVision, CamHikrobot, CamNetDvr, CamCapture}) {
        SCOPED_TRACE(type);
        TearDown();
        SetUp();
        EnumerateMind();
        EnumerateMvs();
        NET_DVR_Init();

        CammerWidgetBase* view = OpenView(type, 0, "192.168.1.64");
        // The failed open itself logs calls. Clearing them here means that the empty log below
        // proves that start, stop and close reach no SDK function on a closed view.
        CameraSimulation::ClearCallLog();

        EXPECT_FALSE(host.cameraOpened[0]);
        EXPECT_EQ(view->grabThread, nullptr);
        EXPECT_FALSE(view->StartGrab());
        view->StopGrab();
        view->CloseCamera();
        EXPECT_TRUE(CameraSimulation::CallLog().empty());
        EXPECT_EQ(gCaptureDevicesInUse, 0);
    }
}

// There is no fixture here, so the test depends on earlier tests leaving no simulated devices
// behind.
TEST(CameraSdkTest, NothingIsFoundWhereNoCameraIsSimulated)
{
    MindDeviceRecord records[12];
    // The count is the array's capacity on input and the number of devices found on output.
    int count = 12;
    EXPECT_EQ(CameraEnumerateDevice(records, &count), kMindStatusOk);
    EXPECT_EQ(count, 0);

    MvsDeviceList list{};
    EXPECT_EQ(MV_CC_EnumDevices(kMvsLayerGige | kMvsLayerUsb, &list), kMvsOk);
    EXPECT_EQ(list.deviceCount, 0u);

    NET_DVR_Init();
    NetLoginInfo login{};
    std::strcpy(login.deviceAddress, "192.168.1.64");
    login.port = 8000;
    NetDeviceInfo device{};
    EXPECT_LT(NET_DVR_Login_V40(&login, &device), 0);
    NET_DVR_Cleanup();
}

using CameraSimulationTest = CameraTest;

TEST_F(CameraSimulationTest, VanishedDevicesAreNotFoundAndStoppedOnesDeliverNothing)
{
    CameraSimulation::MindDevice mind;
    mind.frames.intervalMs = 1;
    const int mindId = CameraSimulation::AddMindDevice(mind);
    CameraSimulation::MvsDevice mvs;
    mvs.manufacturer = "GEV";
    const int mvsId = CameraSimulation::AddMvsDevice(mvs);
    EnumerateMind();
    int handle = 0;
    ASSERT_EQ(CameraInit(&gMvDevices[0], -1, -1, &handle), kMindStatusOk);
    ASSERT_EQ(CameraPlay(handle), kMindStatusOk);
    MindFrameHead head{};
    unsigned char* raw = nullptr;
    // One frame must arrive first; otherwise the timeout below could come from a camera that never
    // delivered at all.
    ASSERT_EQ(CameraGetImageBuffer(handle, &head, &raw, 1000), kMindStatusOk);
    CameraReleaseImageBuffer(handle, raw);

    CameraSimulation::SetFramesStopped(mindId, true);
    // The whole wait has to run out before the timeout is returned, so it is kept short.
    EXPECT_EQ(CameraGetImageBuffer(handle, &head, &raw, 50), kMindStatusTimeout);

    // The handle stays open while the devices vanish; only enumeration is checked, and it must
    // find neither of them.
    CameraSimulation::SetVanished(mindId, true);
    CameraSimulation::SetVanished(mvsId, true);
    MindDeviceRecord records[12];
    int count = 12;
    CameraEnumerateDevice(records, &count);
    EXPECT_EQ(count, 0);
    MvsDeviceList list{};
    MV_CC_EnumDevices(kMvsLayerGige | kMvsLayerUsb, &list);
    EXPECT_EQ(list.deviceCount, 0u);
}

TEST_F(CameraSimulationTest, SimulatedCamerasShowImageFilesAndVideosInTurn)
{
    const std::string dark = workDir.filePath(QStringLiteral("dark.png")).toStdString();
    const std::string light = workDir.filePath(QStringLiteral("light.png")).toStdString();
    cv::imwrite(dark, Solid(64, 48, cv::Scalar(20, 20, 20)));
    cv::imwrite(light, Solid(64, 48, cv::Scalar(220, 220, 220)));
    const std::string clip = workDir.filePath(QStringLiteral("clip.avi")).toStdString();
    {
        // The writer sits in its own block because its destructor completes the file, which has to
        // happen before the clip is read.
        cv::VideoWriter writer(clip, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        writer.write(Solid(64, 48, cv::Scalar(200, 200, 200)));
    }
    CameraSimulation::MindDevice fromFiles;
    fromFiles.monoSensor = true;
    fromFiles.maxWidth = 64;
    fromFiles.maxHeight = 48;
    fromFiles.frames.imageFiles = {dark, light};
    fromFiles.frames.intervalMs = 1;
    // The copy keeps the size, sensor and interval; the image list is emptied so that the video is
    // the only source.
    CameraSimulation::MindDevice fromVideo = fromFiles;
    fromVideo.frames.imageFiles.clear();
    fromVideo.frames.videoFile = clip;
    // The order of adding gives the index used below: 0 shows the files and 1 the video.
    CameraSimulation::AddMindDevice(fromFiles);
    CameraSimulation::AddMindDevice(fromVideo);
    EnumerateMind();

    // Returns the first pixel of each frame, which stands for the whole picture because the
    // pictures are solid. When a frame does not arrive the loop ends early, so the caller gets a
    // shorter list and its size check fails instead of the test hanging.
    const auto firstPixels = [](int index, int frames) {
        std::vector<int> values;
        int handle = 0;
        CameraInit(&gMvDevices[index], -1, -1, &handle);
        CameraSetIspOutFormat(handle, kMindIspMono8);
        CameraPlay(handle);
        // One byte a pixel is enough only because Mono8 was set above; RGB24 output would overrun
        // this buffer.
        std::vector<unsigned char> out(64 * 48);
        for (int i = 0; i < frames; ++i) {
            MindFrameHead head{};
            unsigned char* raw = nullptr;
            if (CameraGetImageBuffer(handle, &head, &raw, 1000) != kMindStatusOk)
                break;
            CameraImageProcess(handle, raw, out.data(), &head);
            CameraReleaseImageBuffer(handle, raw);
            values.push_back(out[0]);
        }
        CameraUnInit(handle);
        return values;
    };
    // The third value is the first picture again, so the list starts over at its end.
    EXPECT_EQ(firstPixels(0, 3), (std::vector<int>{20, 220, 20}));
    // The clip has a single frame, so the second one can come only from starting the video again.
    const std::vector<int> video = firstPixels(1, 2);
    // Without this check an empty list would pass the loop below unnoticed.
    ASSERT_EQ(video.size(), 2u);
    // Motion JPEG is lossy, so the gray value may differ a little from the 200 written.
    for (int value : video)
        EXPECT_NEAR(value, 200, 4);
}

class CameraCaptureTest : public CameraTest {
protected:
    // An image sequence of solid pictures in the working folder.
    std::string WriteImages(const cv::Scalar& bgr, int width = 160, int height = 120)
    {
        // The number is padded to three digits, giving img_000.png to img_002.png, which has to
        // agree with the %03d pattern returned below.
        for (int i = 0; i < 3; ++i)
            cv::imwrite(workDir.filePath(QStringLiteral("img_%1.png").arg(i, 3, 10, QLatin1Char('0'))).toStdString(),
                        Solid(width, height, bgr));
        // OpenCV opens such a printf-style pattern as an image sequence, so the pictures can stand
        // in for a capture device.
        return workDir.filePath(QStringLiteral("img_%03d.png")).toStdString();
    }
};

TEST_F(CameraCaptureTest, CaptureDeviceOpensAVideoAtItsReportedSizeAndDeliversFrames)
{
    const std::string path = workDir.filePath(QStringLiteral("clip.avi")).toStdString();
    {
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(320, 240));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 20; ++i)
            writer.write(Solid(320, 240, cv::Scalar(i * 10, 100, 200)));
    }
    CameraSimulation::MapCaptureDevice(0, path);

    CammerWidgetBase* view = OpenView(CamCapture);

    ASSERT_TRUE(host.cameraOpened[0]);
    EXPECT_EQ(view->imageWidth, 320);
    EXPECT_EQ(view->imageHeight, 240);
    EXPECT_EQ(view->captureIndex, 0);
    // The value is a bit mask with one bit for each index, so device 0 alone gives 1.
    EXPECT_EQ(gCaptureDevicesInUse, 1);
    EXPECT_EQ(view->triggerFlag, 0);
    const Strings sets = Calls("SetCaptureProperty");
    // Guards the indexing below; further properties may follow the first four.
    ASSERT_GE(sets.size(), 4u);
    EXPECT_EQ(sets[0], "0 " + std::to_string(cv::CAP_PROP_AUTO_EXPOSURE) + " 1");
    // The open asks for 1920 x 1080 but takes the size that the source reports, here 320 x 240.
    // The leading 0 in each line is the device index.
    EXPECT_EQ(sets[1], "0 " + std::to_string(cv::CAP_PROP_FRAME_WIDTH) + " 1920");
    EXPECT_EQ(sets[2], "0 " + std::to_string(cv::CAP_PROP_FRAME_HEIGHT) + " 1080");
    EXPECT_EQ(sets[3], "0 " + std::to_string(cv::CAP_PROP_FOURCC) + " " +
                           std::to_string(cv::VideoWriter::fourcc('M', 'J', 'P', 'G')));

    ASSERT_TRUE(view->StartGrab());
    std::vector<unsigned char> frame;
    ASSERT_TRUE(WaitForFrame(*view, &frame));
    // One byte a pixel: 320 x 240 = 76,800.
    EXPECT_EQ(frame.size(), 320u * 240u);
}

TEST_F(CameraCaptureTest, TwoCaptureViewsTakeDifferentDevicesAndCloseReleasesTheIndex)
{
    const std::string images = WriteImages(cv::Scalar(40, 80, 120));
    CameraSimulation::MapCaptureDevice(0, images);
    // Index 1 stays unmapped. The second view must pass over 0, which is in use, and 1, which does
    // not open, and so end at 2.
    CameraSimulation::MapCaptureDevice(2, images);

    CammerWidgetBase* first = OpenView(CamCapture);
    CammerWidgetBase* second = OpenView(CamCapture);

    EXPECT_EQ(first->captureIndex, 0);
    EXPECT_EQ(second->captureIndex, 2);
    EXPECT_EQ(gCaptureDevicesInUse, 0b101);
    first->StopGrab();
    first->CloseCamera();
    // Closing clears only the first view's bit: 0b101 becomes 0b100, and the second view keeps
    // device 2.
    EXPECT_EQ(gCaptureDevicesInUse, 0b100);
}

TEST_F(CameraCaptureTest, CaptureOpenTriesEveryIndexUpTo31)
{
    CammerWidgetBase* view = OpenView(CamCapture);

    EXPECT_FALSE(host.cameraOpened[0]);
    EXPECT_EQ(gCaptureDevicesInUse, 0);
    EXPECT_EQ(view->captureIndex, -1);
    // With nothing mapped every open fails, so the search runs from 0 to 31, one attempt for each
    // bit of the mask, and leaves no bit set.
    EXPECT_EQ(Calls("OpenCaptureDevice").size(), 32u);
    EXPECT_EQ(Calls("OpenCaptureDevice").back(), "31");
}

TEST(CameraVideoIndexTest, FindsTheFirstUnusedIndexFromN)
{
    struct Case {
        unsigned inUse;
        int n;
        int expected;
    };
    // A set bit is a used index: with 0b100 in use a search from 2 gives 3. Starting at 32 or
    // having all bits set gives -1. The last case leaves only bit 31 free, the sign bit of the
    // int, and it must still be found.
    const Case cases[] = {
        {0, 0, 0}, {0b11, 0, 2}, {0b100, 2, 3}, {0, 31, 31}, {0, 32, -1}, {0xFFFFFFFFu, 0, -1}, {0x7FFFFFFFu, 5, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in use " << c.inUse << " from " << c.n);
        // The all-ones mask becomes -1 as an int, so the search has to cope with a negative mask.
        gCaptureDevicesInUse = static_cast<int>(c.inUse);
        EXPECT_EQ(NextFreeVideoIndex(c.n), c.expected);
    }
    // The mask is global, so it is cleared to keep the last case from blocking indexes in later
    // tests.
    gCaptureDevicesInUse = 0;
}

}  // namespace
