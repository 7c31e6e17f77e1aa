// Setting the simulated cameras up from the simulation file: what a valid
// file adds, what a malformed one is refused for, and the frames its
// sources deliver through the SDK calls.

#include "camerasimulation.h"
#include "capturedevice.h"
#include "hcnetsdk.h"
#include "mindvisionsdk.h"
#include "mvssdk.h"
#include "tempworkdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The count goes in as the capacity of 12 records and comes back as the number found. A failed
// call counts as no camera, so callers see an empty list in both cases.
std::vector<MindDeviceRecord> EnumerateMind()
{
    std::vector<MindDeviceRecord> records(12);
    int count = static_cast<int>(records.size());
    if (CameraEnumerateDevice(records.data(), &count) != kMindStatusOk)
        count = 0;
    records.resize(static_cast<size_t>(count));
    return records;
}

// A gray picture: `level` everywhere, with a white square at (x, y) when x >= 0.
cv::Mat Picture(int width, int height, int level, int x = -1, int y = -1)
{
    // The square is 8 x 8 pixels and must lie fully inside the picture, as OpenCV throws for a
    // rectangle beyond the edge. At (20, 10) it covers columns 20 to 27 and rows 10 to 17.
    cv::Mat picture(height, width, CV_8UC1, cv::Scalar(level));
    if (x >= 0)
        picture(cv::Rect(x, y, 8, 8)).setTo(255);
    return picture;
}

// Writes a JSON file and its pictures into a temporary folder, loads it into the simulation and
// then uses the SDK functions as a program would. Load puts the file on disk and hands its path to
// the simulation; EnumerateMind, Open and Grab then carry a MindVision camera from discovery to a
// gray frame, which Same compares with the expected picture. Pictures and videos have to be
// written before Load, because a file that names a missing one is refused. The simulation is
// global state, so it is reset after each test.
class SimulationFileTest : public ::testing::Test {
protected:
    // Without this the devices of one test would still be enumerated in the next one, since they
    // outlive the fixture object.
    void TearDown() override { CameraSimulation::Reset(); }

    std::string Path(const QString& relative) const { return work.filePath(relative).toStdString(); }

    // A successful load replaces the devices of an earlier one, which lets a test load several
    // files in a row. The name can be changed to place the file in a subfolder.
    bool Load(const QByteArray& json, const QString& relative = QString::fromLatin1(CameraSimulation::kSimulationFileName))
    {
        work.write(relative, json);
        return CameraSimulation::LoadFromFile(Path(relative));
    }

    void WriteImage(const QString& relative, const cv::Mat& picture) const
    {
        // OpenCV does not create missing folders when it writes a picture, so the parent folder is
        // made first.
        QDir().mkpath(QFileInfo(work.filePath(relative)).path());
        ASSERT_TRUE(cv::imwrite(Path(relative), picture));
    }

    // Replaces the file at once, as a test of the running program would.
    void ReplaceImage(const QString& relative, const cv::Mat& picture) const
    {
        // The picture is completed under a second name and then renamed, so a camera reading at
        // that moment finds either the old or the new picture and not a half-written one. The
        // second name must still end in .png, because OpenCV chooses the format by the extension.
        const QString finished = relative + QStringLiteral(".new.png");
        WriteImage(finished, picture);
        ASSERT_EQ(std::rename(Path(finished).c_str(), Path(relative).c_str()), 0);
    }

    // Opens the enumerated MindVision camera for gray frames.
    int Open(const MindDeviceRecord& record)
    {
        int handle = 0;
        EXPECT_EQ(CameraInit(&record, -1, -1, &handle), kMindStatusOk);
        // Mono output gives one byte per pixel, which is the size of the buffer Grab provides. The
        // format has to be set before a frame is processed.
        CameraSetIspOutFormat(handle, kMindIspMono8);
        CameraPlay(handle);
        return handle;
    }

