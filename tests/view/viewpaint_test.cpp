/*
 * Checks what a camera view paints by setting display state, editor source and ROI results,
 * grabbing the widget and comparing chosen pixels. The ViewPaint set-up supplies one view with an
 * even gray frame and three ROIs of known result, so a colour other than gray at a probe point
 * comes from the overlay. Most checks run through a table of cases on the same view, and each case
 * therefore sets again whatever an earlier one changed. The last test needs no view and compares
 * the ROI label text alone.
 */
#include "viewfixture.h"

#include "cameraglobals.h"

#include "drawroiwidget.h"
#include "langtext.h"
#include "resultimages.h"
#include "roioverlay.h"
#include "roistore.h"
#include "visionlib.h"

#include <QMetaObject>
#include <QTimer>

#include <cstring>

namespace {

// Compared for exact equality with grabbed pixels; qRgb sets alpha to 255, as the RGB32 pixels
// returned by Grab have it.
const QRgb kGray = qRgb(100, 100, 100);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kDarkBlue = qRgb(0, 0, 128);

// A 320 x 240 camera on a 640 x 480 screen: one image pixel is 2 x 2 view
// pixels when the view is shown alone.
class ViewPaint : public ViewTest {
protected:
    void SetUp() override
    {
        // Has to run first, because AddView uses the globals, the host and the screen size set
        // there.
        ViewTest::SetUp();
        view = AddView(320, 240);
        view->show();
        FillFrame(view, 100);
        // The three ROIs are appended to an empty step, so they get the indices 0 to 2 that the
        // loops below run over.
        failedRect = AddRect(view, view->activeRois, view->activeMasks, 0, QRect(40, 100, 60, 40));
        passedRect = AddRect(view, view->activeRois, view->activeMasks, 0, QRect(200, 100, 60, 40));
        circle = AddCircle(view, view->activeRois, view->activeMasks, 0, QPoint(150, 190), 25);
        *view->editRois = *view->activeRois;
        // Assigning a cv::Mat shares its pixels, so both banks refer to the same masks until one
        // of them is given a new one.
        for (int r = 0; r < 3; ++r)
            view->editMasks[0][r] = view->activeMasks[0][r];
        // Only the second rectangle passes. The circle counts as failed too, which is why alarm
        // marks inside it are expected in red.
        for (int r = 0; r < 3; ++r)
            view->roiOk[0][r] = r == passedRect;
        host.currentStep = 0;
        host.editStep = 0;
        host.showCamera = 0;
    }

    // The image pixel as painted on the view shown alone.
    QRgb ImagePixel(const QImage& shot, QPoint p) const { return shot.pixel(2 * p.x(), 2 * p.y()); }
    // The buffers hold one byte per image pixel, row after row without padding: (70, 120) in a 320
    // pixel wide image is byte 120 * 320 + 70 = 38470.
    void Mark(unsigned char* buffer, QPoint p) const { buffer[p.y() * view->imageWidth + p.x()] = 255; }

