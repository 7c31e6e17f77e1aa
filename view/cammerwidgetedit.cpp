// Touch editing of the ROIs of the edited step on the view shown alone, and
// the view's handling of a touch outside the editor (grid selection, side
// menu, panning).

#include "cammerwidget.h"

#include "cameraglobals.h"
#include "combobox.h"
#include "drawroieditor.h"
#include "drawroiwidget.h"
#include "globals.h"
#include "imageutils.h"
#include "langtext.h"
#include "machinetype.h"
#include "mainwindowbase.h"
#include "numberinput.h"
#include "resultimages.h"
#include "roicheck.h"
#include "roistore.h"
#include "systemparam.h"
#include "uilayout.h"
#include "visionlib.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Two minutes, started afresh by each press on the view.
constexpr int kMenuCollapseMs = 120000;
// A new rectangle or circle must extend more than this to the right and down.
constexpr int kMinSketchExtent = 9;
// A tap this close (in x and in y) to the first point closes a polygon.
constexpr int kCloseDistance = 9;
// A freehand stroke with fewer points is dropped on release.
constexpr int kMinFreehandPoints = 6;
// A move starts only this many image pixels away from where it began.
constexpr int kMoveThresholdImagePx = 3;
// Most points SavePolygon hands on, and where a freehand stroke stops collecting.
constexpr int kMaxUsedPolygonPoints = kMaxPolygonPoints - 1;

// count and the stored points may disagree, and the smaller one bounds the index: a count of 5
// with 4 points stored gives 4.
int PolygonUsed(const RoiPolygon& polygon)
{
    return std::clamp(std::min(polygon.count, int(polygon.points.size())), 0, kMaxPolygonPoints);
}

// Never null: without a main window, reads and writes go to one shared fallback object. Ask again
// in each method rather than keeping the reference, because the real window may appear later.
MainWindowBase& Main()
{
    static MainWindowBase fallback;
    return gMainWindowBase ? *gMainWindowBase : fallback;
}

// Moving far enough from the start of a drag (finger jitter is ignored).
bool BeyondMoveThreshold(const QPoint& from, const QPoint& to, float scaleX, float scaleY)
{
    // Dividing by the scale turns display pixels into image pixels, and one axis is enough. At
    // scale 2 a shift of 5 is 2.5 image pixels and ignored, while 6 is 3 and counts.
    return std::abs(to.x() - from.x()) / scaleX >= kMoveThresholdImagePx ||
           std::abs(to.y() - from.y()) / scaleY >= kMoveThresholdImagePx;
}

}  // namespace

// Clamped because the result indexes the per-step arrays without further checks.
int CammerWidget::EditStep() const
{
    return std::clamp(Main().editStep, 0, kDetectSteps - 1);
}

// Gives 0 without an edit store, so loops over the ROIs do nothing and a true ValidRoi also proves
// that editRois exists.
int CammerWidget::EditRoiCount() const
{
    return editRois ? std::clamp(editRois->roiCount[EditStep()], 0, kMaxRois) : 0;
}

bool CammerWidget::ValidRoi(int roi) const
{
    return roi >= 0 && roi < EditRoiCount();
}

// Does not check its arguments: the store must exist and roi must be a valid slot. handle may be
// null, as RoiUnder passes it, and an unknown shape type leaves it untouched.
bool CammerWidget::HandleAt(int roi, const QPoint& p, int* handle) const
{
    const int s = EditStep();
    switch (editRois->shapeType[s][roi]) {
    case RoiShapeRect:
        return editRois->rects[s][roi].HitTest(p, handle);
    case RoiShapeCircle:
        return editRois->circles[s][roi].HitTest(p, handle);
    case RoiShapePolygon:
        return editRois->polygons[s][roi].HitTest(p, handle);
    default:
        return false;
    }
}

bool CammerWidget::RoiUnder(int roi, const QPoint& p) const
{
    const int s = EditStep();
    bool inside = false;
    switch (editRois->shapeType[s][roi]) {
    case RoiShapeRect:
        inside = editRois->rects[s][roi].ContainsNear(p);
        break;
    case RoiShapeCircle:
        inside = editRois->circles[s][roi].ContainsNear(p);
        break;
    case RoiShapePolygon:
        inside = editRois->polygons[s][roi].Contains(p);
        break;
    default:
        return false;
    }
    // The handle test adds touches that lie on a handle or vertex but outside the shape's own
    // area, which matters for polygons as their inside test is the plain one.
    return inside || HandleAt(roi, p, nullptr);
}

bool CammerWidget::MoveRoiBy(int roi, const QPoint& delta)
{
    const int s = EditStep();
    switch (editRois->shapeType[s][roi]) {
    case RoiShapeRect: {
        QRect& rect = editRois->rects[s][roi].rect;
        rect.translate(delta);
        // The true flag asks for a push back inside the display that keeps the size; MoveShape
        // passes false while resizing.
        CheckInRange(rect, true);
        return true;
    }
    case RoiShapeCircle: {
        RoiCircle& circle = editRois->circles[s][roi];
        circle.rect.translate(delta);
        CheckInRange(circle.rect, true);
        // Only the rectangle was moved, so the circle has to be fitted to it again.
        circle.FitToRect();
        return true;
    }
    case RoiShapePolygon: {
        RoiPolygon& polygon = editRois->polygons[s][roi];
        const int n = PolygonUsed(polygon);
        // All vertices are tested before one is moved, so a refused move leaves the polygon whole.
        // With a view 800 wide the limit is 797: a vertex at x = 795 may move by 1 but not by 2.
        for (int i = 0; i < n; ++i) {
            const QPoint v = polygon.points[i] + delta;
            if (v.x() < 3 || v.y() < 3 || v.x() >= width() - 3 || v.y() >= height() - 3)
                return false;
        }
        for (int i = 0; i < n; ++i)
            polygon.points[i] += delta;
        return true;
    }
    default:
        return true;
    }
}