    // The camera's next frame as 8-bit gray; empty when none came.
    static cv::Mat Grab(int handle)
    {
        MindFrameHead head{};
        unsigned char* raw = nullptr;
        // Waits up to 5000 ms, so a slow machine does not fail the test; a frame that is already
        // due returns sooner.
        if (CameraGetImageBuffer(handle, &head, &raw, 5000) != kMindStatusOk)
            return {};
        // The buffer takes its size from the frame head, not from the configured camera, so the
        // size checks in the tests see what was really delivered.
        cv::Mat gray(head.height, head.width, CV_8UC1);
        const int processed = CameraImageProcess(handle, raw, gray.data, &head);
        // The raw buffer is given back before the processing result is looked at, so it is also
        // released when processing failed.
        CameraReleaseImageBuffer(handle, raw);
        return processed == kMindStatusOk ? gray : cv::Mat();
    }

    static bool Same(const cv::Mat& a, const cv::Mat& b)
    {
        // The order of the checks matters. An empty picture means that Grab failed and must not
        // pass as equal, and OpenCV throws when pictures of different size or type are compared,
        // so the pixels come last. Counting the differences works on one channel only, so this is
        // for gray pictures.
        return !a.empty() && a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
    }

    TempWorkDir work;
};

// One file sets up three families and a local address, and each is then read back through its own
// SDK. This shows that the keys reach the fields a program sees, and that a key left out takes its
// default.
TEST_F(SimulationFileTest, AValidFileAddsEveryFamilyAsListed)
{
    WriteImage(QStringLiteral("sim/cam.png"), Picture(64, 48, 90));
    ASSERT_TRUE(Load(R"({
        "mindvision": [
            {"serial": "MV-0001", "productName": "SIM-MONO", "monoSensor": true, "maxWidth": 640, "maxHeight": 480,
             "frames": {"images": ["sim/cam.png"], "intervalMs": 40}},
            {"serial": "MV-0002", "monoSensor": true, "maxWidth": 640, "maxHeight": 480,
             "sharpnessMax": 50, "initError": -5}
        ],
        "mvs": [
            {"manufacturer": "GEV", "serial": "MVS-0001", "ip": "192.168.3.10", "mask": "255.255.255.0",
             "hostIp": "192.168.3.2", "width": 800, "height": 600}
        ],
        "network": [
            {"address": "192.168.5.64", "serial": "NET-0001", "password": "secret"}
        ],
        "localAddresses": ["192.168.5.2"]
    })"));
    EXPECT_TRUE(CameraSimulation::Active());

    const std::vector<MindDeviceRecord> mind = EnumerateMind();
    ASSERT_EQ(mind.size(), 2u);
    EXPECT_STREQ(mind[0].serial, "MV-0001");
    EXPECT_STREQ(mind[0].productName, "SIM-MONO");
    EXPECT_STREQ(mind[1].serial, "MV-0002");
    EXPECT_STREQ(mind[1].productName, "SIM-MIND");  // left out: the default

    int handle = Open(mind[0]);
    MindCapability capability{};
    ASSERT_EQ(CameraGetCapability(handle, &capability), kMindStatusOk);
    EXPECT_EQ(capability.monoSensor, 1);
    EXPECT_EQ(capability.maxWidth, 640);
    EXPECT_EQ(capability.maxHeight, 480);
    const cv::Mat frame = Grab(handle);
    // The picture on disk is only 64 x 48, so this size shows that the frame follows the camera's
    // configured size and not the file.
    EXPECT_EQ(frame.size(), cv::Size(640, 480));
    CameraUnInit(handle);
    // The second camera's fault: it does not open.
    handle = 0;
    // A camera with an initialisation error is still enumerated, and the error from the file comes
    // back unchanged when it is opened.
    EXPECT_EQ(CameraInit(&mind[1], -1, -1, &handle), -5);

    MvsDeviceList mvs{};
    ASSERT_EQ(MV_CC_EnumDevices(kMvsLayerGige | kMvsLayerUsb, &mvs), kMvsOk);
    ASSERT_EQ(mvs.deviceCount, 1u);
    // The serial field is a byte array, so exactly the 8 expected characters are compared, without
    // relying on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mvs.devices[0]->serialNumber), 8), "MVS-0001");
    EXPECT_STREQ(mvs.devices[0]->manufacturerName, "GEV");
    EXPECT_EQ(mvs.devices[0]->currentIp, 0xC0A8030Au);
    EXPECT_EQ(mvs.devices[0]->currentSubnetMask, 0xFFFFFF00u);
    EXPECT_EQ(mvs.devices[0]->hostIp, 0xC0A80302u);

    ASSERT_TRUE(NET_DVR_Init());
    // A row of 16 characters holds the longest dotted address, 15 characters, and its terminating
    // zero.
    char table[16][16] = {};
    unsigned found = 0;
    bool bind = false;
    ASSERT_TRUE(NET_DVR_GetLocalIP(table, &found, &bind));
    ASSERT_EQ(found, 1u);
    EXPECT_STREQ(table[0], "192.168.5.2");
    // The address and password must match the file. Port and user name are not given there, so the
    // login relies on the simulated device accepting these values by default.
    NetLoginInfo login{};
    std::strcpy(login.deviceAddress, "192.168.5.64");
    login.port = 8000;
    std::strcpy(login.userName, "admin");
    std::strcpy(login.password, "secret");
    NetDeviceInfo device{};
    const int user = NET_DVR_Login_V40(&login, &device);
    ASSERT_GE(user, 0) << NET_DVR_GetLastError();
    EXPECT_STREQ(reinterpret_cast<const char*>(device.serialNumber), "NET-0001");
    NET_DVR_Logout(user);
    NET_DVR_Cleanup();
}