    CammerWidget* view = nullptr;
    int failedRect = 0, passedRect = 0, circle = 0;
    // Image points: inside the failed rectangle, inside the passed one, in
    // the circle's box but outside the circle, inside the circle, outside
    // every ROI.
    const QPoint inFailed{70, 120}, inPassed{230, 120}, circleCorner{127, 167}, inCircle{150, 190},
        outside{100, 180};
};

// Puts the same five marks into either the alarm or the ignore buffer and checks which of them the
// view paints, and in which colour. The unmarked buffer stays zero, so a coloured pixel can be
// traced to the buffer named in the case.
TEST_F(ViewPaint, PixelMarksFollowTheDisplayStateAndTheEditorSource)
{
    enum Buffer { Alarm, Ignore };
    // The corner point tells a test against the ROI's mask from one against its bounding box. It
    // lies 23 pixels left of and 23 above the circle's centre, about 32.5 away, which is inside
    // the box but outside the radius of 25. It is expected gray in every row.
    const struct {
        const char* what;
        int displayState;
        int source;
        int markMode;
        Buffer buffer;
        bool preview;
        QRgb failed, passed, corner, circle, outside;
    } cases[] = {
        {"NG shown on the live picture, blink on", 2, 1, 1, Alarm, false, kRed, kGray, kGray, kRed, kGray},
        {"NG shown on the live picture, blink off", 2, 1, 0, Alarm, false, kGray, kGray, kGray, kGray, kGray},
        {"NG shown, editor closed", 2, -1, 1, Alarm, false, kGray, kGray, kGray, kGray, kGray},
        {"OK shown", 1, 1, 1, Alarm, false, kGray, kGray, kGray, kGray, kGray},
        {"template page: ignore pixels inside ROIs", 3, 0, 0, Ignore, false, kCyan, kCyan, kGray, kCyan, kGray},
        {"spot preview of the selected ROI", 3, 0, 0, Alarm, true, kGray, kCyan, kGray, kGray, kGray},
    };
    for (const auto& c : cases) {
        // All cases share the view, so marks from the previous case have to be wiped from both
        // buffers.
        std::memset(view->alarmPixels, 0, size_t(view->pixelCount));
        std::memset(view->ignoreMasks[0], 0, size_t(view->pixelCount));
        unsigned char* marks = c.buffer == Alarm ? view->alarmPixels : view->ignoreMasks[0];
        for (QPoint p : {inFailed, inPassed, circleCorner, inCircle, outside})
            Mark(marks, p);
        host.displayState = c.displayState;
        gEditorSource = c.source;
        view->alarmMarkMode = c.markMode;
        view->cameraOk = false;
        view->spotPreview = c.preview;
        // The preview case selects the rectangle that passed. Its marks are expected in cyan while
        // those in the failed rectangle stay gray, so there the selection decides and not the
        // result.
        view->selectedRoi = c.preview ? passedRect : -1;

        const QImage shot = Grab(view);
        EXPECT_EQ(ImagePixel(shot, inFailed), c.failed) << c.what;
        EXPECT_EQ(ImagePixel(shot, inPassed), c.passed) << c.what;
        EXPECT_EQ(ImagePixel(shot, circleCorner), c.corner) << c.what;
        EXPECT_EQ(ImagePixel(shot, inCircle), c.circle) << c.what;
        EXPECT_EQ(ImagePixel(shot, outside), c.outside) << c.what;
    }
}

// Steps the blink timer by hand and follows one marked pixel through its phases, then checks that
// the first tick after the camera turns OK ends the blinking.
TEST_F(ViewPaint, AlarmPixelsBlinkWhileTheCameraIsNgAndStopWhenItIsOk)
{
    Mark(view->alarmPixels, inFailed);
    host.displayState = 2;
    gEditorSource = 1;
    view->cameraOk = false;
    // Started so that isActive() can be checked below; the test does not wait for the interval to
    // pass.
    view->alarmBlinkTimer->start(1000);
    // Emits the signal by name with a direct connection, so the tick is handled before the next
    // grab without an event loop.
    auto tick = [this] { QMetaObject::invokeMethod(view->alarmBlinkTimer, "timeout", Qt::DirectConnection); };

    // Before the first tick the mark is not drawn, although the pixel is already set in the
    // buffer.
    EXPECT_EQ(ImagePixel(Grab(view), inFailed), kGray);
    // The third tick leaves the mark red, so the gray expected at the end is the work of the tick
    // that follows cameraOk = true.
    for (QRgb expected : {kRed, kGray, kRed}) {
        tick();
        EXPECT_EQ(ImagePixel(Grab(view), inFailed), expected);
    }
    EXPECT_TRUE(view->alarmBlinkTimer->isActive());

    view->cameraOk = true;
    tick();
    // The mark mode has to return to 0 as well as the timer stopping, or the mark could stay on
    // the screen in its red phase.
    EXPECT_EQ(view->alarmMarkMode, 0);
    EXPECT_FALSE(view->alarmBlinkTimer->isActive());
    EXPECT_EQ(ImagePixel(Grab(view), inFailed), kGray);
}

// Reads one pixel on the left edge of three rectangles for each display state. The edge points are
// image coordinates doubled: the failed rectangle starts at x = 40 and covers rows 100 to 139, so
// (80, 240) lies on its left edge.
TEST_F(ViewPaint, OutlinesShowEachRoisResultWhereTheOverlayIsOn)
{
    const int position = AddRect(view, view->activeRois, view->activeMasks, 0, QRect(200, 180, 40, 40), AlgoPosition);
    // Marked as passed, so the gray expected outside the template page comes from its algorithm
    // and not from its result.
    view->roiOk[0][position] = true;
    *view->editRois = *view->activeRois;
    // Left edges in view pixels (the outline is 3 pixels wide on the edge).
    const QPoint failedEdge(80, 240), passedEdge(400, 240), positionEdge(400, 400);
    // The outline colour depends on more than the ROI's result: green and red where a result is
    // shown, dark blue for both rectangles when there is none, and green even for the failed
    // rectangle on the template page.
    const struct {
        const char* what;
        int displayState;
        int source;
        bool cameraOk;
        int showRoiLive;
        QRgb failed, passed, position;
    } cases[] = {
        {"OK shown", 1, -1, true, 0, kGreen, kGreen, kGray},
        {"NG alarm on the live picture", 2, 1, false, 0, kRed, kGreen, kGray},
        {"NG alarm, editor closed", 2, -1, false, 0, kGray, kGray, kGray},
        {"no result, ROIs shown live", 0, -1, true, 1, kDarkBlue, kDarkBlue, kGray},
        {"no result, ROIs not shown live", 0, -1, true, 0, kGray, kGray, kGray},
        {"template page", 3, 0, true, 0, kGreen, kGreen, kGreen},
    };
    for (const auto& c : cases) {
        host.displayState = c.displayState;
        gEditorSource = c.source;
        view->cameraOk = c.cameraOk;
        param.showRoiLive = c.showRoiLive;
        const QImage shot = Grab(view);
        EXPECT_EQ(shot.pixel(failedEdge), c.failed) << c.what;
        EXPECT_EQ(shot.pixel(passedEdge), c.passed) << c.what;
        EXPECT_EQ(shot.pixel(positionEdge), c.position) << c.what;
    }
}

// Places one alarm box inside the failed rectangle and checks that its outline is drawn, while its
// interior and the pixels beyond it keep the gray of the frame.
TEST_F(ViewPaint, AlarmBoxesOfAFailedRoiAreDrawnInImagePixels)
{
    // Entry 0 of a ROI's list holds the number of boxes in its first element; the boxes themselves
    // start at entry 1.
    int* count = view->alarmBoxes[0][failedRect][0];
    count[0] = 1;
    int* box = view->alarmBoxes[0][failedRect][1];
    box[0] = 45, box[1] = 105, box[2] = 56, box[3] = 116;  // x2, y2 exclusive
    host.displayState = 2;
    gEditorSource = 1;
    view->cameraOk = false;
    const QImage shot = Grab(view);
    EXPECT_EQ(ImagePixel(shot, QPoint(45, 110)), kRed);
    // With x2 = 56 exclusive, the last column of the box is 55, which is probed at view x = 110.
    // Image column 57, at view x = 114, is already clear of the outline.
    EXPECT_EQ(ImagePixel(shot, QPoint(55, 110)), kRed);
    EXPECT_EQ(ImagePixel(shot, QPoint(50, 110)), kGray);
    EXPECT_EQ(ImagePixel(shot, QPoint(57, 110)), kGray);
}

// Keeps the zoom at 2 for both cases and looks for the failed rectangle's left edge at x = 40 of
// the image. Shown alone, the scale is 640 / 320 = 2 times the zoom of 2, which gives 160. In the
// grid cell it is 320 / 320 = 1 without zoom, which gives 40.
TEST_F(ViewPaint, ZoomAppliesOnlyToTheViewShownAlone)
{
    host.displayState = 1;
    view->cameraOk = true;
    host.zoomScale = 2.0;
    const struct {
        const char* what;
        int showCamera;
        QSize size;
        int edgeX;  // left edge of the failed ROI, view pixels
    } cases[] = {
        {"shown alone, zoomed", 0, QSize(640, 480), 160},
        {"grid cell", 1, QSize(320, 240), 40},
    };
    for (const auto& c : cases) {
        host.showCamera = c.showCamera;
        view->resize(c.size);
        const QImage shot = Grab(view);
        // The row has to cross the rectangle's left edge. Zoomed, its rows 100 to 139 start at 400
        // and run past the bottom of the view, so the last visible row, 479, is used; in the cell,
        // row 120 lies within them.
        const int y = c.showCamera == 0 ? 480 - 1 : 120;
        EXPECT_EQ(shot.pixel(c.edgeX, y), kGreen) << c.what;
        // Six pixels further right is past the outline and inside the rectangle, where the frame's
        // gray has to show.
        EXPECT_EQ(shot.pixel(c.edgeX + 6, y), kGray) << c.what;
    }
}

TEST_F(ViewPaint, OnlyTheMainWindowsKeptViewsPaintTheirPicture)
{
    // Camera 1 failed to open: camera 2 is kept in slot 1.
    CammerWidget* second = AddView(320, 240, 2);
    FillFrame(second, 100);
    second->show();
    // showCamera is the slot number, so the view made with index 2 is the one shown alone at 1.
    host.showCamera = 1;
    EXPECT_EQ(Grab(second).pixel(300, 300), kGray);

    // MakeView leaves the host's slots untouched, so this view has an open camera and a filled
    // frame but is not one of the kept views.
    std::unique_ptr<CammerWidget> discarded = MakeView(320, 240, 3);
    FillFrame(discarded.get(), 100);
    // AddView would do this; without it the probe at (300, 300) might fall outside the widget.
    discarded->resize(640, 480);
    discarded->show();
    EXPECT_NE(Grab(discarded.get()).pixel(300, 300), kGray);
}

TEST_F(ViewPaint, FrameRateShownIsTheOneCountedForTheViewsScreenSlot)
{
    // Camera 1 failed to open: camera 2 is kept in slot 1, and the main
    // window counts its frames in slot 1.
    CammerWidget* second = AddView(320, 240, 2);
    FillFrame(second, 100);
    second->show();
    host.showCamera = 1;
    // The reference picture without a frame rate. Nothing but cameraFps changes between the grabs,
    // so any difference from it comes from the frame rate.
    const QImage none = Grab(second);
    host.cameraFps[2] = 7;
    EXPECT_EQ(Grab(second), none) << "the entry of camera index 2 is not this view's";
    // Put back to zero so that only the entry of slot 1 can account for the difference checked
    // next.
    host.cameraFps[2] = 0;
    host.cameraFps[1] = 7;
    EXPECT_NE(Grab(second), none) << "the frame rate of slot 1 is not shown";
}

// Rows of the label's text above a ROI whose top-left corner is at `corner`
// (widget pixels of a view shown alone): green text over the gray frame.
struct InkRows {
    // -1 means that no ink was found.
    int top = -1, bottom = -1;
};
// Scans downwards and records the first and last row holding a clearly green pixel; columns are
// limited to 400 from the corner and to the picture's width.
InkRows LabelInk(const QImage& shot, QPoint corner)
{
    InkRows ink;
    // Up to two rows above the outline, which is 3 pixels wide on the edge.
    for (int y = std::max(0, corner.y() - 60); y <= corner.y() - 3; ++y)
        for (int x = corner.x(); x < std::min(shot.width(), corner.x() + 400); ++x) {
            const QRgb p = shot.pixel(x, y);
            // Gray has equal channels and gives 0. Pure green blended over gray 100 with coverage
            // a gives 255 * a, so an antialiased pixel counts from roughly a quarter coverage on.
            if (qGreen(p) - qRed(p) > 60) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
                // One green pixel is enough for the row.
                break;
            }
        }
    return ink;
}

