/*
 * Builds camera views over picture files written beforehand and checks what their construction
 * loaded, allocated and wired together. A test sets the globals and writes its template or mask
 * files first, because AddView constructs the view and the view reads them then. Pictures filled
 * from Pattern let a byte comparison tell a loaded buffer from a zeroed or shifted one. Further
 * tests save masks and templates back to file and check that the detector works on the view's own
 * buffers.
 */
#include "viewfixture.h"

#include "detectalgorithm.h"
#include "globals.h"
#include "roistore.h"
#include "visionlib.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstring>

namespace {

// Gives values from 1 to 251, never 0, so a loaded picture cannot pass for a cleared buffer.
// Neighbours in a row differ, and so do the starts of successive rows, which exposes a row read
// from the wrong offset. For example (0, 0) gives 1, (35, 0) gives 246 and (36, 0) wraps to 2.
int Pattern(int x, int y)
{
    return (x * 7 + y * 13) % 251 + 1;
}

int Flat(int, int)
{
    return 77;
}

// Camera and step count from 0 and are raised by one in the folder name, while the slot is used as
// it is: (0, 1, 3) gives cammer12/template3.bmp.
QString TemplateFile(int camera, int step, int slot)
{
    return QStringLiteral("cammer%1%2/template%3.bmp").arg(camera + 1).arg(step + 1).arg(slot);
}

QString MaskFile(int camera, int step)
{
    return QStringLiteral("cammer%1%2/ignorepoint.bmp").arg(camera + 1).arg(step + 1);
}

bool WriteRgbBmp(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    // QImage::save does not create folders, so the path has to exist first.
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path, "BMP");
}

// The frame as an 8-bit picture compared with the pattern.
bool FrameIsPattern(const unsigned char* frame, int width, int height)
{
    // Frame rows follow each other without padding, so a pixel lies at y * width + x.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (frame[y * width + x] != Pattern(x, y))
                return false;
    return true;
}

bool FileIsPattern(const QString& path, int width, int height)
{
    const QImage image(path);
    if (image.width() != width || image.height() != height || image.depth() != 8)
        return false;
    // constScanLine finds the start of a row whatever its padding. For an 8-bit image it yields
    // the stored bytes, so the palette plays no part in the comparison.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.constScanLine(y)[x] != Pattern(x, y))
                return false;
    return true;
}

bool AllZero(const unsigned char* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        if (bytes[i])
            return false;
    return true;
}

using ViewConstruction = ViewTest;

TEST_F(ViewConstruction, TemplateSlotsTakeOnlyFilesOfTheFrameSizeAndDepth)
{
    gTemplateCount = 5;
    const int w = 64, h = 48;
    // Slot 0 missing too: the step then starts from the synthetic reference.
    const struct {
        int slot;
        const char* what;
        bool written;
        bool valid;
    } cases[] = {
        {1, "8-bit of the frame size", WriteGrayBmp(TemplateFile(0, 1, 1), w, h, Pattern), true},
        {2, "wrong size", WriteGrayBmp(TemplateFile(0, 1, 2), w + 1, h, Pattern), false},
        {3, "32-bit on a mono camera", WriteRgbBmp(TemplateFile(0, 1, 3), w, h), false},
        {4, "missing", true, false},
    };
    CammerWidget* view = AddView(w, h);
    for (const auto& c : cases) {
        ASSERT_TRUE(c.written) << c.what;
        EXPECT_EQ(view->templateValid[1][c.slot], c.valid ? 1 : 0) << c.what;
        if (c.valid)
            EXPECT_TRUE(FrameIsPattern(view->templateImages[1][c.slot], w, h)) << c.what;
        else
            EXPECT_TRUE(AllZero(view->templateImages[1][c.slot], view->frameBytes)) << c.what;
    }
    EXPECT_EQ(view->templateValid[1][0], 1);
    EXPECT_EQ(view->templateCount[1], 2);  // the synthetic reference and slot 1
}