// The two faults act at different points. A vanished camera is missing from the enumeration, so
// three listed devices give two records. A stopped one is enumerated and opens normally, but no
// frame arrives. The third camera has no fault and shows that frames do arrive in the same setup.
TEST_F(SimulationFileTest, FaultKeysApplyOnceTheDeviceIsAdded)
{
    ASSERT_TRUE(Load(R"({"mindvision": [
        {"serial": "GONE", "vanished": true},
        {"serial": "STILL", "framesStopped": true},
        {"serial": "LIVE", "frames": {"intervalMs": 1}}
    ]})"));
    const std::vector<MindDeviceRecord> mind = EnumerateMind();
    ASSERT_EQ(mind.size(), 2u);
    EXPECT_STREQ(mind[0].serial, "STILL");
    EXPECT_STREQ(mind[1].serial, "LIVE");
    const int live = Open(mind[1]);
    EXPECT_FALSE(Grab(live).empty());
    const int stopped = Open(mind[0]);
    MindFrameHead head{};
    unsigned char* raw = nullptr;
    // The wait is only 50 ms because the timeout is the expected result here.
    EXPECT_EQ(CameraGetImageBuffer(stopped, &head, &raw, 50), kMindStatusTimeout);
}

// The text names the fault and appears in the failure message; the JSON is the complete file
// content.
struct MalformedCase {
    const char* what;
    const char* json;
};