// The selected flag lives in the shape, apart from selectedRoi. FindSelectedRoi brings the index
// in line with the flag.
bool CammerWidget::RoiSelectedFlag(int roi) const
{
    const int s = EditStep();
    switch (editRois->shapeType[s][roi]) {
    case RoiShapeRect:
        return editRois->rects[s][roi].IsSelected();
    case RoiShapeCircle:
        return editRois->circles[s][roi].IsSelected();
    case RoiShapePolygon:
        return editRois->polygons[s][roi].IsSelected();
    default:
        return false;
    }
}

// Changes the flag alone; callers set selectedRoi themselves, and the two must be kept in step.
void CammerWidget::SetRoiSelectedFlag(int roi, bool on)
{
    const int s = EditStep();
    switch (editRois->shapeType[s][roi]) {
    case RoiShapeRect:
        editRois->rects[s][roi].SetSelected(on);
        break;
    case RoiShapeCircle:
        editRois->circles[s][roi].SetSelected(on);
        break;
    case RoiShapePolygon:
        editRois->polygons[s][roi].SetSelected(on);
        break;
    default:
        break;
    }
}

// Call this after each change of display geometry, or the mask keeps the old outline. The order
// matters: scale first, then the image geometry, then the mask. It accepts a slot just past the
// current count, which lets new ROIs be built before they are counted.
void CammerWidget::RebuildEditRoi(int roi)
{
    const int s = EditStep();
    switch (editRois->shapeType[s][roi]) {
    case RoiShapeRect: {
        RoiRect& rect = editRois->rects[s][roi];
        rect.SetScale(roiScaleX, roiScaleY);
        rect.UpdateImageRect();
        editMasks[s][roi] = rect.CreateMask();
        break;
    }
    case RoiShapeCircle: {
        RoiCircle& circle = editRois->circles[s][roi];
        circle.SetScale(roiScaleX, roiScaleY);
        circle.UpdateImageGeometry();
        editMasks[s][roi] = circle.CreateMask();
        break;
    }
    case RoiShapePolygon: {
        RoiPolygon& polygon = editRois->polygons[s][roi];
        polygon.SetScale(roiScaleX, roiScaleY);
        polygon.UpdateImagePoints();
        editMasks[s][roi] = polygon.CreateMask();
        break;
    }
    default:
        break;
    }
}

bool CammerWidget::HitTestSelectedRoi(const QPoint& p)
{
    return editRois && ValidRoi(selectedRoi) && RoiUnder(selectedRoi, p);
}

// Starts at the selected ROI so that a tap on overlapping ROIs keeps the current one: with 4 ROIs
// and 2 selected the order is 2, 3, 0, 1. It sets only the index, and the caller sets the flag.
// With no ROIs the loop does not run, so the modulo never sees 0.
bool CammerWidget::SelectRoiAt(const QPoint& p)
{
    const int n = EditRoiCount();
    const int start = ValidRoi(selectedRoi) ? selectedRoi : 0;
    for (int k = 0; k < n; ++k) {
        const int r = (start + k) % n;
        if (RoiUnder(r, p)) {
            selectedRoi = r;
            // SlotNextROI later steps through the ROIs under this point.
            lastHitPoint = p;
            return true;
        }
    }
    return false;
}

// Unlike SelectRoiAt this changes nothing, so it can be asked on each mouse move.
bool CammerWidget::IsOverAnyRoi(const QPoint& p)
{
    const int n = EditRoiCount();
    for (int r = 0; r < n; ++r)
        if (RoiUnder(r, p))
            return true;
    return false;
}

// When no shape carries the flag, selectedRoi keeps its old value, so a false result does not mean
// it is -1.
bool CammerWidget::FindSelectedRoi()
{
    const int n = EditRoiCount();
    for (int r = 0; r < n; ++r)
        if (RoiSelectedFlag(r)) {
            selectedRoi = r;
            return true;
        }
    return false;
}

// Leaves the selection and shapeDrag alone. Resetting the count is enough to discard the sketch
// points, as the next ones overwrite them.
void CammerWidget::ClearDrawing()
{
    polygonAction = false;
    editAction = 0;
    Main().drawTool = 0;
    sketchPointCount = 0;
}

void CammerWidget::DeselectRoi()
{
    ClearDrawing();
    if (selectedRoi != -1) {
        // The index may belong to another step or to a deleted ROI by now; then no flag is touched
        // and only the index is dropped.
        if (editRois && ValidRoi(selectedRoi))
            SetRoiSelectedFlag(selectedRoi, false);
        selectedRoi = -1;
    }
}

