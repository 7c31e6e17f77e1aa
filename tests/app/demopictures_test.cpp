// The pictures the working folder ships for the demo views, through the
// real main window in demo mode.
#include "mainwindowfixture.h"

#include "cameraglobals.h"
#include "cammerwidget.h"
#include "drawroiwidget.h"
#include "globals.h"
#include "systemparam.h"
#include "visionlib.h"

#include <QImage>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kDemoPictures = 15;

// The pictures of demo camera c lie in "cammer<10c+15>".
QImage ShippedPicture(const TempWorkDir& work, int camera, int index)
{
    return QImage(work.filePath(QStringLiteral("cammer%1/template%2.bmp").arg(10 * camera + 15).arg(index)))
        .convertToFormat(QImage::Format_Grayscale8);
}

// Pixels that differ by more than a change of light would make.
int StronglyDifferentPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* ra = a.constScanLine(y);
        const uchar* rb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            n += std::abs(int(ra[x]) - int(rb[x])) > 40;
    }
    return n;
}

class DemoPicturesTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Build();
        window->runTimer->stop();
        gDemoImageIndex = 0;
    }
};

// The frame of a view (by default the one detection takes) holds the picture.
bool FrameIs(const CammerWidget* view, const QImage& picture, const unsigned char* frame = nullptr)
{
    if (!frame)
        frame = view->grabBuffer;
    for (int y = 0; y < picture.height(); ++y)
        if (std::memcmp(frame + size_t(y) * size_t(view->imageWidth), picture.constScanLine(y),
                        size_t(view->imageWidth)) != 0)
            return false;
    return true;
}

// Before any trigger, each demo view already holds the first picture of its
// camera: the first screen shows the mould, not two black views.
TEST_F(DemoPicturesTest, TheDemoViewsStartWithTheFirstPictureOfTheirCamera)
{
    ASSERT_EQ(gNoCameraDemoMode, 1);
    for (int camera = 0; camera < 2; ++camera) {
        SCOPED_TRACE(camera);
        const CammerWidget* view = window->View(camera);
        ASSERT_TRUE(view);
        const QImage first = ShippedPicture(work, camera, 0);
        ASSERT_EQ(first.size(), QSize(view->imageWidth, view->imageHeight));
        EXPECT_TRUE(FrameIs(view, first));
        EXPECT_TRUE(FrameIs(view, first, view->viewFrame)) << "the frame painted";
    }
}

// Every manual trigger puts the next shipped picture into a view's frame,
// from picture 0 to 14 and round again: the first camera's with all views
// shown or the first one alone, the second camera's with it alone.
TEST_F(DemoPicturesTest, ManualTriggersBringTheShippedPicturesInTurn)
{
    ASSERT_EQ(gNoCameraDemoMode, 1);
    ASSERT_EQ(gCameraCount, 2);
    const struct {
        int showCamera;
        int camera;
    } cases[] = {{gCameraCount, 0}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.showCamera);
        CammerWidget* view = window->View(c.camera);
        ASSERT_TRUE(view);
        ASSERT_EQ(view->frameBytes, view->pixelCount);  // the factory settings: mono frames
        window->showCamera = c.showCamera;
        gDemoImageIndex = 0;
        for (int trigger = 0; trigger <= kDemoPictures; ++trigger) {
            const int index = trigger % kDemoPictures;
            const QImage picture = ShippedPicture(work, c.camera, index);
            ASSERT_FALSE(picture.isNull()) << index;
            ASSERT_EQ(picture.width(), view->imageWidth) << index;
            ASSERT_EQ(picture.height(), view->imageHeight) << index;

            window->SlotManualTrig1();
            EXPECT_TRUE(FrameIs(view, picture)) << "trigger " << trigger << " did not bring picture " << index;
        }
    }
    window->manualTrigStep = gDetectStepCount;

    // A trigger with all views shown: the tick runs the step, and the first
    // view, on the left of the screen, paints the mould.
    CammerWidget* view = window->View(0);
    window->showCamera = gCameraCount;
    window->SlotManualTrig1();
    gShowW = 1280;
    gShowH = 800;
    window->setFixedSize(gShowW, gShowH);
    window->show();
    window->ChangeCammer();
    window->Run();
    window->runTimer->stop();
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    if (qEnvironmentVariableIsSet("MOULD_SCREENSHOT_DIR"))
        shot.save(QString("%1/demo-trigger.png").arg(qEnvironmentVariable("MOULD_SCREENSHOT_DIR")));
    const QRect left(view->mapTo(window.get(), QPoint(0, 0)), view->size());
    qint64 sum = 0;
    for (int y = left.top() + left.height() / 4; y < left.bottom() - left.height() / 4; ++y)
        for (int x = left.left() + left.width() / 4; x < left.right() - left.width() / 4; ++x)
            sum += shot.constScanLine(y)[x];
    EXPECT_GT(sum / (qint64(left.width() / 2) * (left.height() / 2)), 40) << "the view stays dark";
}

// The ROI editor shows a view's template in its frame; left again, a demo
// view (which no tick refreshes) shows the picture it showed before, with
// the first camera alone on the screen and with all views shown.
TEST_F(DemoPicturesTest, LeavingTheRoiEditorShowsThePictureShownBefore)
{
    ASSERT_EQ(gNoCameraDemoMode, 1);
    gSystemParam->isPswUsed = 0;
    gSystemParam->autoArea = 0;
    window->show();
    for (int shown : {0, gCameraCount}) {
        SCOPED_TRACE(shown);
        window->showCamera = shown;
        window->ChangeCammer();
        // A part left in the mould, brought by the third trigger.
        gDemoImageIndex = 2;
        window->SlotManualTrig1();
        const QImage before = ShippedPicture(work, 0, 2);
        CammerWidget* view = window->View(0);
        ASSERT_TRUE(FrameIs(view, before, view->viewFrame));
        window->SlotAdjustArea();
        ASSERT_TRUE(window->drawRoiWidget->isVisible());
        ASSERT_FALSE(FrameIs(view, before, view->viewFrame)) << "the editor shows the template";
        window->drawRoiWidget->SlotReturn();
        ASSERT_FALSE(window->drawRoiWidget->isVisible());
        EXPECT_TRUE(FrameIs(view, before, view->viewFrame)) << "the view does not show its picture again";
        EXPECT_TRUE(FrameIs(view, before));
    }
}

// The first picture of each camera shows the empty mould; some of the
// others a part left in it, the rest the empty mould in slightly changing
// light.
TEST_F(DemoPicturesTest, SomePicturesShowAPartLeftInTheMould)
{
    for (int camera = 0; camera < 2; ++camera) {
        SCOPED_TRACE(camera);
        const QImage empty = ShippedPicture(work, camera, 0);
        ASSERT_FALSE(empty.isNull());
        int withPart = 0;
        for (int i = 1; i < kDemoPictures; ++i) {
            const QImage picture = ShippedPicture(work, camera, i);
            ASSERT_EQ(picture.size(), empty.size()) << i;
            const int different = StronglyDifferentPixels(picture, empty);
            // A left-in part covers thousands of pixels; light alone none.
            EXPECT_TRUE(different == 0 || different > 2000) << i << ": " << different;
            withPart += different > 2000;
        }
        EXPECT_GE(withPart, 2);
        EXPECT_LE(withPart, kDemoPictures / 2);
    }
}

}  // namespace