// The cases are meant to be refused for the one fault they name, so the rest of the content is
// kept valid. For this reason cam.png really exists: in the missing image case only none.png can
// be the cause. Where a valid device comes before the faulty one, as with the missing serial, the
// check also shows that a refused file adds nothing, not even the part already read.
TEST_F(SimulationFileTest, AMalformedFileIsRefusedAndLeavesTheSimulationOffWithoutDevices)
{
    WriteImage(QStringLiteral("cam.png"), Picture(16, 16, 10));
    const MalformedCase cases[] = {
        {"not JSON", R"({"mindvision": [)"},
        {"an array, not an object", R"([{"serial": "A"}])"},
        {"unknown top-level key", R"({"mindvison": []})"},
        {"family not an array", R"({"mindvision": {"serial": "A"}})"},
        {"device not an object", R"({"mindvision": ["A"]})"},
        {"serial missing", R"({"mindvision": [{"serial": "A"}, {"monoSensor": true}]})"},
        {"serial not a string", R"({"mindvision": [{"serial": 17}]})"},
        {"unknown device key", R"({"mindvision": [{"serial": "A", "maxwidth": 640}]})"},
        {"size not a whole number", R"({"mindvision": [{"serial": "A", "maxWidth": 640.5}]})"},
        {"size out of range", R"({"mindvision": [{"serial": "A", "maxWidth": 1e12}]})"},
        {"flag not a boolean", R"({"mindvision": [{"serial": "A", "monoSensor": 1}]})"},
        {"command replies not an object", R"({"mindvision": [{"serial": "A", "commandReplies": ["x"]}]})"},
        {"frames not an object", R"({"mindvision": [{"serial": "A", "frames": "cam.png"}]})"},
        {"unknown frames key", R"({"mindvision": [{"serial": "A", "frames": {"image": ["cam.png"]}}]})"},
        {"two frame sources", R"({"mindvision": [{"serial": "A", "frames": {"images": ["cam.png"], "pattern": "ramp"}}]})"},
        {"image file missing", R"({"mindvision": [{"serial": "A", "frames": {"images": ["cam.png", "none.png"]}}]})"},
        {"empty image list", R"({"mindvision": [{"serial": "A", "frames": {"images": []}}]})"},
        {"video file missing", R"({"mindvision": [{"serial": "A", "frames": {"video": "none.avi"}}]})"},
        {"unknown pattern", R"({"mindvision": [{"serial": "A", "frames": {"pattern": "stripes"}}]})"},
        {"level out of range", R"({"mindvision": [{"serial": "A", "frames": {"pattern": "solid", "level": 256}}]})"},
        {"level without the solid pattern", R"({"mindvision": [{"serial": "A", "frames": {"level": 20}}]})"},
        {"interval of zero", R"({"mindvision": [{"serial": "A", "frames": {"intervalMs": 0}}]})"},
        {"MVS serial missing", R"({"mvs": [{"manufacturer": "GEV"}]})"},
        {"MVS serial too long", R"({"mvs": [{"serial": "ABCDEFGHIJKLMNOPQ"}]})"},
        {"MVS address not dotted", R"({"mvs": [{"serial": "B", "ip": "192.168.1"}]})"},
        {"MVS address octet too big", R"({"mvs": [{"serial": "B", "ip": "192.168.1.300"}]})"},
        {"network address missing", R"({"network": [{"serial": "C"}]})"},
        {"rule temperatures not three", R"({"network": [{"address": "a", "serial": "C", "ruleTemperatures": {"1": [1, 2]}}]})"},
        {"rule id not a number", R"({"network": [{"address": "a", "serial": "C", "ruleTemperatures": {"x": [1, 2, 3]}}]})"},
        {"resolution code out of range", R"({"network": [{"address": "a", "serial": "C", "resolutionCode": 300}]})"},
        {"local addresses not strings", R"({"localAddresses": [192]})"},
        {"capture index not a number", R"({"captureDevices": {"first": "clip.avi"}})"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A simulation set up before must not survive a refused file.
        CameraSimulation::Reset();
        // This device gives the last check its meaning: the list can only be empty if the refusal
        // also removed what was there before.
        CameraSimulation::MindDevice earlier;
        earlier.serial = "EARLIER";
        CameraSimulation::AddMindDevice(earlier);

        EXPECT_FALSE(Load(c.json));
        EXPECT_FALSE(CameraSimulation::Active());
        EXPECT_TRUE(EnumerateMind().empty());
    }
}

// The path goes straight to the simulation, because the Load helper would create the file first.
TEST_F(SimulationFileTest, AFileThatCannotBeReadIsRefused)
{
    CameraSimulation::Reset();
    EXPECT_FALSE(CameraSimulation::LoadFromFile(Path(QStringLiteral("no-such-file.json"))));
    EXPECT_FALSE(CameraSimulation::Active());
}

// Being active is separate from having cameras: an empty object is a valid file, so the simulation
// takes over and reports that nothing is connected.
TEST_F(SimulationFileTest, AnEmptyObjectTurnsTheSimulationOnWithNoCamera)
{
    ASSERT_TRUE(Load("{}"));
    EXPECT_TRUE(CameraSimulation::Active());
    EXPECT_TRUE(EnumerateMind().empty());
}

// The middle field is only the inner frames object; the test wraps it into a complete file. The
// expected picture must have the camera's size, not that of the source.
struct SourceCase {
    const char* what;
    const char* frames;  // the frames object of a 64 x 48 mono camera
    cv::Mat expected;
};

// Sources without loss are compared pixel by pixel. The small picture has one level throughout, so
// enlarging it to 64 x 48 cannot change its values, whatever interpolation is used.
TEST_F(SimulationFileTest, FrameSourcesDeliverTheirPictures)
{
    WriteImage(QStringLiteral("sim/plain.png"), Picture(64, 48, 70));
    WriteImage(QStringLiteral("sim/marked.png"), Picture(64, 48, 70, 20, 10));
    WriteImage(QStringLiteral("sim/small.png"), Picture(32, 24, 150));
    const std::string clip = Path(QStringLiteral("sim/clip.avi"));
    {
        // The block ends the writer's life before the clip is used, as its destructor completes
        // the file. The writer expects colour frames by default, so the gray picture is converted
        // to three channels first.
        cv::VideoWriter writer(clip, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        cv::Mat frame;
        cv::cvtColor(Picture(64, 48, 200), frame, cv::COLOR_GRAY2BGR);
        writer.write(frame);
    }
    cv::Mat ramp(48, 64, CV_8UC1);
    // The ramp runs from 0 in the first column to 255 in the last, rounded down: column 1 is 255 /
    // 63 = 4 and column 32 is 8160 / 63 = 129. The comparison is exact, so the simulation has to
    // round the same way.
    for (int x = 0; x < 64; ++x)
        ramp.col(x).setTo(x * 255 / 63);

    const SourceCase cases[] = {
        {"an image file", R"({"images": ["sim/marked.png"]})", Picture(64, 48, 70, 20, 10)},
        {"an image file is scaled to the camera's size", R"({"images": ["sim/small.png"]})", Picture(64, 48, 150)},
        {"a solid pattern", R"({"pattern": "solid", "level": 33})", Picture(64, 48, 33)},
        {"the ramp pattern", R"({"pattern": "ramp"})", ramp},
        {"no source shows the ramp", R"({"intervalMs": 1})", ramp},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray json = QByteArray(R"({"mindvision": [{"serial": "A", "monoSensor": true, )"
                                           R"("maxWidth": 64, "maxHeight": 48, "frames": )") +
                                c.frames + "}]}";
        // Each round loads its own file over the previous one, and the count of one camera below
        // confirms that devices do not pile up.
        ASSERT_TRUE(Load(json));
        const std::vector<MindDeviceRecord> mind = EnumerateMind();
        ASSERT_EQ(mind.size(), 1u);
        const cv::Mat frame = Grab(Open(mind[0]));
        EXPECT_TRUE(Same(frame, c.expected));
    }

    // A lossy video: its picture within a few levels.
    ASSERT_TRUE(Load(R"({"mindvision": [{"serial": "V", "monoSensor": true, "maxWidth": 64, "maxHeight": 48,
                         "frames": {"video": "sim/clip.avi"}}]})"));
    const cv::Mat frame = Grab(Open(EnumerateMind().at(0)));
    ASSERT_FALSE(frame.empty());
    // Compression may shift the levels a little. With both the lowest and the highest pixel within
    // 6 of 200, all the pixels between them are too.
    double lowest = 0, highest = 0;
    cv::minMaxLoc(frame, &lowest, &highest);
    EXPECT_NEAR(lowest, 200, 6);
    EXPECT_NEAR(highest, 200, 6);
}