// Ask this before using roiCount as the index of a new ROI: at kMaxRois that slot is past the end
// of the arrays. editRois must exist.
bool CammerWidget::StepIsFull(int step)
{
    if (editRois->roiCount[step] < kMaxRois)
        return false;
    editor::Warn(36);
    return true;
}

// The shape must already be in slot n, and n must be the current count. The first ROI of a step
// takes its kind from the system parameters, later ones copy the ROI before them. Branches that
// leave out minWH or area keep what the slot held.
void CammerWidget::ApplyNewRoiDefaults(int s, int n)
{
    RoiStore& st = *editRois;
    const SystemParam& sp = *gSystemParam;
    if (n == 0) {
        // The first enabled kind wins, so with both spot and black area enabled the new ROI
        // becomes a spot ROI.
        if (sp.spotEnabled) {
            st.algorithm[s][n] = AlgoSpot;
            st.minWH[s][n] = 12800;
            st.sensitivity[s][n] = 80;
            st.area[s][n] = 500;
        } else if (sp.blackAreaEnabled) {
            st.algorithm[s][n] = AlgoBlackArea;
            st.sensitivity[s][n] = 50;
            st.area[s][n] = 100;
        } else if (sp.whiteAreaEnabled) {
            st.algorithm[s][n] = AlgoWhiteArea;
            st.sensitivity[s][n] = 200;
            st.area[s][n] = 100;
        } else if (sp.similarityEnabled) {
            st.algorithm[s][n] = AlgoSimilarity;
            st.sensitivity[s][n] = 80;
        } else if (sp.whiteNumberEnabled) {
            st.algorithm[s][n] = AlgoWhiteCount;
            st.minWH[s][n] = 5;
            st.sensitivity[s][n] = 128;
            st.area[s][n] = 1;
        } else {
            // Temperature needs both the alarm setting and a thermal camera; otherwise it is the
            // defect check.
            st.algorithm[s][n] = sp.temperatureAlarm && isThermal ? AlgoTemperature : AlgoDefect;
            st.minWH[s][n] = sp.filterSize;
            st.sensitivity[s][n] = 25;
            st.area[s][n] = sp.alarmArea;
        }
    } else {
        st.algorithm[s][n] = st.algorithm[s][n - 1];
        st.minWH[s][n] = st.minWH[s][n - 1];
        st.sensitivity[s][n] = st.sensitivity[s][n - 1];
        st.area[s][n] = st.area[s][n - 1];
    }
    roiValue[s][n] = 0;
    // ngOutput has one entry per ROI number and none per step, so only step 0 may write it.
    if (s == 0)
        st.ngOutput[n] = 0;
    // Raising the count comes last, because from here on ValidRoi and the hit tests accept slot n.
    st.roiCount[s] = n + 1;
}

QPoint CammerWidget::TouchPoint(const QMouseEvent* event)
{
    // Nearest integers, halves away from zero.
    return QPoint(int(std::lround(event->localPos().x())), int(std::lround(event->localPos().y())));
}

QPoint CammerWidget::DisplayPoint(const QPoint& touch) const
{
    const MainWindowBase& mw = Main();
    const double scale = mw.zoomScale > 0.0 ? mw.zoomScale : 1.0;
    // Undoes the pan, then the zoom: touch 500 with offset 100 and scale 2 gives 200. A scale of 0
    // or less counts as 1 to avoid dividing by it.
    return QPoint(int((touch.x() - mw.zoomOffsetX) / scale), int((touch.y() - mw.zoomOffsetY) / scale));
}

void CammerWidget::UpdateCursorPosition(int x, int y)
{
    MainWindowBase& mw = Main();
    const double scale = mw.zoomScale > 0.0 ? mw.zoomScale : 1.0;
    if (gShowW <= 0 || gShowH <= 0)
        return;
    // For touch 500, offset 100, scale 2, an image 640 wide and gShowW = 1280 this is 400 * 640 /
    // 2560 = 100. The result is not limited to the image, so a touch beside a panned picture gives
    // a pixel outside it.
    mw.cursorX = int((x - mw.zoomOffsetX) * imageWidth / (gShowW * scale));
    mw.cursorY = int((y - mw.zoomOffsetY) * imageHeight / (gShowH * scale));
}

// Adds the way since the last touch and then makes this touch the last one; otherwise each move
// would add the whole distance again. From touchX 200, moves to 215 and 220 shift the picture by
// 15 and then 5.
void CammerWidget::Pan(int x, int y)
{
    MainWindowBase& mw = Main();
    mw.zoomOffsetX += x - mw.touchX;
    mw.zoomOffsetY += y - mw.touchY;
    mw.touchX = x;
    mw.touchY = y;
    update();
}

