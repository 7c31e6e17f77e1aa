// The grab thread, the SDK callbacks and the frame hand-over.

#include "camerafixture.h"

#include "accesssettings.h"
#include "camerathread.h"
#include "frameconvert.h"
#include "globals.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A YV12 picture of one colour: Y, then the Cr (V) plane, then Cb (U).
Bytes Yv12(int width, int height, int y, int cr, int cb)
{
    // The layout relies on even sizes, because each quarter-size chroma plane holds one sample per
    // 2 x 2 block. A 4 x 4 picture takes 24 bytes: Y at 0 to 15, Cr at 16 to 19, Cb at 20 to 23.
    const int pixels = width * height;
    Bytes picture(pixels + 2 * (pixels / 4));
    std::fill(picture.begin(), picture.begin() + pixels, static_cast<unsigned char>(y));
    std::fill(picture.begin() + pixels, picture.begin() + pixels + pixels / 4, static_cast<unsigned char>(cr));
    std::fill(picture.begin() + pixels + pixels / 4, picture.end(), static_cast<unsigned char>(cb));
    return picture;
}

// One input colour with the bytes expected from both converters. The gray value is not simply Y:
// it agrees with the truncated weighted sum of the clamped colour channels. For the red chroma
// row, 0.299 * 198 + 0.587 * 49 + 0.114 * 100 is 99.4, hence 99.
struct Yv12Case {
    const char* what;
    int y, cr, cb;
    int gray;
    int blue, green, red;
};

TEST(CameraYv12Test, PicturesConvertByBt601WithTruncationAndClamping)
{
    const Yv12Case cases[] = {
        {"mid gray falls just below 128 in gray", 128, 128, 128, 127, 128, 128, 128},
        {"neutral 100", 100, 128, 128, 100, 100, 100, 100},
        {"neutral 1 gives gray 0", 1, 128, 128, 0, 1, 1, 1},
        {"red chroma", 100, 200, 128, 99, 100, 49, 198},
        {"blue above 255 is clamped", 128, 128, 255, 117, 255, 85, 128},
        {"blue below 0 is clamped", 10, 128, 0, 34, 0, 53, 10},
    };
    for (const Yv12Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes picture = Yv12(2, 2, c.y, c.cr, c.cb);
        // The 0xEE filling makes a byte that the converter skips show up, since no row expects
        // 238. This matters most for the fourth byte of each RGBA pixel, which must be written as
        // 0.
        Bytes gray(4, 0xEE), rgba(16, 0xEE);
        ASSERT_TRUE(YV12ToGray(picture.data(), gray.data(), 2, 2));
        ASSERT_TRUE(YV12ToRGBA(picture.data(), rgba.data(), 2, 2));
        // All four pixels share the single chroma sample of a 2 x 2 picture, so each must come out
        // the same.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(gray[i], c.gray);
            EXPECT_EQ((Bytes{rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4}),
                      (Bytes{static_cast<unsigned char>(c.blue), static_cast<unsigned char>(c.green),
                             static_cast<unsigned char>(c.red), 0}));
        }
    }
}

TEST(CameraYv12Test, EachTwoByTwoBlockTakesItsOwnChromaAndRowsStayInOrder)
{
    // 4 x 4 picture, Y 100; block (row 0, column 1) has a red chroma sample.
    Bytes picture = Yv12(4, 4, 100, 128, 128);
    // The Cr plane starts after the 16 Y bytes and is 2 x 2 itself, so offset 1 in it covers
    // picture rows 0 and 1, columns 2 and 3.
    picture[16 + 1] = 200;
    Bytes rgba(64);
    ASSERT_TRUE(YV12ToRGBA(picture.data(), rgba.data(), 4, 4));
    // Pixels are stored blue, green, red, 0, so red is at offset 2. Row 1, column 2 is pixel 6 and
    // its red byte is at 4 * 6 + 2 = 26.
    const auto red = [&](int row, int column) { return rgba[4 * (row * 4 + column) + 2]; };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(red(row, column), row < 2 && column >= 2 ? 198 : 100) << row << "," << column;
}

TEST(CameraYv12Test, UnusableSizesAndMissingBuffersWriteNothing)
{
    const Bytes picture = Yv12(4, 4, 100, 128, 128);
    // Sized for the larger RGBA result of a 4 x 4 picture and shared by the calls below, so that
    // the one comparison at the end shows whether any of them wrote to it.
    Bytes target(64, 0xEE);
    EXPECT_FALSE(YV12ToGray(picture.data(), target.data(), 1, 4));
    EXPECT_FALSE(YV12ToRGBA(picture.data(), target.data(), 1, 4));
    EXPECT_FALSE(YV12ToGray(picture.data(), target.data(), 4, 0));
    EXPECT_FALSE(YV12ToGray(nullptr, target.data(), 4, 4));
    EXPECT_FALSE(YV12ToRGBA(picture.data(), nullptr, 4, 4));
    EXPECT_EQ(target, Bytes(64, 0xEE));
}