// Two cameras show the two rules separately. The first has two files and must begin again with the
// first one after the last. The second has a single file that is replaced between frames, which
// only shows if the file is read anew each time.
TEST_F(SimulationFileTest, ImageFilesAreShownInTurnAndReadAgainForEveryFrame)
{
    const cv::Mat plain = Picture(64, 48, 70);
    const cv::Mat marked = Picture(64, 48, 70, 20, 10);
    WriteImage(QStringLiteral("sim/a.png"), plain);
    WriteImage(QStringLiteral("sim/b.png"), Picture(64, 48, 180));
    WriteImage(QStringLiteral("sim/mould.png"), plain);
    ASSERT_TRUE(Load(R"({"mindvision": [
        {"serial": "TURN", "monoSensor": true, "maxWidth": 64, "maxHeight": 48,
         "frames": {"images": ["sim/a.png", "sim/b.png"], "intervalMs": 1}},
        {"serial": "MOULD", "monoSensor": true, "maxWidth": 64, "maxHeight": 48,
         "frames": {"images": ["sim/mould.png"], "intervalMs": 1}}
    ]})"));
    const std::vector<MindDeviceRecord> mind = EnumerateMind();
    ASSERT_EQ(mind.size(), 2u);

    const int turn = Open(mind[0]);
    EXPECT_TRUE(Same(Grab(turn), plain));
    EXPECT_TRUE(Same(Grab(turn), Picture(64, 48, 180)));
    // The third frame wraps round to the first picture.
    EXPECT_TRUE(Same(Grab(turn), plain));

    // Something lies in the mould, then it is gone again.
    const int mould = Open(mind[1]);
    EXPECT_TRUE(Same(Grab(mould), plain));
    ReplaceImage(QStringLiteral("sim/mould.png"), marked);
    // The very next frame must show the new picture, so no frame made before the replacement may
    // be kept in store. The second grab checks that the picture stays while the file does not
    // change.
    EXPECT_TRUE(Same(Grab(mould), marked));
    EXPECT_TRUE(Same(Grab(mould), marked));
    ReplaceImage(QStringLiteral("sim/mould.png"), plain);
    EXPECT_TRUE(Same(Grab(mould), plain));
}