// Notes the touch, wakes the side menu, then takes one of three ways: the grid picks a camera, the
// editor on the live picture goes to PressInEditor, and otherwise only the cursor is set. A view
// without a slot skips all three.
void CammerWidget::mousePressEvent(QMouseEvent* event)
{
    MainWindowBase& mw = Main();
    const QPoint touch = TouchPoint(event);
    if (IsShownAlone()) {
        // Starting point for Pan, which measures each move from here.
        mw.touchX = touch.x();
        mw.touchY = touch.y();
        UpdateCursorPosition(touch.x(), touch.y());
    }

    mw.RestartSideMenuCollapse(kMenuCollapseMs);
    if (mw.displayState < 2) {
        if (mw.SideMenuHidden()) {
            mw.ShowSideMenu();
            if (gNumberInput)
                gNumberInput->HideUpdate();
        } else {
            mw.ExpandSideMenu();
        }
    }

    const int slot = ViewSlot();
    if (slot >= 0) {
        // showCamera equal to gCameraCount stands for the grid, while a smaller value is the slot
        // shown alone.
        if (mw.showCamera == gCameraCount) {
            // A tap on a grid cell only picks that camera.
            mw.showCamera = slot;
            mw.ChangeCammer();
            // Keeps the editor's camera list on the camera just picked.
            if (mw.displayState == 2 && gEditorSource == 1 && mw.drawRoiWidget && mw.drawRoiWidget->cameraCombo)
                mw.drawRoiWidget->cameraCombo->setCurrentIndex(slot);
        } else if (gEditorSource == 0 && editRois) {
            editAction = 0;
            pressed = true;
            const QPoint p = DisplayPoint(touch);
            if (mw.copyArmed) {
                // Disarmed before the copy, so the arming serves one press even when SlotCopyArea
                // ends without copying.
                mw.copyArmed = false;
                SlotCopyArea(p);
                return;
            }
            PressInEditor(p);
        } else {
            setCursor(Qt::ArrowCursor);
        }
    }
    QWidget::mousePressEvent(event);
}

// Chooses what the drag that follows will do. editAction 2 moves a ROI, 3 drags a handle or
// vertex, 5 waits for the first move of a new box, and 1 is a sketch in progress. drawTool 0
// selects, 1 draws a rectangle, 4 a circle and 2 a polygon. The move and release handlers act on
// these values.
void CammerWidget::PressInEditor(const QPoint& p)
{
    MainWindowBase& mw = Main();
    const int s = EditStep();
    if (mw.drawTool == 0) {
        if (!FindSelectedRoi()) {
            // The tap that selects a ROI also starts moving it, without a second touch. Handles
            // are not tested here; they react once the ROI is selected.
            if (SelectRoiAt(p)) {
                SetRoiSelectedFlag(selectedRoi, true);
                setCursor(Qt::SizeAllCursor);
                dragOrigin = p;
                moveObject = 0;
                editAction = 2;
                const int type = editRois->shapeType[s][selectedRoi];
                // polygonAction sends the moves through MoveWithoutShape and shapeDrag sends them
                // through MoveShape, so exactly one is set per drag.
                if (type == RoiShapePolygon) {
                    polygonAction = true;
                } else if (type == RoiShapeRect) {
                    shapeDrag = true;
                    sketchRect.rect = editRois->rects[s][selectedRoi].rect;
                } else if (type == RoiShapeCircle) {
                    shapeDrag = true;
                    sketchCircle.rect = editRois->circles[s][selectedRoi].rect;
                    sketchCircle.FitToRect();
                }
            }
        } else if (!HitTestSelectedRoi(p)) {
            if (ValidRoi(selectedRoi)) {
                // Kept so that an armed copy can still find its source after the selection is
                // gone.
                previousRoi = selectedRoi;
                SetRoiSelectedFlag(selectedRoi, false);
            }
            selectedRoi = -1;
            setCursor(Qt::CrossCursor);
            dragPoint = dragOrigin = p;
        } else {
            const int type = editRois->shapeType[s][selectedRoi];
            // Tested before the move, because a handle also lies within the grown ROI and would
            // otherwise never resize it. The call fills hitHandle for the drag.
            if (HandleAt(selectedRoi, p, &hitHandle)) {
                editAction = 3;
            } else {
                setCursor(Qt::SizeAllCursor);
                editAction = 2;
            }
            if (type == RoiShapePolygon) {
                polygonAction = true;
            } else {
                shapeDrag = true;
                if (type == RoiShapeRect) {
                    sketchRect.rect = editRois->rects[s][selectedRoi].rect;
                } else {
                    sketchCircle.rect = editRois->circles[s][selectedRoi].rect;
                    sketchCircle.FitToRect();
                }
            }
            dragOrigin = p;
        }
        update();
        return;
    }

    setCursor(Qt::CrossCursor);
    dragPoint = dragOrigin = p;
    if (mw.drawTool == 1 || mw.drawTool == 4) {
        if (mw.drawTool == 1) {
            sketchRect = RoiRect();
            // Both corners start at the touch, so the extent is 0 until a move sets the bottom
            // right one.
            sketchRect.rect.setCoords(p.x(), p.y(), p.x(), p.y());
        } else {
            sketchCircle = RoiCircle();
            sketchCircle.rect.setCoords(p.x(), p.y(), p.x(), p.y());
            sketchCircle.FitToRect();
        }
        // A release while this is still 5 means there was no drag, and the tool is put away
        // without a ROI.
        editAction = 5;
        shapeDrag = true;
        return;
    }
    if (mw.drawTool != 2)
        return;
    editAction = 1;
    polygonAction = true;
    // A freehand stroke collects its points in the move handler, so the press adds none.
    if (mw.freehandDraw)
        return;
    // Keeps the index inside sketchPoints. The tap that finds the array full is not stored, and
    // the count drops by one, so the next tap replaces the last point.
    if (sketchPointCount >= kMaxPolygonPoints) {
        editor::Warn(35);
        sketchPointCount = kMaxUsedPolygonPoints;
    } else if (sketchPointCount > 0 && std::abs(p.x() - sketchPoints[0].x()) <= kCloseDistance &&
               std::abs(p.y() - sketchPoints[0].y()) <= kCloseDistance) {
        // The closing tap is not stored as a point. With the first point at (100, 100), a tap at
        // (108, 95) closes the outline, while one at (110, 100) adds a corner.
        if (mw.drawRoiWidget)
            mw.drawRoiWidget->SlotDrawPloygn();
        else
            SavePolygon();
    } else {
        // sketchPointCount is the next free slot, and the branch above has made sure that it is
        // inside the array.
        sketchPoints[sketchPointCount++] = p;
    }
    update();
}