class CameraFramesTest : public CameraTest {
protected:
    // Opens a camera of the family whose pictures come from `source`.
    CammerWidgetBase* OpenFamily(int family, bool colourSensor, const CameraSimulation::FrameSource& source,
                                 int* deviceId = nullptr)
    {
        int id = 0;
        // Each case registers its device first and only then enumerates or initialises the SDK, so
        // that the device is known when OpenView asks for index 0. This counts on a freshly reset
        // simulation, in which the added device is the first one.
        switch (family) {
        case CamMindVision: {
            CameraSimulation::MindDevice d;
            d.maxWidth = 64;
            d.maxHeight = 48;
            d.monoSensor = !colourSensor;
            d.frames = source;
            id = CameraSimulation::AddMindDevice(d);
            EnumerateMind();
            break;
        }
        case CamHikrobot: {
            CameraSimulation::MvsDevice d;
            d.manufacturer = "GEV";
            d.width = 64;
            d.height = 48;
            d.colourSensor = colourSensor;
            d.frames = source;
            id = CameraSimulation::AddMvsDevice(d);
            EnumerateMvs();
            break;
        }
        case CamNetDvr: {
            CameraSimulation::NetDevice d;
            // Must stay equal to the address handed to OpenView at the end.
            d.address = "192.168.1.64";
            d.password = AccessSettings::CameraPassword().toStdString();
            d.frames = source;
            id = CameraSimulation::AddNetDevice(d);
            NET_DVR_Init();
            break;
        }
        default: {
            // This family reads its pictures from disk: the same pattern names the files written
            // here, frame_000.png to frame_029.png, and is mapped as device 0. PNG is lossless, so
            // the colours can be compared exactly. The source's interval has no effect here, and
            // the reported id stays 0.
            const std::string path = workDir.filePath(QStringLiteral("frame_%03d.png")).toStdString();
            for (int i = 0; i < 30; ++i) {
                const cv::Mat picture = source.generator(i, 64, 48);
                cv::imwrite(cv::format(path.c_str(), i), picture);
            }
            CameraSimulation::MapCaptureDevice(0, path);
            break;
        }
        }
        if (deviceId)
            *deviceId = id;
        return OpenView(family, 0, "192.168.1.64");
    }
};

CameraSimulation::FrameSource SolidSource(const cv::Scalar& bgr, int intervalMs = 5)
{
    CameraSimulation::FrameSource source;
    // The colour is captured by value because the generator outlives this call. The sequence
    // number is ignored, so successive pictures are identical and a test can't tell them apart by
    // content.
    source.generator = [bgr](int, int width, int height) { return Solid(width, height, bgr); };
    source.intervalMs = intervalMs;
    return source;
}

// The length of `pixel` doubles as the expected bytes per pixel: one for gray, four for colour.
// `tolerance` is the largest difference allowed in any single byte.
struct HandOverCase {
    const char* what;
    int family;
    int colourMode;
    bool colourSensor;
    cv::Scalar source;
    Bytes pixel;
    int tolerance;
};