// Two pictures share the name cam.png but differ in level: 40 beside the simulation file and 220
// one folder up. The level of the frame therefore tells which folder the path was resolved
// against.
TEST_F(SimulationFileTest, RelativePathsAreTakenFromTheFilesFolder)
{
    WriteImage(QStringLiteral("setup/cam.png"), Picture(64, 48, 40));
    WriteImage(QStringLiteral("cam.png"), Picture(64, 48, 220));  // where the working folder would point
    WriteImage(QStringLiteral("setup/clips/img_000.png"), Picture(32, 24, 120));
    // The capture path is relative as well and holds a number pattern, which OpenCV reads as a
    // numbered picture sequence; img_000.png is its first picture.
    ASSERT_TRUE(Load(R"({"mindvision": [{"serial": "A", "monoSensor": true, "maxWidth": 64, "maxHeight": 48,
                         "frames": {"images": ["cam.png"]}}],
                         "captureDevices": {"0": "clips/img_%03d.png"}})",
                     QStringLiteral("setup/simulation.json")));
    EXPECT_TRUE(Same(Grab(Open(EnumerateMind().at(0))), Picture(64, 48, 40)));

    cv::VideoCapture capture;
    ASSERT_TRUE(OpenCaptureDevice(capture, 0));
    cv::Mat picture;
    ASSERT_TRUE(capture.read(picture));
    // The capture device delivers the picture in its own size, without the scaling seen on the
    // MindVision camera. OpenCV returns colour frames, so gray 120 appears as three equal
    // channels.
    EXPECT_EQ(picture.size(), cv::Size(32, 24));
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), cv::Vec3b(120, 120, 120));
}

}  // namespace