void CammerWidget::mouseMoveEvent(QMouseEvent* event)
{
    MainWindowBase& mw = Main();
    const QPoint touch = TouchPoint(event);
    if (IsShownAlone())
        UpdateCursorPosition(touch.x(), touch.y());
    if (ViewSlot() < 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const bool leftHeld = event->buttons() & Qt::LeftButton;
    // A scale of up to 1.1 counts as not zoomed, so the picture does not slide.
    const bool canPan = mw.zoomControlState == 2 && mw.zoomScale > 1.1 && leftHeld;
    if ((gEditorSource == -1 || gEditorSource == 1) && canPan)
        Pan(touch.x(), touch.y());
    // Here panning is left to MoveWithoutShape, which does it only when no ROI is under the touch.
    if (gEditorSource == 0 && editRois) {
        const QPoint p = DisplayPoint(touch);
        if (shapeDrag)
            MoveShape(p);
        else
            MoveWithoutShape(p, event);
    }
    QWidget::mouseMoveEvent(event);
}

void CammerWidget::MoveWithoutShape(const QPoint& p, QMouseEvent* event)
{
    MainWindowBase& mw = Main();
    const int s = EditStep();
    if (!polygonAction) {
        // Cursor feedback only.
        int handle = -1;
        if (ValidRoi(selectedRoi) && HandleAt(selectedRoi, p, &handle)) {
            // A polygon's vertex, else a handle of the rectangle or circle.
            static const Qt::CursorShape byHandle[8] = {
                Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                Qt::SizeHorCursor,   Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor};
            const bool vertex = editRois->shapeType[s][selectedRoi] == RoiShapePolygon;
            // A vertex index can exceed 7, so polygons get one fixed cursor and the table serves
            // the handles of the other shapes. The clamp keeps an unexpected handle inside the
            // table.
            setCursor(vertex ? Qt::SizeFDiagCursor : byHandle[std::clamp(handle, 0, 7)]);
            return;
        }
        if (IsOverAnyRoi(p)) {
            setCursor(Qt::SizeAllCursor);
            return;
        }
        setCursor(Qt::ArrowCursor);
        // Reached only off all ROIs and handles, so dragging a ROI never pans the picture.
        if (mw.zoomControlState == 2 && mw.zoomScale > 1.1 && (event->buttons() & Qt::LeftButton)) {
            const QPoint touch = TouchPoint(event);
            Pan(touch.x(), touch.y());
        }
        return;
    }

    if (editAction == 2 && pressed && ValidRoi(selectedRoi) &&
        editRois->shapeType[s][selectedRoi] == RoiShapePolygon &&
        BeyondMoveThreshold(dragOrigin, p, roiScaleX, roiScaleY)) {
        dragPoint = p;
        // dragOrigin advances only when the move was accepted. Steps that are too small or refused
        // at the edge therefore add up, and the polygon catches up with the finger once it can
        // move again.
        if (MoveRoiBy(selectedRoi, p - dragOrigin)) {
            RebuildEditRoi(selectedRoi);
            dragOrigin = p;
        }
    } else if (editAction == 3 && pressed && ValidRoi(selectedRoi) &&
               editRois->shapeType[s][selectedRoi] == RoiShapePolygon) {
        dragPoint = p;
        // The mask is not rebuilt while a vertex is dragged; the release does that once.
        editRois->polygons[s][selectedRoi].MoveVertex(hitHandle, dragOrigin, p, roiScaleX, roiScaleY);
        dragOrigin = p;
    } else if (editAction == 1 && mw.freehandDraw) {
        // Points beyond the limit are dropped without a message and the stroke goes on.
        if (sketchPointCount < kMaxUsedPolygonPoints)
            sketchPoints[sketchPointCount++] = p;
    }
    update();
}

// Changes display geometry only. The image geometry and mask of a dragged ROI follow in
// mouseReleaseEvent, and a new box becomes a ROI there too.
void CammerWidget::MoveShape(const QPoint& p)
{
    MainWindowBase& mw = Main();
    const int s = EditStep();
    const bool selected = ValidRoi(selectedRoi);
    const int type = selected ? editRois->shapeType[s][selectedRoi] : 0;
    if (editAction == 3 && selected) {
        dragPoint = p;
        if (type == RoiShapeRect) {
            RoiRect& rect = editRois->rects[s][selectedRoi];
            rect.ResizeByHandle(hitHandle, dragOrigin, p);
            // With false the rectangle is not treated as a move that must keep its size, which
            // suits a resize.
            CheckInRange(rect.rect, false);
        } else if (type == RoiShapeCircle) {
            RoiCircle& circle = editRois->circles[s][selectedRoi];
            circle.SetRadiusTo(p);
            CheckInRange(circle.rect, false);
            circle.FitToRect();
        }
        dragOrigin = p;
    } else if (editAction == 5) {
        // The first move turns the waiting sketch into a real one, and from now on the release
        // creates the ROI.
        editAction = 1;
        if (mw.drawTool == 4) {
            sketchCircle.rect.setBottomRight(p);
            sketchCircle.FitToRect();
        } else {
            sketchRect.rect.setBottomRight(p);
        }
        return;
    } else if (editAction == 1) {
        // For single coordinates the flag names the axis, true for x and false for y. It is not
        // the keep-size flag of the rectangle version.
        const QPoint corner(CheckInRange(p.x(), true), CheckInRange(p.y(), false));
        if (mw.drawTool == 4) {
            sketchCircle.rect.setBottomRight(corner);
            sketchCircle.FitToRect();
        } else {
            sketchRect.rect.setBottomRight(corner);
        }
    } else if (editAction == 2 && selected && BeyondMoveThreshold(dragOrigin, p, roiScaleX, roiScaleY)) {
        dragPoint = p;
        MoveRoiBy(selectedRoi, p - dragOrigin);
        // Advances even when MoveRoiBy pushed the ROI back from the edge, so later moves shift it
        // from where it stands and the finger may end up off it.
        dragOrigin = p;
    }
    update();
}

// The first block ends a box drag and clears shapeDrag; the second finishes moves, resizes and
// freehand strokes. Their order lets a rectangle or circle reach the rebuild in the same release.
// After CreateSketchRoi editAction is normally 0, so the second block has nothing left to do.
void CammerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    MainWindowBase& mw = Main();
    if (ViewSlot() < 0 || gEditorSource != 0 || !editRois) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (shapeDrag) {
        if (editAction == 5) {
            mw.drawTool = 0;
            editAction = 0;
            shapeDrag = false;
        } else if (editAction == 1) {
            CreateSketchRoi();
        } else if (editAction == 2 || editAction == 3) {
            shapeDrag = false;
        }
    }
    if (!shapeDrag) {
        if (editAction == 2 || editAction == 3) {
            if (ValidRoi(selectedRoi))
                RebuildEditRoi(selectedRoi);
            polygonAction = false;
            // A polygon drawn by taps passes both branches untouched: polygonAction and the points
            // stay until a tap near the first point closes it.
            editAction = 0;
        } else if (polygonAction && editAction == 1 && mw.freehandDraw) {
            if (sketchPointCount < kMinFreehandPoints) {
                ClearDrawing();
                UpdateParaPanel();
            } else {
                SavePolygon();
            }
        }
    }
    UpdateParaPanel();
    pressed = false;
    update();
    QWidget::mouseReleaseEvent(event);
}

