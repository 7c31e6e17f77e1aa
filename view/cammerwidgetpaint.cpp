/*
 * Draws a camera view, choosing by gEditorSource between a saved picture, a recent NG frame and
 * the camera picture. The latter two convert the frame into paintBuffer and stretch viewImage over
 * the widget; the camera picture also has coloured marks written into paintBuffer in between, then
 * ROIs, captions and the shape being sketched on top. Layers save and restore the painter, because
 * pictures follow the zoom while the outer captions do not. A full paint records a snapshot of the
 * displayed values, and ShownStateChanged compares it with the current ones to tell whether the
 * view is out of date.
 */
#include "cammerwidget.h"

#include "drawroiwidget.h"
#include "globals.h"
#include "imageutils.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "resultimages.h"
#include "roioverlay.h"
#include "roicheck.h"
#include "roistore.h"
#include "systemparam.h"
#include "uilayout.h"
#include "visionlib.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Both marks are 0xAARRGGBB with full alpha, since MarkPixels stores them straight into the
// frame's 32-bit pixels instead of blending them.
constexpr QRgb kMarkRed = 0xFFFF0000;
constexpr QRgb kMarkCyan = 0xFF00FFFF;
const QColor kAreaColour(QStringLiteral("#E9967A"));

QFont ViewFont(int smallPx, int largePx)
{
    return KitFont(QStringLiteral("wqy-microhei"), IsSmallScreen() ? smallPx : largePx);
}

// The result indexes per-step arrays, so a step outside the range is pulled to the nearest valid
// one, -1 becoming 0 for instance.
int ClampStep(int step)
{
    return std::clamp(step, 0, kDetectSteps - 1);
}

// The stored count is bounded here so that loops over it stay inside the kMaxRois entries of a
// step. The step itself must already be in range.
int RoiCount(const RoiStore& store, int step)
{
    return std::clamp(store.roiCount[step], 0, kMaxRois);
}

}  // namespace

// A field added to ShownState needs a term here too. Without it a change in that field alone would
// compare as equal and ShownStateChanged would not report it.
bool CammerWidget::ShownState::operator==(const ShownState& o) const
{
    return source == o.source && runState == o.runState && stepProgress == o.stepProgress
           && displayState == o.displayState && step == o.step && editStep == o.editStep && showCamera == o.showCamera
           && machineType == o.machineType && stepCount == o.stepCount && language == o.language
           && countdown == o.countdown && failCount == o.failCount && totalCount == o.totalCount && fps == o.fps
           && meanGray == o.meanGray && cameraOk == o.cameraOk && alarmMarkMode == o.alarmMarkMode
           && zoomX == o.zoomX && zoomY == o.zoomY && zoomScale == o.zoomScale && showRoiLive == o.showRoiLive
           && showMoldNo == o.showMoldNo && showAllParams == o.showAllParams;
}

// Both gMainWindowBase and gSystemParam must be set; the two callers here test them first.
CammerWidget::ShownState CammerWidget::CurrentShownState() const
{
    const MainWindowBase& mw = *gMainWindowBase;
    ShownState s;
    s.source = gEditorSource;
    s.runState = mw.runState;
    s.stepProgress = mw.stepProgress;
    s.displayState = mw.displayState;
    s.step = mw.currentStep;
    s.editStep = mw.editStep;
    s.showCamera = mw.showCamera;
    s.machineType = gSystemParam->machineType;
    s.stepCount = gDetectStepCount;
    s.language = gLanguage;
    // Whether a countdown's figure is shown, as the status line finds it.
    for (int i = 0; i < std::clamp(gDetectStepCount, 0, kDetectSteps); ++i) {
        // The first running timer decides. What is stored is whether its figure is above 0.02, not
        // the figure, so going from 1.5 to 1.4 leaves the snapshot equal while dropping to 0.01
        // changes it.
        if (mw.stepTimers[i] && mw.stepTimers[i]->isActive()) {
            s.countdown = mw.stepRemaining[i] > 0.02f;
            break;
        }
    }
    // The counter arrays are read for cameras 0 to 7; for another index both fields keep their
    // defaults. The two loads are separate, so the pair may come from slightly different moments.
    if (cameraIndex >= 0 && cameraIndex < 8) {
        s.failCount = gFailCount[cameraIndex].load();
        s.totalCount = gTotalCount[cameraIndex].load();
    }
    // ViewSlot() can be negative for a view that is not kept, so the index is clamped before use.
    s.fps = mw.cameraFps[std::clamp(ViewSlot(), 0, 7)];
    s.meanGray = meanGray;
    s.cameraOk = cameraOk;
    s.alarmMarkMode = alarmMarkMode;
    s.zoomX = mw.zoomOffsetX;
    s.zoomY = mw.zoomOffsetY;
    s.zoomScale = mw.zoomScale;
    s.showRoiLive = gSystemParam->showRoiLive;
    s.showMoldNo = gSystemParam->showMoldNo;
    s.showAllParams = gSystemParam->showAllParams;
    return s;
}