// The rectangle runs from a quarter to three quarters of each side with both edges included: x
// from 16 to 48 and y from 12 to 36 in a 64 by 48 frame. The pixels just outside those edges must
// be 0.
TEST_F(ViewConstruction, MissingReferenceBecomesABrightCentreRectangle)
{
    const int w = 64, h = 48;
    CammerWidget* view = AddView(w, h);
    const unsigned char* reference = view->templateImages[0][0];
    EXPECT_EQ(view->templateCount[0], 1);
    EXPECT_EQ(view->templateValid[0][0], 1);
    const struct {
        int x, y, value;
    } pixels[] = {
        {16, 12, 255}, {48, 36, 255}, {32, 24, 255}, {15, 12, 0}, {16, 11, 0}, {49, 36, 0}, {48, 37, 0}, {0, 0, 0},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(reference[p.y * w + p.x], p.value) << p.x << "," << p.y;
}

TEST_F(ViewConstruction, ColourTemplatesNeedThirtyTwoBitFiles)
{
    gColorCamera = 1;
    const int w = 40, h = 30;
    ASSERT_TRUE(WriteRgbBmp(TemplateFile(0, 0, 1), w, h));
    ASSERT_TRUE(WriteGrayBmp(TemplateFile(0, 0, 2), w, h, Flat));
    CammerWidget* view = AddView(w, h);
    EXPECT_EQ(view->frameBytes, 4 * w * h);
    EXPECT_EQ(view->templateValid[0][1], 1);
    EXPECT_EQ(view->templateValid[0][2], 0);
    // The first pixel of the last row, at byte 4 * 47 * 0 + 4 * 29 * 40 = 4640 of 4800, shows that
    // the copy reached the end of the picture.
    const unsigned char* pixel = view->templateImages[0][1] + 4 * (h - 1) * w;
    EXPECT_EQ(pixel[0], 30);  // B, G, R
    EXPECT_EQ(pixel[1], 20);
    EXPECT_EQ(pixel[2], 10);
}

TEST_F(ViewConstruction, TemplatesAndIgnoreMasksExistForAllEightStepsWhateverTheStepCount)
{
    gDetectStepCount = 2;
    const int w = 32, h = 24;
    // Step indexes 6 and 7 lie beyond the configured count of two, and their folders are cammer17
    // and cammer18. Both files must be loaded all the same.
    ASSERT_TRUE(WriteGrayBmp(TemplateFile(0, 6, 1), w, h, Pattern));
    ASSERT_TRUE(WriteGrayBmp(MaskFile(0, 7), w, h, Pattern));
    CammerWidget* view = AddView(w, h);
    for (int s = 0; s < kDetectSteps; ++s) {
        ASSERT_EQ(int(view->templateImages[s].size()), gTemplateCount) << s;
        for (unsigned char* slot : view->templateImages[s])
            EXPECT_NE(slot, nullptr) << s;
        EXPECT_NE(view->ignoreMasks[s], nullptr) << s;
        EXPECT_EQ(view->templateValid[s][0], 1) << s;
    }
    EXPECT_EQ(view->templateValid[6][1], 1);
    EXPECT_TRUE(FrameIsPattern(view->ignoreMasks[7], w, h));
}

TEST_F(ViewConstruction, IgnoreMasksLoadOnlyFromEightBitFilesOfTheFrameSize)
{
    const int w = 64, h = 48;
    const struct {
        int step;
        const char* what;
        bool written;
        bool loaded;
    } cases[] = {
        {0, "8-bit of the frame size", WriteGrayBmp(MaskFile(0, 0), w, h, Pattern), true},
        {1, "wrong size", WriteGrayBmp(MaskFile(0, 1), w, h - 1, Pattern), false},
        {2, "32-bit", WriteRgbBmp(MaskFile(0, 2), w, h), false},
        {3, "missing", true, false},
    };
    CammerWidget* view = AddView(w, h);
    for (const auto& c : cases) {
        ASSERT_TRUE(c.written) << c.what;
        if (c.loaded)
            EXPECT_TRUE(FrameIsPattern(view->ignoreMasks[c.step], w, h)) << c.what;
        else
            EXPECT_TRUE(AllZero(view->ignoreMasks[c.step], view->pixelCount)) << c.what;
    }
}

// BMP rows are padded to four bytes: at width 642 each file row carries two
// bytes more than a frame row.
TEST_F(ViewConstruction, PicturesOfAWidthThatIsNoMultipleOfFourKeepTheirRows)
{
    const int w = 642, h = 20;
    ASSERT_TRUE(WriteGrayBmp(TemplateFile(0, 0, 1), w, h, Pattern));
    ASSERT_TRUE(WriteGrayBmp(MaskFile(0, 1), w, h, Pattern));
    CammerWidget* view = AddView(w, h);
    EXPECT_TRUE(FrameIsPattern(view->templateImages[0][1], w, h));
    EXPECT_TRUE(FrameIsPattern(view->ignoreMasks[1], w, h));

    // Written back: the mask file and a template captured from the grab.
    QFile::remove(MaskFile(0, 1));
    // The old file is removed first, so the comparison below can only succeed on a file that
    // SaveIgnoreMask has written.
    ASSERT_TRUE(view->SaveIgnoreMask(1));
    EXPECT_TRUE(FileIsPattern(MaskFile(0, 1), w, h));
    // The mask already holds the pattern in frame layout, so it serves as the grabbed picture.
    // SaveReTrainImage must then leave it in the reference file, in slot 0, in viewFrame and in
    // positionedBuffer.
    std::memcpy(view->grabBuffer, view->ignoreMasks[1], size_t(view->pixelCount));
    view->SaveReTrainImage(0);
    EXPECT_TRUE(FileIsPattern(TemplateFile(0, 0, 0), w, h));
    EXPECT_TRUE(FrameIsPattern(view->templateImages[0][0], w, h));
    EXPECT_TRUE(FrameIsPattern(view->viewFrame, w, h));
    EXPECT_TRUE(FrameIsPattern(view->positionedBuffer, w, h));
}

TEST_F(ViewConstruction, IgnoreMaskThatCannotBeWrittenIsReportedAsFailed)
{
    CammerWidget* view = AddView(32, 24);
    // A folder where the file should be.
    QDir().mkpath(MaskFile(0, 0));
    EXPECT_FALSE(view->SaveIgnoreMask(0));
    // Step indexes end at 7, so 8 must be refused as well.
    EXPECT_FALSE(view->SaveIgnoreMask(8));
}

TEST_F(ViewConstruction, TemplateFoldersFollowTheCameraIndexTheMainWindowPasses)
{
    const int w = 32, h = 24;
    ASSERT_TRUE(WriteGrayBmp(TemplateFile(2, 0, 1), w, h, Pattern));
    // Camera 1 failed to open: camera 2 sits in slot 1.
    AddView(w, h, 0);
    // This view takes slot 1 but has camera index 2, so its template lies in cammer31. A folder
    // name built from the slot would be cammer21, where no file exists, and the slot would stay
    // invalid.
    CammerWidget* view = AddView(w, h, 2);
    EXPECT_EQ(view->cameraIndex, 2);
    EXPECT_EQ(view->ViewSlot(), 1);
    EXPECT_EQ(view->templateValid[0][1], 1);
}

// Pointers are compared, not contents: the detector has to share the view's stores and buffers, so
// that a new grab or an edit reaches it without copying.
TEST_F(ViewConstruction, EngineWorksOnTheViewsOwnStoreAndBuffers)
{
    param.stepEnabled[0] = 1;  // trains at construction
    CammerWidget* view = AddView(64, 48);
    ASSERT_NE(view->detector, nullptr);
    const DetectView& seen = view->detector->view;
    EXPECT_EQ(view->detector->rois, view->activeRois);
    EXPECT_EQ(seen.editRois, view->editRois);
    EXPECT_EQ(seen.grabBuffer, view->grabBuffer);
    EXPECT_EQ(seen.positionedBuffer, view->positionedBuffer);
    EXPECT_EQ(seen.ignoreMasks[5], view->ignoreMasks[5]);
    EXPECT_EQ(seen.templateImages[7][2], view->templateImages[7][2]);
    EXPECT_EQ(seen.alarmPixels, view->alarmPixels);
    EXPECT_EQ(seen.cameraOk, &view->cameraOk);
    EXPECT_EQ(seen.activeMasks, view->activeMasks);
}

TEST_F(ViewConstruction, ThermalControlReadsTheImageRectanglesOfTheActiveStep)
{
    CammerWidget* view = AddView(64, 48);
    AddRect(view, view->activeRois, view->activeMasks, 1, QRect(10, 5, 20, 8), AlgoTemperature);
    view->activeRois->minWH[1][0] = 95;
    view->activeRois->area[1][0] = 26 << 8;
    // x2 and y2 are inclusive corners: a rectangle at (10, 5) of 20 by 8 ends at (29, 12), and
    // QRect built from two points gives the same rectangle back. minWH and area are passed on as
    // stored, without unpacking the shifted value.
    const QVector<ActiveRoi> rois = view->ActiveStepRois(1);
    ASSERT_EQ(rois.size(), 1);
    EXPECT_EQ(rois[0].algorithm, AlgoTemperature);
    EXPECT_EQ(rois[0].shapeType, RoiShapeRect);
    EXPECT_EQ(QRect(QPoint(rois[0].x1, rois[0].y1), QPoint(rois[0].x2, rois[0].y2)), QRect(10, 5, 20, 8));
    EXPECT_EQ(rois[0].minWH, 95);
    EXPECT_EQ(rois[0].area, 26 << 8);
    EXPECT_TRUE(view->ActiveStepRois(0).isEmpty());
}

TEST_F(ViewConstruction, ViewWhoseCameraDoesNotOpenHasNoBuffersOrEngine)
{
    CameraSimulation::MvsDevice device;
    device.openError = 1;
    const CameraEntry entry = AddCamera(device);
    // The view is constructed directly as a local, and its destructor must cope with the null
    // members checked below.
    CammerWidget view(nullptr, 0, entry);
    EXPECT_FALSE(host.cameraOpened[0]);
    EXPECT_EQ(view.viewFrame, nullptr);
    EXPECT_EQ(view.activeRois, nullptr);
    EXPECT_EQ(view.detector, nullptr);
    EXPECT_EQ(view.alarmBlinkTimer, nullptr);
}

}  // namespace