void CammerWidget::CreateSketchRoi()
{
    MainWindowBase& mw = Main();
    const int s = EditStep();
    const bool circle = mw.drawTool == 4;
    const QRect box = circle ? sketchCircle.rect : sketchRect.rect;
    // Only a box dragged right and down far enough becomes a ROI.
    const bool bigEnough =
        box.right() - box.left() > kMinSketchExtent && box.bottom() - box.top() > kMinSketchExtent;
    // The extent is the difference of the edges: a drag from x = 100 to 109 gives 9 and is
    // refused, 110 gives 10 and passes. A drag to the left or upwards is negative and never
    // passes.
    if (bigEnough && (mw.drawTool == 1 || circle)) {
        if (StepIsFull(s)) {
            shapeDrag = false;
            return;
        }
        const int n = editRois->roiCount[s];
        // The old flag goes first, since FindSelectedRoi stops at the lowest flagged ROI and would
        // return the old one.
        if (ValidRoi(selectedRoi))
            SetRoiSelectedFlag(selectedRoi, false);
        if (circle) {
            editRois->circles[s][n] = sketchCircle;
            editRois->shapeType[s][n] = RoiShapeCircle;
        } else {
            editRois->rects[s][n] = sketchRect;
            editRois->shapeType[s][n] = RoiShapeRect;
        }
        // Works by shape type, so the shape and its type must be stored before this call. Slot n
        // counts as a ROI only after ApplyNewRoiDefaults.
        RebuildEditRoi(n);
        SetRoiSelectedFlag(n, true);
        ApplyNewRoiDefaults(s, n);
        selectedRoi = n;
    }
    // Also done for a box that was too small, so the tool has to be chosen again for each attempt.
    mw.drawTool = 0;
    editAction = 0;
    shapeDrag = false;
}

void CammerWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The default handler of QWidget calls mousePressEvent, so the second tap of a quick pair
    // still acts as a press, for instance to set a polygon corner.
    QWidget::mouseDoubleClickEvent(event);
}