// Compares the middle of the label's visible ink with the middle of its box on three screen sizes,
// opening a new view for each.
TEST_F(ViewPaint, RoiLabelsAreCentredInTheirBoxAboveTheOutline)
{
    for (const QSize screen : {QSize(1920, 1080), QSize(1280, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
        // Set before AddView, which sizes the new view from these two.
        gShowW = screen.width();
        gShowH = screen.height();
        CammerWidget* alone = AddView(320, 240);
        FillFrame(alone, 100);
        alone->resize(screen);
        alone->show();
        const int r = AddRect(alone, alone->activeRois, alone->activeMasks, 0, QRect(40, 100, 60, 40));
        alone->roiOk[0][r] = true;
        alone->cameraOk = true;
        // The slot AddView has just filled, so the new view is the one shown alone.
        host.showCamera = gCameraCount - 1;
        host.displayState = 1;
        const QPoint corner = alone->activeRois->rects[0][r].rect.topLeft();
        const InkRows ink = LabelInk(Grab(alone), corner);
        // Stops here when there is no ink, because the centre below would be computed from -1.
        ASSERT_GE(ink.top, 0) << "no label";
        // The box spans the 25 rows ending two rows above the ROI's top edge.
        const double boxCentre = corner.y() - 26 + 12;
        // The mean of the first and last ink row; with rows 10 and 21 it is 15.5, hence the
        // division by 2.0.
        const double inkCentre = (ink.top + ink.bottom) / 2.0;
        // The tolerance leaves room for glyphs that do not fill the font's height evenly.
        EXPECT_NEAR(inkCentre, boxCentre, 2.5) << "ink rows " << ink.top << ".." << ink.bottom;
        // Takes back what AddView did: the view is destroyed, its slot emptied and the count
        // lowered, so the next screen size uses the same slot and the host keeps no pointer to a
        // destroyed view.
        views.pop_back();
        host.cammerWidgets[--gCameraCount] = nullptr;
    }
}

TEST_F(ViewPaint, MeanGrayIsWrittenInWidgetPixelsAndStaysInsideTheView)
{
    // Small layout on a 1024 x 768 screen: "Aver" at (620, 22) of the widget
    // at 22 px, not scaled with a grid cell. The view shown alone covers the
    // screen and shows it there; a 512-pixel grid cell, which would end
    // before it, shows it moved inside the cell.
    gShowW = 1024;
    gShowH = 768;
    host.displayState = 1;
    view->cameraOk = true;
    const struct {
        const char* what;
        int showCamera;
        QSize size;
    } cases[] = {
        {"shown alone", 0, QSize(1024, 768)},
        {"grid cell", 1, QSize(512, 384)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.showCamera = c.showCamera;
        view->resize(c.size);
        // The ratio of the view to the screen, set to match the new size: 1 when shown alone and
        // 512 / 1024 = 0.5 in the grid cell.
        view->viewToScreenX = float(c.size.width()) / float(gShowW);
        view->viewToScreenY = float(c.size.height()) / float(gShowH);
        view->meanGray = 0;
        // Reference picture for a mean of 0; a different picture at 187 shows that the value is
        // really painted and not just listed in HeaderTexts().
        const QImage dark = Grab(view);
        view->meanGray = 187;
        EXPECT_NE(Grab(view), dark);
        // Without this flag the test would pass when no header line matches, since the checks in
        // the loop would be skipped.
        bool found = false;
        for (const CammerWidget::HeaderText& text : view->HeaderTexts()) {
            if (text.line.pieces.front().text != gLangText[367][gLanguage].arg(187))
                continue;
            found = true;
            EXPECT_TRUE(text.zoomed);
            EXPECT_EQ(text.line.font.pixelSize(), 22);
            EXPECT_EQ(text.line.baseline, 22);
            if (c.showCamera == 0)
                EXPECT_EQ(text.line.x, 620);
            EXPECT_LE(text.line.Right(), c.size.width());
        }
        EXPECT_TRUE(found);
    }
}

// Gives the editor a green record picture and checks when the view paints it instead of the live
// frame: with records listed it has to appear, and with none it must not.
TEST_F(ViewPaint, EditorPagesShowTheirOwnPicture)
{
    DrawROIWidget editor;
    host.drawRoiWidget = &editor;
    editor.recordImage = QImage(100, 50, QImage::Format_RGB32);
    editor.recordImage.fill(qRgb(10, 200, 10));
    const struct {
        const char* what;
        int source;
        int recordCount;
        QRgb centre;
    } cases[] = {
        {"saved NG pictures", 4, 2, qRgb(10, 200, 10)},
        {"saved OK pictures, none listed", 3, 0, 0},
        {"recent NG frames", 2, 0, kGray},
    };
    for (const auto& c : cases) {
        gEditorSource = c.source;
        editor.recordCount = c.recordCount;
        // View pixel (320, 300) is image point (160, 150), outside the three ROIs.
        const QRgb centre = Grab(view).pixel(320, 300);
        // A centre of 0 asks only that the record picture is absent. It cannot be mistaken for a
        // colour, because qRgb always sets the alpha byte.
        if (c.centre)
            EXPECT_EQ(centre, c.centre) << c.what;
        else
            EXPECT_NE(centre, qRgb(10, 200, 10)) << c.what;
    }
}

// Checks the label text against fixed strings. A defect ROI shows the common alarmArea, 50, unless
// all parameters are shown, when its own area of 70 appears. The temperature value is in
// hundredths, so 4550 reads 45.5, and its high limit keeps one byte: 300 - 256 = 44. With eleven
// ROIs the limits are dropped and only number and value remain.
TEST(RoiLabels, ShowNumberLimitsAndValueByKind)
{
    SystemParam param;
    param.alarmArea = 50;
    // This test has no fixture to set the global, so it points to the local param and is cleared
    // again before that goes out of scope.
    gSystemParam = &param;
    RoiStore store(0);
    const struct {
        const char* what;
        int code;
        int sensitivity, area, value;
        int showAll;
        int rois;
        RoiLabelKind kind;
        const char* label;
    } cases[] = {
        {"defect", AlgoDefect, 25, 70, 12, 0, 1, RoiLabelKind::View, "1: 50 / 12 "},
        {"defect, all parameters shown", AlgoDefect, 25, 70, 12, 1, 1, RoiLabelKind::View, "1: 70 / 12 "},
        {"similarity", AlgoSimilarity, 80, 70, 91, 0, 1, RoiLabelKind::View, "1: 80 / 91 "},
        {"spot", AlgoSpot, 80, 500, 7, 0, 1, RoiLabelKind::View, "1: 80--500 / 7 "},
        {"white count", AlgoWhiteCount, 128, 3, 2, 0, 1, RoiLabelKind::View, "1: 3 / 2 "},
        {"temperature: high limit is one byte", AlgoTemperature, 20, 300, 4550, 0, 1, RoiLabelKind::View,
         "1: 20--44 / 45.5 "},
        {"temperature on a result picture", AlgoTemperature, 20, 80, 4550, 0, 1, RoiLabelKind::ResultPicture,
         "1: 20--80 / 45.5  / 4550 "},
        {"more than ten ROIs", AlgoDefect, 25, 70, 12, 0, 11, RoiLabelKind::View, "1: 12"},
    };
    for (const auto& c : cases) {
        param.showAllParams = c.showAll;
        // Only the count is raised for the eleven-ROI case; the other entries need no data because
        // the label is requested for ROI 0.
        store.roiCount[0] = c.rois;
        store.algorithm[0][0] = c.code;
        store.sensitivity[0][0] = c.sensitivity;
        store.area[0][0] = c.area;
        EXPECT_EQ(RoiLabel(store, 0, 0, c.value, c.kind), QString(c.label)) << c.what;
    }
    gSystemParam = nullptr;
}

}  // namespace