TEST_F(CameraFramesTest, EachFamilyHandsOverWholeFramesInTheDisplayFormat)
{
    // The gray capture row expects the weighted sum of its source colour: 0.114 * 40 + 0.587 * 80
    // + 0.299 * 120 is 87.4, so 87. In colour mode the capture row ends in 255 where the other
    // families end in 0.
    const HandOverCase cases[] = {
        {"MindVision mono sensor, gray mode", CamMindVision, 0, false, {77, 77, 77}, {77}, 0},
        {"MindVision colour sensor, colour mode", CamMindVision, 1, true, {10, 20, 30}, {10, 20, 30, 0}, 0},
        {"MindVision mono sensor, colour mode", CamMindVision, 1, false, {77, 77, 77}, {77, 77, 77, 0}, 0},
        {"Hikrobot mono sensor, gray mode", CamHikrobot, 0, false, {77, 77, 77}, {77}, 0},
        {"Hikrobot mono sensor, colour mode", CamHikrobot, 1, false, {77, 77, 77}, {77, 77, 77, 0}, 0},
        {"Hikrobot colour sensor, colour mode", CamHikrobot, 1, true, {10, 20, 30}, {10, 20, 30, 0}, 0},
        {"network camera, gray mode", CamNetDvr, 0, true, {128, 128, 128}, {128}, 4},
        {"network camera, colour mode", CamNetDvr, 1, true, {60, 120, 180}, {60, 120, 180, 0}, 12},
        {"capture device, gray mode", CamCapture, 0, true, {40, 80, 120}, {87}, 1},
        {"capture device, colour mode", CamCapture, 1, true, {40, 80, 120}, {40, 80, 120, 255}, 0},
    };
    for (const HandOverCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp and will run TearDown after the body, so tearing
        // down first keeps the pairs balanced. Each row then starts with its view in slot 0 again.
        TearDown();
        SetUp();
        // Set after SetUp, so that the fixture cannot overwrite it, and before the camera is
        // opened.
        gColorCamera = c.colourMode;
        CammerWidgetBase* view = OpenFamily(c.family, c.colourSensor, SolidSource(c.source));
        ASSERT_TRUE(host.cameraOpened[0]);
        ASSERT_TRUE(view->StartGrab());

        Bytes frame;
        ASSERT_TRUE(WaitForFrame(*view, &frame));

        ASSERT_EQ(frame.size(), c.pixel.size() * view->pixelCount);
        int worst = 0;
        // The remainder picks the expected channel for each byte. Keeping only the worst
        // difference gives one failure per row instead of thousands.
        for (size_t i = 0; i < frame.size(); ++i)
            worst = std::max(worst, std::abs(frame[i] - c.pixel[i % c.pixel.size()]));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST_F(CameraFramesTest, HikrobotFramesShorterThanTheOpenedSizeAreDropped)
{
    CameraSimulation::MvsDevice device;
    device.manufacturer = "GEV";
    device.width = 64;
    device.height = 48;
    // The camera is opened at 48 rows but delivers 40, which is 2560 pixels instead of 3072.
    device.deliveredHeight = 40;
    device.frames = SolidSource({77, 77, 77}, 2);
    const int id = CameraSimulation::AddMvsDevice(device);
    EnumerateMvs();
    CammerWidgetBase* view = OpenView(CamHikrobot);
    ASSERT_TRUE(view->StartGrab());

    // WaitForFrame is no use here, as no frame should become ready. The simulation's own delivery
    // count shows that frames did arrive; without it the final check would also pass for a silent
    // camera.
    QDeadlineTimer deadline(10000);
    while (CameraSimulation::FramesDelivered(id) < 5 && !deadline.hasExpired())
        QThread::msleep(5);

    ASSERT_GE(CameraSimulation::FramesDelivered(id), 5);
    Bytes frame;
    EXPECT_FALSE(TakeFrame(*view, &frame));
}

TEST_F(CameraFramesTest, CloseEndsTheSdkCallbackThreads)
{
    for (int family : {CamHikrobot, CamNetDvr}) {
        SCOPED_TRACE(family);
        TearDown();
        SetUp();
        CammerWidgetBase* view = OpenFamily(family, false, SolidSource({50, 50, 50}));
        ASSERT_TRUE(view->StartGrab());
        Bytes frame;
        ASSERT_TRUE(WaitForFrame(*view, &frame));
        // Proves that there are threads to end, so that the zero after closing means something.
        ASSERT_GT(CameraSimulation::LiveThreadCount(), 0);

        view->StopGrab();
        view->CloseCamera();

        EXPECT_EQ(CameraSimulation::LiveThreadCount(), 0);
        EXPECT_EQ(view->grabThread, nullptr);
        EXPECT_FALSE(host.cameraOpened[0]);
    }
}

TEST_F(CameraFramesTest, SecondStreamHeaderIsIgnoredWhileAPlayerPortIsHeld)
{
    CammerWidgetBase* view = OpenFamily(CamNetDvr, true, SolidSource({50, 50, 50}));
    ASSERT_TRUE(view->StartGrab());
    Bytes frame;
    ASSERT_TRUE(WaitForFrame(*view, &frame));
    const int port = view->playPort;

    unsigned char header[16] = {};
    // Called directly from the test thread, as if the SDK had sent another header in the middle of
    // the stream.
    RealDataCallback(view->realPlayHandle, kNetDataHeader, header, sizeof header, view);

    EXPECT_EQ(view->playPort, port);
    EXPECT_EQ(CameraSimulation::CallCount("PlayM4_GetPort"), 1);
    // Drops any frame that was already waiting, so the next one must have been handed over after
    // the second header.
    gFrameReady[0] = false;
    EXPECT_TRUE(WaitForFrame(*view, &frame));
}

TEST_F(CameraFramesTest, StopThenStartLeavesARunningGrabThread)
{
    CammerWidgetBase* view = OpenFamily(CamMindVision, false, SolidSource({90, 90, 90}));
    ASSERT_TRUE(view->StartGrab());
    Bytes frame;
    ASSERT_TRUE(WaitForFrame(*view, &frame));

    // The start comes while the stopped loop is still in its pass, as it
    // decides to end, or once it has ended (the last round): each time a
    // thread must be left that grabs.
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        view->StopGrab();
        // Rounds 0 to 6 sleep 0, 2, 4 and so on up to 12 ms, moving the restart through different
        // moments of the stopping loop. The last round waits until the thread has really ended.
        if (round == kRounds - 1)
            view->grabThread->wait();
        else
            QThread::usleep(round * 2000);
        ASSERT_TRUE(view->StartGrab());
        EXPECT_TRUE(view->grabThread->isRunning());
        {
            // A frame left from before the restart would satisfy the wait below even if the new
            // thread never grabbed.
            QMutexLocker lock(gCamMutex[0]);
            gFrameReady[0] = false;
        }
        ASSERT_TRUE(WaitForFrame(*view, &frame));
    }
}

// Frame `sequence` carries its number in its first four bytes and a
// pattern derived from it in all the others.
cv::Mat Stamped(int sequence, int width, int height)
{
    cv::Mat picture(height, width, CV_8UC1);
    const uint32_t stamp = static_cast<uint32_t>(sequence);
    std::memcpy(picture.data, &stamp, 4);
    // The value wraps at 256: byte 4 of frame 2 is 2 * 31 + 4 = 66. As 31 is odd, two frames fewer
    // than 256 numbers apart differ in every pattern byte, so a mixture of them is detected.
    for (size_t i = 4; i < picture.total(); ++i)
        picture.data[i] = static_cast<unsigned char>(stamp * 31 + i);
    return picture;
}

// The frame's number when the whole frame is that one frame, else -1.
int64_t WholeFrameNumber(const Bytes& frame)
{
    // The 64-bit result keeps -1 apart from every possible 32-bit stamp. The frame must hold at
    // least four bytes.
    uint32_t stamp = 0;
    std::memcpy(&stamp, frame.data(), 4);
    for (size_t i = 4; i < frame.size(); ++i)
        if (frame[i] != static_cast<unsigned char>(stamp * 31 + i))
            return -1;
    return stamp;
}

TEST_F(CameraFramesTest, ReaderOnlyEverTakesWholeFramesInTheOrderTheyWereMade)
{
    for (int family : {CamMindVision, CamHikrobot}) {
        SCOPED_TRACE(family);
        TearDown();
        SetUp();
        CameraSimulation::FrameSource source;
        source.generator = Stamped;
        // A new picture every millisecond makes writing and reading overlap often, which is when a
        // torn frame could appear.
        source.intervalMs = 1;
        CammerWidgetBase* view = OpenFamily(family, false, source);
        ASSERT_TRUE(view->StartGrab());

        int taken = 0;
        int64_t newest = -1;
        Bytes frame;
        QDeadlineTimer deadline(30000);
        while (taken < 200 && !deadline.hasExpired()) {
            if (!TakeFrame(*view, &frame)) {
                QThread::usleep(50);
                continue;
            }
            const int64_t number = WholeFrameNumber(frame);
            ASSERT_GE(number, 0) << "torn frame after frame " << newest;
            // Gaps are allowed, since a slow reader may miss frames, but a repeated or older
            // number fails.
            ASSERT_GT(number, newest);
            newest = number;
            ++taken;
        }
        EXPECT_EQ(taken, 200);
        view->StopGrab();
    }
}

// A network camera's decoded picture is handed over once: the grab thread
// passes every 10 ms, and a picture handed over again would count as a new
// frame, so that a stream that stops would go on looking alive.
TEST_F(CameraFramesTest, ANetworkCameraHandsOverEachDecodedPictureOnce)
{
    // With 3 s between pictures, the 400 ms window below spans about 40 grab passes while no new
    // picture is due.
    CammerWidgetBase* view = OpenFamily(CamNetDvr, false, SolidSource({90, 90, 90}, 3000));
    ASSERT_TRUE(view->StartGrab());
    Bytes frame;
    ASSERT_TRUE(WaitForFrame(*view, &frame));
    {
        // The flag is read under the slot's mutex, and must already be cleared once the picture
        // has been handed over.
        QMutexLocker lock(gCamMutex[0]);
        EXPECT_FALSE(view->sdkFrameReady);
    }

    int again = 0;
    QDeadlineTimer window(400);
    while (!window.hasExpired()) {
        again += TakeFrame(*view, &frame) ? 1 : 0;
        QThread::msleep(5);
    }
    EXPECT_EQ(again, 0) << "one picture of a 3 s stream handed over again";
    view->StopGrab();
}

}  // namespace