// Turns the sketch points into a ROI. It does nothing unless a polygon sketch is in progress, so
// it can be called at other times without effect.
void CammerWidget::SavePolygon()
{
    MainWindowBase& mw = Main();
    if (!editRois || editAction != 1 || mw.drawTool != 2)
        return;
    const int s = EditStep();
    // Two points or fewer enclose no area. The sketch is kept on this return, so the user can go
    // on adding corners.
    if (StepIsFull(s) || sketchPointCount <= 2)
        return;
    const int n = editRois->roiCount[s];
    if (ValidRoi(selectedRoi))
        SetRoiSelectedFlag(selectedRoi, false);
    editRois->polygons[s][n].SetPoints(std::min(sketchPointCount, kMaxUsedPolygonPoints), sketchPoints);
    editRois->shapeType[s][n] = RoiShapePolygon;
    RebuildEditRoi(n);
    SetRoiSelectedFlag(n, true);
    ApplyNewRoiDefaults(s, n);
    selectedRoi = n;
    // Has to follow SetPoints, because it resets sketchPointCount.
    ClearDrawing();
    UpdateParaPanel();
    update();
}

// Puts a copy of a ROI at the touched point, with the settings of its source rather than the
// defaults for new ROIs. Nothing changes when the step has no ROI, the question is declined or the
// step is full.
void CammerWidget::SlotCopyArea(QPoint p)
{
    if (!editRois)
        return;
    const int s = EditStep();
    const int count = EditRoiCount();
    if (count == 0 || !editor::Ask(38))
        return;
    if (StepIsFull(s))
        return;
    // The source is the selected ROI, else the one selected before, else the last. The press that
    // arms nothing but misses a ROI clears the selection, which is why previousRoi is asked.
    int source = selectedRoi;
    if (!ValidRoi(source))
        source = ValidRoi(previousRoi) ? previousRoi : count - 1;
    const int n = count;
    RoiStore& st = *editRois;
    const int type = st.shapeType[s][source];
    st.shapeType[s][n] = type;
    if (type == RoiShapePolygon) {
        const RoiPolygon& from = st.polygons[s][source];
        const int used = PolygonUsed(from);
        std::vector<QPoint> points(size_t(std::max(used, 0)));
        const QPoint first = used > 0 ? from.points[0] : QPoint();
        for (int i = 0; i < used; ++i) {
            // The first vertex lands on the touch and the others keep their distance to it: with
            // the first at (100, 100) and p at (300, 200), a vertex at (140, 120) goes to (340,
            // 220). Range limits apply to each vertex alone, so a copy near the edge can change
            // its shape.
            const QPoint v = p + from.points[i] - first;
            points[size_t(i)] = QPoint(CheckInRange(v.x(), true), CheckInRange(v.y(), false));
        }
        st.polygons[s][n].SetPoints(used, points.data());
    } else if (type == RoiShapeCircle) {
        RoiCircle& copy = st.circles[s][n];
        copy = st.circles[s][source];
        const QRect& r = copy.rect;
        // r refers to the rectangle being moved, but the centre is worked out before translate
        // runs. Edges 100 and 200 have their centre at 150, so a touch at 300 shifts them to 250
        // and 350.
        copy.rect.translate(p - QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2));
        CheckInRange(copy.rect, true);
        copy.FitToRect();
    } else {
        RoiRect& copy = st.rects[s][n];
        copy = st.rects[s][source];
        const QRect& r = copy.rect;
        // Centres the copy on the touch, as for the circle.
        copy.rect.translate(p - QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2));
        CheckInRange(copy.rect, true);
    }
    RebuildEditRoi(n);
    st.minWH[s][n] = st.minWH[s][source];
    st.sensitivity[s][n] = st.sensitivity[s][source];
    st.area[s][n] = st.area[s][source];
    st.algorithm[s][n] = st.algorithm[s][source];
    roiValue[s][n] = 0;
    // Only step 0 owns the outputs, as in ApplyNewRoiDefaults.
    if (s == 0)
        st.ngOutput[n] = st.ngOutput[source];
    SetRoiSelectedFlag(source, false);
    SetRoiSelectedFlag(n, true);
    selectedRoi = n;
    // Counted only after shape, mask and settings are complete.
    st.roiCount[s] = n + 1;
    UpdateParaPanel();
    update();
}

// Steps through ROIs that lie over each other at the last tapped point. With 3 ROIs and 1 selected
// the order is 2, 0, 1; the current one comes last, so it stays selected when no other lies there.
// With none selected the search starts at 0.
void CammerWidget::SlotNextROI()
{
    if (!editRois)
        return;
    const int n = EditRoiCount();
    for (int k = 1; k <= n; ++k) {
        const int r = ((selectedRoi < 0 ? -1 : selectedRoi) + k) % n;
        if (RoiUnder(r, lastHitPoint)) {
            // Clears the old flag before the new one is set. It also drops a chosen drawing tool
            // and resets selectedRoi, which is harmless as r is already known.
            DeselectRoi();
            SetRoiSelectedFlag(r, true);
            selectedRoi = r;
            UpdateParaPanel();
            update();
            return;
        }
    }
}