// Reports true until a first full paint has been recorded. Without the main window or the
// parameters it reports false, as paintEvent would draw nothing either.
bool CammerWidget::ShownStateChanged() const
{
    if (!gMainWindowBase || !gSystemParam)
        return false;
    return !paintedOnce_ || !(CurrentShownState() == painted_);
}

void CammerWidget::paintEvent(QPaintEvent* event)
{
    // Leaving here also leaves paintedOnce_ alone, so a view that has had no frame yet goes on
    // counting as changed.
    if (!gMainWindowBase || !gSystemParam || !viewFrame)
        return;
    // A paint of a part (the countdown's corner, an uncovered strip) leaves
    // the rest showing what it showed.
    if (event->rect().contains(rect())) {
        // Taken before drawing starts, so a value that changes during the paint still differs from
        // the snapshot and is noticed afterwards.
        painted_ = CurrentShownState();
        paintedOnce_ = true;
    }
    QPainter painter(this);
    switch (gEditorSource) {
    case 3:
    case 4:
        PaintSavedPicture(painter);
        break;
    case 2:
        PaintRecentNg(painter);
        break;
    default:
        PaintCameraPicture(painter);
        break;
    }
}

// Rebuilds paintBuffer from the untouched viewFrame, which also wipes the marks MarkPixels wrote
// there in the previous paint. A colour frame is copied byte for byte, a gray one is expanded to
// one 32-bit pixel per gray value.
void CammerWidget::ConvertFrame()
{
    if (gColorCamera)
        std::memcpy(paintBuffer, viewFrame, size_t(frameBytes));
    else
        Gray2RGBA(viewFrame, paintBuffer, imageWidth, imageHeight);
}

// Translating before scaling keeps the offset in widget pixels. With an offset of 100 and a scale
// of 2, x = 10 lands on 120; in the opposite order it would land on 220.
void CammerWidget::ApplyZoom(QPainter& painter) const
{
    const MainWindowBase& mw = *gMainWindowBase;
    painter.translate(mw.zoomOffsetX, mw.zoomOffsetY);
    painter.scale(mw.zoomScale, mw.zoomScale);
}