// The box is taken before the slots shift, because afterwards index names another ROI. selectedRoi
// is left as it is, so the caller has to settle the selection.
void CammerWidget::DeleteROI(int index)
{
    if (!editRois || !ValidRoi(index))
        return;
    const int s = EditStep();
    RoiStore& st = *editRois;
    // The box may reach past the frame; only pixels of the frame are cleared.
    const cv::Rect box = RoiImageBox(st, s, index) & cv::Rect(0, 0, imageWidth, imageHeight);
    if (ignoreMasks[s] && box.width > 0 && box.height > 0) {
        // Clears the whole bounding box, not just the shape, so ignore points of a neighbour
        // within that box go as well. Clearing row by row leaves the pixels to the left and right
        // alone.
        for (int y = box.y; y < box.y + box.height; ++y)
            std::memset(ignoreMasks[s] + size_t(y) * imageWidth + box.x, 0, size_t(box.width));
    }
    SaveIgnoreMask(s);

    const int count = EditRoiCount();
    // Deleting 1 of 4 ROIs moves 2 to 1 and 3 to 2. The loop runs upwards so that each slot is
    // read before it is overwritten.
    for (int r = index; r + 1 < count; ++r) {
        const int type = st.shapeType[s][r + 1];
        if (type == RoiShapeRect)
            st.rects[s][r] = st.rects[s][r + 1];
        else if (type == RoiShapeCircle)
            st.circles[s][r] = st.circles[s][r + 1];
        else if (type == RoiShapePolygon)
            st.polygons[s][r] = st.polygons[s][r + 1];
        // This shares the pixels instead of copying them. That is enough here, because each source
        // slot is then given the next mask or, at the end, an empty one, so no two slots keep the
        // same pixels.
        editMasks[s][r] = editMasks[s][r + 1];
        st.shapeType[s][r] = type;
        st.minWH[s][r] = st.minWH[s][r + 1];
        st.sensitivity[s][r] = st.sensitivity[s][r + 1];
        st.area[s][r] = st.area[s][r + 1];
        st.algorithm[s][r] = st.algorithm[s][r + 1];
        if (s == 0)
            st.ngOutput[r] = st.ngOutput[r + 1];
    }
    editMasks[s][count - 1] = cv::Mat();
    st.roiCount[s] = count - 1;
}

// Clones, because assigning a cv::Mat shares its pixels and a change in one bank would show in the
// other. All slots are copied, also those past the ROI count, so no old mask stays behind.
void CammerWidget::CopyActiveMasksToEdit()
{
    const int steps = std::clamp(gDetectStepCount, 0, kDetectSteps);
    for (int s = 0; s < steps; ++s)
        for (int r = 0; r < kMaxRois; ++r)
            editMasks[s][r] = activeMasks[s][r].clone();
}

void CammerWidget::CopyEditMasksToActive()
{
    const SystemParam& sp = *gSystemParam;
    const int steps = std::clamp(gDetectStepCount, 0, kDetectSteps);
    for (int s = 0; s < steps; ++s) {
        // A source step of 0 or more means the step is filled from another one. Its masks come
        // from CopyPara, which reads the active bank, so the source steps must be copied here
        // before CopyPara runs.
        const bool mirrored = sp.syncMoldParams && SyncSourceStep(sp.machineType, s, sp.stepEnabled[0] != 0) >= 0;
        if (mirrored)
            continue;
        for (int r = 0; r < kMaxRois; ++r)
            activeMasks[s][r] = editMasks[s][r].clone();
    }
}

// Copies one ROI to the same slot of another step. ngOutput is left out because it has no step
// index, and the caller sets the target's ROI count.
void CammerWidget::CopyRoi(RoiStore& st, cv::Mat (*masks)[kMaxRois], int from, int to, int r)
{
    const int type = st.shapeType[from][r];
    if (type == RoiShapeRect) {
        st.rects[to][r] = st.rects[from][r];
        // The flag travels with the shape, so it is cleared to keep the copy from appearing
        // selected.
        st.rects[to][r].SetSelected(false);
    } else if (type == RoiShapeCircle) {
        st.circles[to][r] = st.circles[from][r];
        st.circles[to][r].SetSelected(false);
    } else if (type == RoiShapePolygon) {
        st.polygons[to][r] = st.polygons[from][r];
        st.polygons[to][r].SetSelected(false);
    }
    // A clone, so that the two steps never share mask pixels.
    masks[to][r] = masks[from][r].clone();
    st.shapeType[to][r] = type;
    st.minWH[to][r] = st.minWH[from][r];
    st.sensitivity[to][r] = st.sensitivity[from][r];
    st.area[to][r] = st.area[from][r];
    st.algorithm[to][r] = st.algorithm[from][r];
}

void CammerWidget::CopyPara()
{
    if (!activeRois || !gSystemParam)
        return;
    RoiStore& st = *activeRois;
    auto mirror = [&](int from, int to) {
        const int count = std::clamp(st.roiCount[from], 0, kMaxRois);
        // The target takes over the source's count, so surplus ROIs of its own drop out of use
        // although their slots are not cleared.
        st.roiCount[to] = count;
        for (int r = 0; r < count; ++r)
            CopyRoi(st, activeMasks, from, to, r);
    };
    // Whether the parameters are synced is the caller's to ask; here every
    // step that synced parameters would copy is copied, with the product
    // step on or off.
    const int type = gSystemParam->machineType;
    const int steps = std::clamp(StepCount(type, gSystemParam->detectNum), 0, kDetectSteps);
    for (int to = 0; to < steps; ++to) {
        const int from = SyncSourceStep(type, to, true);
        // A negative source means that the step keeps its own ROIs. If step 3 has source 1, it
        // receives the count, shapes, masks and settings of step 1.
        if (from >= 0)
            mirror(from, to);
    }
}