// Width and height are stretched independently to fill the widget, which is why overlays use
// separate X and Y factors.
void CammerWidget::DrawScaled(QPainter& painter, const QImage& image)
{
    if (image.isNull())
        return;
    painter.drawPixmap(0, 0,
                       QPixmap::fromImage(image.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

void CammerWidget::PaintSavedPicture(QPainter& painter)
{
    const DrawROIWidget* editor = gMainWindowBase->drawRoiWidget;
    if (!editor)
        return;
    // With no records the picture is left out, but the captions below are still drawn.
    if (editor->recordCount > 0) {
        painter.save();
        ApplyZoom(painter);
        DrawScaled(painter, editor->recordImage);
        painter.restore();
    }
    // The caption and, in Japanese, the picture's name on a line of its own.
    painter.save();
    painter.scale(viewToScreenX, viewToScreenY);
    DrawHeaderTexts(painter, HeaderTexts(), false);
    painter.restore();
}

void CammerWidget::PaintRecentNg(QPainter& painter)
{
    ConvertFrame();
    painter.save();
    ApplyZoom(painter);
    DrawScaled(painter, viewImage);
    painter.restore();

    painter.save();
    painter.scale(viewToScreenX, viewToScreenY);
    DrawHeaderTexts(painter, HeaderTexts(), false);
    painter.restore();
}

void CammerWidget::PaintCameraPicture(QPainter& painter)
{
    // Only the main window's kept views are shown.
    if (ViewSlot() < 0)
        return;
    const MainWindowBase& mw = *gMainWindowBase;
    const int source = gEditorSource;
    // Source 0 is the ROI editor and takes editRois, editMasks and the edited step; the other
    // sources take the active set and the current step. The three must be switched together, since
    // masks are indexed by the same step and ROI.
    const bool editing = source == 0;
    const RoiStore& store = editing ? *editRois : *activeRois;
    const int step = ClampStep(editing ? mw.editStep : mw.currentStep);
    const bool alone = IsShownAlone();

    ConvertFrame();
    painter.save();
    if (alone)
        ApplyZoom(painter);
    // Has to stand between ConvertFrame, which would overwrite the marks, and the drawing of the
    // image.
    MarkPixels(store, editing ? editMasks : activeMasks, step, source);
    DrawScaled(painter, viewImage);
    const QVector<HeaderText> header = HeaderTexts();
    // The result word and the mean, under the ROIs.
    DrawHeaderTexts(painter, header, true);
    const int ds = mw.displayState;
    // The editor shows its ROIs in every display state. Otherwise state 0 needs showRoiLive, state
    // 1 shows them as it is, and state 2 shows them for source 1.
    if ((ds == 0 && (gSystemParam->showRoiLive || editing)) || ds == 1 || editing || (source == 1 && ds == 2))
        PaintRois(painter, store, step, source);
    painter.restore();

    painter.save();
    painter.scale(viewToScreenX, viewToScreenY);
    DrawHeaderTexts(painter, header, false);
    painter.restore();

    painter.save();
    if (alone)
        ApplyZoom(painter);
    // Drawn last and under the zoom alone, so sketch coordinates are unzoomed widget pixels,
    // unlike the ROIs, which are also scaled by viewToScreenX and viewToScreenY.
    PaintSketch(painter);
    painter.restore();
}

// Alarm marks need source 1 and ignore marks source 0, so the two never mix in one paint. The spot
// preview reads the same alarmPixels as the alarms but in cyan, and for the selected ROI alone.
void CammerWidget::MarkPixels(const RoiStore& store, const cv::Mat (*masks)[kMaxRois], int step, int source)
{
    const bool alarms = gMainWindowBase->displayState == 2 && source == 1 && alarmMarkMode == 1;
    const bool ignores = source == 0;
    const bool preview = spotPreview && selectedRoi != -1;
    if (!alarms && !ignores && !preview)
        return;

    QRgb* pixels = reinterpret_cast<QRgb*>(paintBuffer);
    const cv::Rect image(0, 0, imageWidth, imageHeight);
    // Pixels of ROI r whose marks byte is set take the colour. Circles and
    // polygons are tested on their mask; the box is cut to the frame, since
    // rounding can take a ROI's box a pixel past its edge.
    auto mark = [&](int r, const unsigned char* marks, QRgb colour) {
        if (!marks)
            return;
        const cv::Rect box = RoiImageBox(store, step, r);
        const cv::Mat& mask = masks[step][r];
        // A mask whose type or size does not match the box counts as missing, since indexing it by
        // box coordinates could read outside it. A rectangle is then marked over its whole box,
        // another shape not at all.
        const bool haveMask = mask.type() == CV_8UC1 && mask.cols == box.width && mask.rows == box.height;
        if (!haveMask && store.shapeType[step][r] != RoiShapeRect)
            return;
        const cv::Rect inside = box & image;
        for (int y = inside.y; y < inside.y + inside.height; ++y) {
            const size_t row = size_t(y) * size_t(imageWidth);
            // Mask coordinates start at the uncut box. With a box at (100, 50), frame pixel (105,
            // 52) reads mask row 2, column 5.
            const uchar* maskRow = haveMask ? mask.ptr<uchar>(y - box.y) : nullptr;
            for (int x = inside.x; x < inside.x + inside.width; ++x)
                if (marks[row + x] && (!maskRow || maskRow[x - box.x]))
                    pixels[row + x] = colour;
        }
    };

    const int count = RoiCount(store, step);
    for (int r = 0; r < count; ++r) {
        if (alarms && !roiOk[step][r])
            mark(r, alarmPixels, kMarkRed);
        if (ignores)
            mark(r, ignoreMasks[step], kMarkCyan);
    }
    if (preview && selectedRoi >= 0 && selectedRoi < count)
        mark(selectedRoi, alarmPixels, kMarkCyan);
}

void CammerWidget::PaintRois(QPainter& painter, const RoiStore& store, int step, int source)
{
    const MainWindowBase& mw = *gMainWindowBase;
    const SystemParam& param = *gSystemParam;
    const bool editing = source == 0;
    const int ds = mw.displayState;

    if (editing) {
        for (const LegendEntry& entry : Legend()) {
            painter.setFont(entry.font);
            painter.setPen(entry.colour);
            painter.drawText(entry.textBox, Qt::AlignLeft | Qt::AlignVCenter, entry.text);
            painter.fillRect(entry.square, entry.colour);
        }
    }
    painter.setFont(ViewFont(14, 30));

    const int count = RoiCount(store, step);
    const bool selection = editing && selectedRoi >= 0 && selectedRoi < count;
    for (int r = 0; r < count; ++r) {
        const int code = store.algorithm[step][r];
        const int shape = store.shapeType[step][r];
        if (code == AlgoPosition && !editing)
            continue;
        // A selected ROI hides the others, except in move mode 2, where SlotMove shifts the whole
        // set and all of them need to be seen.
        if (selection && r != selectedRoi && moveTarget != 2)
            continue;

        // Two squares inside the box show the filter size and the alarm area. For x from 100 to
        // 180 the centre is 140 and q is 20, so they sit around 120 and 160; an alarm area of 50
        // gives a side of 7.
        if (editing && code == AlgoDefect && (!selection || r == selectedRoi)) {
            const cv::Rect box = RoiImageBox(store, step, r);
            const int x1 = box.x, y1 = box.y, x2 = box.x + box.width - 1, y2 = box.y + box.height - 1;
            const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, q = (x2 - x1) / 4;
            const int f = param.showAllParams ? store.minWH[step][r] : param.filterSize;
            const int alarmArea = param.showAllParams ? store.area[step][r] : param.alarmArea;
            // Negative areas are raised to 0 first, because the root would be NaN and converting
            // that to int is undefined.
            const int a = int(std::sqrt(double(std::max(alarmArea, 0))));
            painter.setPen(Qt::blue);
            painter.drawRect(QRectF((cx - q) * roiScaleX - f / 2, cy * roiScaleY - f / 2, f, f));
            painter.setPen(kAreaColour);
            painter.drawRect(QRectF((cx + q) * roiScaleX - a / 2, cy * roiScaleY - a / 2, a, a));
        }

        // A ROI counts as failed when the view as a whole is not OK and its own result is bad, so
        // nothing turns red while cameraOk holds.
        const bool failed = !cameraOk && !roiOk[step][r];
        // Alarm boxes use the viewScale factors rather than the viewToScreen ones of the ROI
        // outlines, hence a save and restore of their own.
        if (failed && ds == 2 && source == 1) {
            painter.save();
            painter.scale(viewScaleX, viewScaleY);
            painter.setPen(Qt::red);
            DrawAlarmBoxes(painter, alarmBoxes[step][r]);
            painter.restore();
        }

        painter.save();
        painter.scale(viewToScreenX, viewToScreenY);
        painter.setPen(ds == 0 ? QColor(Qt::darkBlue) : (failed ? QColor(Qt::red) : QColor(Qt::green)));
        QPoint anchor;
        bool drawn = true;
        switch (shape) {
        case RoiShapeRect:
            store.rects[step][r].Draw(&painter);
            anchor = store.rects[step][r].rect.topLeft();
            break;
        case RoiShapeCircle:
            store.circles[step][r].Draw(&painter);
            anchor = store.circles[step][r].rect.topLeft();
            break;
        case RoiShapePolygon: {
            const RoiPolygon& polygon = store.polygons[step][r];
            polygon.Draw(&painter);
            if (polygon.count > 0 && int(polygon.points.size()) >= polygon.count)
                anchor = polygon.points[0];
            if (editing && r == selectedRoi && moveObject >= 0 && moveObject < polygon.count &&
                moveObject < int(polygon.points.size())) {
                const QPoint v = polygon.points[moveObject];
                painter.save();
                painter.setPen(QPen(Qt::cyan, 2));
                // A QRect built from two points includes both, so -5 to +4 makes a ring 10 pixels
                // wide around the vertex.
                painter.drawEllipse(QRect(QPoint(v.x() - 5, v.y() - 5), QPoint(v.x() + 4, v.y() + 4)));
                painter.restore();
            }
            break;
        }
        default:
            // An unknown shape gets neither outline nor label, as it has no anchor.
            drawn = false;
            break;
        }
        if (drawn) {
            // With a ROI selected its label stands on the template line.
            if (!selection)
                // Unclipped: the large layout's font is taller than the box.
                painter.drawText(QRect(anchor.x(), anchor.y() - 26, 400, 25),
                                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                                 RoiLabel(store, step, r, roiValue[step][r], RoiLabelKind::View));
        }
        painter.restore();
    }
}

// Draws the unfinished shape of the current tool while editAction is 1: tool 1 a rectangle, 2 a
// polygon, 4 a circle.
void CammerWidget::PaintSketch(QPainter& painter)
{
    if (editAction != 1)
        return;
    painter.setPen(Qt::green);
    switch (gMainWindowBase->drawTool) {
    case 2: {
        painter.setPen(QPen(Qt::green, 2));
        const int n = std::clamp(sketchPointCount, 0, kMaxPolygonPoints);
        // Joins each point to the one before, so a single point gives no line and the outline
        // stays open. The ring below marks the first point.
        for (int i = 1; i < n; ++i)
            painter.drawLine(sketchPoints[i - 1], sketchPoints[i]);
        if (n > 0) {
            const QPoint p = sketchPoints[0];
            painter.setPen(QPen(Qt::cyan, 2));
            painter.drawEllipse(QRect(QPoint(p.x() - 5, p.y() - 5), QPoint(p.x() + 4, p.y() + 4)));
        }
        break;
    }
    case 4:
        sketchCircle.Draw(&painter);
        break;
    case 1:
        sketchRect.Draw(&painter);
        break;
    default:
        break;
    }
}
