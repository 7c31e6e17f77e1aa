/*
 * Drives the ROI editor with synthetic presses, moves and releases and checks the ROI store, the
 * masks and the editor state that result. Most input is given in display pixels of a 1024 x 768
 * area over a 512 x 384 image, so two display pixels make one image pixel. A gesture runs through
 * a tool or a hit test on press, an edit action while held, and a commit on release that also
 * rebuilds the ROI's mask. Later tests call deletion, step mirroring and mask copying directly and
 * compare the arrays before and after. Tests that loop over cases drop the selection and replace
 * the store first, so that each case starts with no ROI.
 */
#include "editfixture.h"


#include <QTest>

#include <QDir>
#include <QImage>

#include <cstring>

namespace {

using TouchEdit = EditTest;

struct DragCase {
    const char* name;
    int tool;
    QPoint from, to;
    bool made;
    int shape;
    QRect rect;  // display rectangle of the new ROI
};

// Both corners belong to a QRect, so a drag from 100 to 110 gives a rectangle 11 pixels wide. A
// rectangle needs 10 pixels of travel in both directions, a circle 11. A drag up and to the left
// counts as too small whatever its length, and a corner past the edge is pulled in to 1021, 765.
TEST_F(TouchEdit, DraggedBoxBecomesRoiOnlyWhenLargeEnoughRightAndDown)
{
    const DragCase cases[] = {
        {"rect 10 px", 1, {100, 100}, {110, 110}, true, RoiShapeRect, QRect(QPoint(100, 100), QPoint(110, 110))},
        {"rect 9 px wide", 1, {100, 100}, {109, 150}, false, 0, {}},
        {"rect 9 px high", 1, {100, 100}, {150, 109}, false, 0, {}},
        {"rect reversed", 1, {300, 300}, {200, 200}, false, 0, {}},
        {"rect corner clamped", 1, {900, 600}, {1023, 767}, true, RoiShapeRect,
         QRect(QPoint(900, 600), QPoint(1021, 765))},
        {"circle 10 px", 4, {100, 100}, {110, 110}, false, 0, {}},
        {"circle 11 px", 4, {100, 100}, {111, 111}, true, RoiShapeCircle, QRect(100, 100, 12, 12)},
        {"circle 11 x 10 px", 4, {100, 100}, {111, 110}, false, 0, {}},
        {"circle reversed", 4, {300, 300}, {200, 200}, false, 0, {}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes before the store is replaced: a selection kept over that step would be an index to
        // an ROI that no longer exists.
        view->DeselectRoi();
        *view->editRois = RoiStore(0);
        host.drawTool = c.tool;
        Drag(c.from, c.to);
        // A drag that is too small ends the tool just as a successful one does, so the user has to
        // pick the tool again for a second try.
        EXPECT_EQ(host.drawTool, 0);
        EXPECT_EQ(view->editAction, 0);
        EXPECT_FALSE(view->shapeDrag);
        ASSERT_EQ(Count(), c.made ? 1 : 0);
        if (!c.made) {
            EXPECT_EQ(view->selectedRoi, -1);
            continue;
        }
        EXPECT_EQ(view->selectedRoi, 0);
        EXPECT_EQ(view->editRois->shapeType[0][0], c.shape);
        const QRect rect = c.shape == RoiShapeRect ? view->editRois->rects[0][0].rect
                                                   : view->editRois->circles[0][0].rect;
        EXPECT_EQ(rect, c.rect);
        // The mask covers the ROI's box in image pixels, not display pixels, so its size has to
        // match imageRect after every edit.
        const QRect image = c.shape == RoiShapeRect ? view->editRois->rects[0][0].imageRect
                                                    : view->editRois->circles[0][0].imageRect;
        EXPECT_EQ(view->editMasks[0][0].cols, image.width());
        EXPECT_EQ(view->editMasks[0][0].rows, image.height());
    }
}

TEST_F(TouchEdit, PressWithoutDragMakesNothingAndClearsTool)
{
    host.drawTool = 1;
    Tap({200, 200});
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(host.drawTool, 0);
}

TEST_F(TouchEdit, FiftyFirstRoiShowsLimitAndKeepsTool)
{
    // The small boxes form a row at the top, up to x 803 and y 19, so the drag at 300, 300 hits
    // none of them and really tries to create an ROI.
    for (int i = 0; i < kMaxRois; ++i)
        AddEditRect(QRect(10 + 16 * i, 10, 10, 10));
    host.drawTool = 4;
    Drag({300, 300}, {400, 400});
    EXPECT_EQ(Count(), kMaxRois);
    ASSERT_EQ(warnBox.shown.size(), 1);
    EXPECT_EQ(warnBox.shown[0], LangText(36));
    // Unlike a drag that is too small, a refusal at the limit leaves the tool armed.
    EXPECT_EQ(host.drawTool, 4);
    EXPECT_FALSE(view->shapeDrag);

    // Closing a polygon and pasting are refused the same way.
    view->DeselectRoi();
    host.drawTool = 2;
    // The fourth tap is 3 pixels from the first point, so it asks to close the polygon. The limit
    // is met there, not when the single points are set.
    for (QPoint p : {QPoint(500, 500), QPoint(600, 500), QPoint(600, 600), QPoint(503, 503)})
        Tap(p);
    EXPECT_EQ(Count(), kMaxRois);
    EXPECT_EQ(warnBox.shown.size(), 2);
}

// Names the one setting that is switched on and the values a new ROI must then hold. The member
// pointer lets the loop set any of the flags with the same line.
struct DefaultsCase {
    const char* name;
    int SystemParam::*enabled;  // null: none of the threshold kinds
    bool thermal;
    int code;
    int minWH, sensitivity, area;
};

TEST_F(TouchEdit, FirstRoiOfStepTakesFirstEnabledKindAndLaterOnesCopyThePrevious)
{
    // A 7 in the expected values marks a slot the kind does not touch, since 7 is written there
    // beforehand. Similarity, for example, sets only the sensitivity to 80. With no flag set, or
    // with the temperature flag on a view that is not thermal, the defect kind is used.
    const DefaultsCase cases[] = {
        {"spot", &SystemParam::spotEnabled, false, AlgoSpot, 12800, 80, 500},
        {"black", &SystemParam::blackAreaEnabled, false, AlgoBlackArea, 7, 50, 100},
        {"white", &SystemParam::whiteAreaEnabled, false, AlgoWhiteArea, 7, 200, 100},
        {"similarity", &SystemParam::similarityEnabled, false, AlgoSimilarity, 7, 80, 7},
        {"white number", &SystemParam::whiteNumberEnabled, false, AlgoWhiteCount, 5, 128, 1},
        {"defect", nullptr, false, AlgoDefect, 3, 25, 50},
        {"temperature, thermal", &SystemParam::temperatureAlarm, true, AlgoTemperature, 3, 25, 50},
        {"temperature, not thermal", &SystemParam::temperatureAlarm, false, AlgoDefect, 3, 25, 50},
    };
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All flags are cleared before one is set, because the first enabled kind wins and a flag
        // left from the last case could hide the one under test.
        for (int SystemParam::*f : {&SystemParam::spotEnabled, &SystemParam::blackAreaEnabled,
                                    &SystemParam::whiteAreaEnabled, &SystemParam::similarityEnabled,
                                    &SystemParam::whiteNumberEnabled, &SystemParam::temperatureAlarm})
            param.*f = 0;
        if (c.enabled)
            param.*c.enabled = 1;
        view->isThermal = c.thermal;
        view->DeselectRoi();
        *view->editRois = RoiStore(0);
        // Slots not named by the kind keep what the store holds there.
        view->editRois->minWH[0][0] = view->editRois->sensitivity[0][0] = view->editRois->area[0][0] = 7;
        // Neither the outputs nor the measured value may be inherited by a new ROI, so they start
        // with values that a missing reset would leave visible.
        view->editRois->ngOutput[0] = view->editRois->ngOutput[1] = 3;
        view->roiValue[0][1] = 99;

        host.drawTool = 1;
        Drag({100, 100}, {200, 200});
        // The second ROI is a polygon on purpose: it has to take over the settings of the
        // rectangle before it, whatever the shapes. The last tap is 5 pixels from the first point
        // and closes it.
        host.drawTool = 2;
        for (QPoint p : {QPoint(300, 300), QPoint(400, 300), QPoint(400, 400), QPoint(305, 305)})
            Tap(p);
        ASSERT_EQ(Count(), 2);
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(view->editRois->algorithm[0][r], c.code) << r;
            EXPECT_EQ(view->editRois->minWH[0][r], c.minWH) << r;
            EXPECT_EQ(view->editRois->sensitivity[0][r], c.sensitivity) << r;
            EXPECT_EQ(view->editRois->area[0][r], c.area) << r;
            EXPECT_EQ(view->editRois->ngOutput[r], 0) << r;
        }
        EXPECT_EQ(view->roiValue[0][1], 0);
        EXPECT_EQ(view->editRois->shapeType[0][1], RoiShapePolygon);
    }
}

// Closing needs a tap less than 10 pixels from the first point in x and y, and three points
// already set. From 100, 100 the tap at 109, 91 is 9 away and closes; 110, 100 is 10 away and
// becomes the fourth point.
TEST_F(TouchEdit, TapNearFirstPointClosesPolygonOnlyFromThreePoints)
{
    struct Case {
        int points;
        QPoint closingTap;
        bool closed;
    } cases[] = {
        {3, {109, 91}, true},
        {3, {110, 100}, false},  // 10 px away: one more point
        {2, {105, 105}, false},
    };
    const QPoint corners[] = {{100, 100}, {300, 100}, {300, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        view->DeselectRoi();
        *view->editRois = RoiStore(0);
        host.drawTool = 2;
        for (int i = 0; i < c.points; ++i)
            Tap(corners[i]);
        Tap(c.closingTap);
        if (c.closed) {
            ASSERT_EQ(Count(), 1);
            const RoiPolygon& polygon = view->editRois->polygons[0][0];
            EXPECT_EQ(polygon.count, 3);
            EXPECT_TRUE(polygon.IsSelected());
            EXPECT_EQ(view->selectedRoi, 0);
            EXPECT_EQ(host.drawTool, 0);
            EXPECT_EQ(view->sketchPointCount, 0);
            EXPECT_FALSE(view->editMasks[0][0].empty());
        } else {
            EXPECT_EQ(Count(), 0);
            EXPECT_EQ(host.drawTool, 2);
            EXPECT_EQ(view->editAction, 1);
            // With only two points, a tap near the first one is ignored altogether: it neither
            // closes the polygon nor adds a third point, so the count stays 2.
            EXPECT_EQ(view->sketchPointCount, c.closingTap == QPoint(110, 100) ? 4 : 2);
        }
    }
}

// Freehand mode collects points from the held moves and closes on release, however far the end is
// from the start. Six moves give exactly six points, so press and release add none of their own;
// five moves leave nothing, and the sketch is cleared either way.
TEST_F(TouchEdit, FreehandStrokeNeedsSixPoints)
{
    for (int moves : {5, 6}) {
        SCOPED_TRACE(moves);
        view->DeselectRoi();
        *view->editRois = RoiStore(0);
        host.drawTool = 2;
        host.freehandDraw = true;
        Press({100, 100});
        const QPoint path[] = {{100, 100}, {200, 100}, {300, 150}, {300, 300}, {200, 300}, {100, 250}};
        for (int i = 0; i < moves; ++i)
            MoveHeld(path[i]);
        Release(path[moves - 1]);
        EXPECT_EQ(Count(), moves == 6 ? 1 : 0);
        EXPECT_EQ(host.drawTool, 0);
        EXPECT_EQ(view->sketchPointCount, 0);
        if (moves == 6)
            EXPECT_EQ(view->editRois->polygons[0][0].count, 6);
    }
}

TEST_F(TouchEdit, PolygonPointStoreEndsWithAMessageAndDropsTheLastPoint)
{
    host.drawTool = 2;
    Tap({500, 500});
    // Fills the store by setting the count directly instead of tapping that often. The next tap
    // finds no room, shows the message and takes one point away, so the tap after it fits again
    // and brings the count back to the maximum.
    view->sketchPointCount = kMaxPolygonPoints;
    Tap({600, 600});
    ASSERT_EQ(warnBox.shown.size(), 1);
    EXPECT_EQ(warnBox.shown[0], LangText(35));
    EXPECT_EQ(view->sketchPointCount, kMaxPolygonPoints - 1);
    Tap({610, 600});
    EXPECT_EQ(view->sketchPointCount, kMaxPolygonPoints);
}

// The threshold keeps a slightly shaky tap from shifting an ROI. It is measured in image pixels: 2
// of them are 4 display pixels and do nothing, 3 are 6 display pixels and move the ROI by the full
// distance, not just by the part past the threshold.
TEST_F(TouchEdit, MoveStartsOnlyThreeImagePixelsAway)
{
    struct Case {
        bool polygon;
        int imagePixels;
    } cases[] = {{false, 2}, {false, 3}, {true, 2}, {true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.polygon ? "polygon " : "rect ") << c.imagePixels);
        view->DeselectRoi();
        *view->editRois = RoiStore(0);
        if (c.polygon)
            AddEditPolygon({{200, 200}, {400, 200}, {400, 400}, {200, 400}});
        else
            AddEditRect(QRect(200, 200, 200, 200));
        const QRect before = c.polygon ? view->editRois->polygons[0][0].imageRect
                                       : view->editRois->rects[0][0].imageRect;
        const int d = 2 * c.imagePixels;  // display pixels
        Press({300, 300});
        EXPECT_EQ(view->selectedRoi, 0);
        // Action 2 is a move of the whole ROI, which a press inside it starts at once; the
        // distance is judged only when the pointer moves.
        EXPECT_EQ(view->editAction, 2);
        MoveHeld({300 + d, 300});
        Release({300 + d, 300});
        const QRect after = c.polygon ? view->editRois->polygons[0][0].imageRect
                                      : view->editRois->rects[0][0].imageRect;
        const int shift = c.imagePixels >= 3 ? c.imagePixels : 0;
        EXPECT_EQ(after, before.translated(shift, 0));
        EXPECT_EQ(view->editMasks[0][0].cols, after.width());
        EXPECT_EQ(view->editAction, 0);
    }
}

TEST_F(TouchEdit, DraggedRectangleStaysInsideDisplayWithItsSize)
{
    AddEditRect(QRect(800, 600, 100, 100));
    Press({850, 650});
    // The pointer travels 150 right and 110 down, which would put the right edge at 1049 and the
    // bottom at 809. The position is limited to 1021 and 765 instead and the size stays, so the
    // left edge ends at 1021 - 99 = 922, or 461 in the image.
    MoveHeld({1000, 760});
    Release({1000, 760});
    const QRect rect = view->editRois->rects[0][0].rect;
    EXPECT_EQ(rect.size(), QSize(100, 100));
    EXPECT_EQ(rect.right(), gShowW - 3);
    EXPECT_EQ(rect.bottom(), gShowH - 3);
    EXPECT_EQ(view->editRois->rects[0][0].imageRect.topLeft(), QPoint((gShowW - 102) / 2, (gShowH - 102) / 2));
}

TEST_F(TouchEdit, DraggedCircleStaysInsideDisplayWithItsRadius)
{
    AddCircle(view, view->editRois, view->editMasks, 0, QPoint(350, 250), 50);  // display box 600..799 x 400..599
    Press({700, 500});
    EXPECT_EQ(view->editAction, 2);
    // Unlimited, the box would reach x 1099 and y 859. It stops with its right edge at 1021, so
    // the left one is at 822 and the centre at 922. Centre, box and image radius must agree
    // afterwards, because each is stored separately.
    MoveHeld({1000, 760});
    Release({1000, 760});
    const RoiCircle& circle = view->editRois->circles[0][0];
    EXPECT_EQ(circle.radius, 100);
    EXPECT_EQ(circle.rect, QRect(QPoint(gShowW - 202, gShowH - 202), QPoint(gShowW - 3, gShowH - 3)));
    EXPECT_EQ(QPoint(circle.centerX, circle.centerY), QPoint(gShowW - 102, gShowH - 102));
    EXPECT_EQ(circle.imageRadius, 50);
    EXPECT_EQ(view->editMasks[0][0].cols, 100);
}

// A polygon is not pulled back to the edge like a rectangle: a step that would take any vertex too
// far is refused whole, so the shape cannot be distorted. The smallest x allowed is 3 and the
// largest 1020, so 9 - 6 passes and 8 - 6 does not.
TEST_F(TouchEdit, DraggedPolygonMovesOnlyWhileEveryVertexStaysThreePixelsInsideTheView)
{
    // Every drag is 6 display pixels (3 image pixels, the move threshold).
    struct Case {
        const char* name;
        int edgeX;  // x of the polygon's vertex nearest the edge it moves to
        int dx;
        bool moves;
    } cases[] = {
        {"left to x 3", 9, -6, true},
        {"left to x 2", 8, -6, false},
        {"right to width - 4", 1014, 6, true},
        {"right to width - 3", 1015, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->DeselectRoi();
        *view->editRois = RoiStore(0);
        const int far = c.dx < 0 ? c.edgeX + 200 : c.edgeX - 200;
        AddEditPolygon({{c.edgeX, 300}, {far, 200}, {far, 400}});
        const QVector<QPoint> before(view->editRois->polygons[0][0].points.begin(),
                                     view->editRois->polygons[0][0].points.begin() + 3);
        // The centre of gravity of the three corners lies inside the triangle and well away from
        // each corner, so the press starts a move and not the drag of a vertex.
        const QPoint grab((c.edgeX + 2 * far) / 3, 300);
        Press(grab);
        ASSERT_EQ(view->selectedRoi, 0);
        ASSERT_EQ(view->editAction, 2);
        MoveHeld(grab + QPoint(c.dx, 0));
        const RoiPolygon& polygon = view->editRois->polygons[0][0];
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(polygon.points[i], before[i] + QPoint(c.moves ? c.dx : 0, 0)) << "vertex " << i;
        // The drag goes on from where the polygon last moved: back the other
        // way it ends one step from the start either way.
        MoveHeld(grab - QPoint(c.dx, 0));
        Release(grab - QPoint(c.dx, 0));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(polygon.points[i], before[i] - QPoint(c.dx, 0)) << "vertex " << i;
        EXPECT_EQ(view->editMasks[0][0].cols, polygon.imageRect.width());
    }
}

// The cursor is tested for the selected ROI, so each shape is tapped in its middle before the
// hovering starts. The diagonal points of the circle are 71 pixels off the centre in x and y,
// which puts them on the outline of radius 100.
TEST_F(TouchEdit, HoverCursorShowsTheHandleOrVertexOfTheSelectedRoi)
{
    struct Hover {
        QPoint at;
        Qt::CursorShape cursor;
    };
    struct Case {
        const char* name;
        int shape;
        std::vector<Hover> hovers;
    } cases[] = {
        {"rectangle",
         RoiShapeRect,
         {{{200, 200}, Qt::SizeFDiagCursor},   // handle 0
          {{300, 200}, Qt::SizeVerCursor},     // 1
          {{399, 200}, Qt::SizeBDiagCursor},   // 2
          {{200, 300}, Qt::SizeHorCursor},     // 3
          {{399, 300}, Qt::SizeHorCursor},     // 4
          {{200, 399}, Qt::SizeBDiagCursor},   // 5
          {{300, 399}, Qt::SizeVerCursor},     // 6
          {{399, 399}, Qt::SizeFDiagCursor},   // 7
          {{300, 300}, Qt::SizeAllCursor},     // inside, on no handle
          {{800, 650}, Qt::ArrowCursor}}},
        {"circle",
         RoiShapeCircle,
         {{{300, 400}, Qt::SizeVerCursor},     // below the centre: 1
          {{200, 300}, Qt::SizeHorCursor},     // left: 3
          {{229, 371}, Qt::SizeFDiagCursor},   // lower left: 0
          {{371, 371}, Qt::SizeBDiagCursor},   // lower right: 2
          {{300, 300}, Qt::SizeAllCursor},
          {{800, 650}, Qt::ArrowCursor}}},
        {"polygon",
         RoiShapePolygon,
         {{{200, 200}, Qt::SizeFDiagCursor},   // every vertex alike
          {{399, 200}, Qt::SizeFDiagCursor},
          {{300, 210}, Qt::SizeAllCursor},     // near an edge, on no vertex
          {{300, 300}, Qt::SizeAllCursor},
          {{800, 650}, Qt::ArrowCursor}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->DeselectRoi();
        *view->editRois = RoiStore(0);
        if (c.shape == RoiShapeRect)
            AddEditRect(QRect(200, 200, 200, 200));
        else if (c.shape == RoiShapeCircle)
            AddCircle(view, view->editRois, view->editMasks, 0, QPoint(150, 150), 50);  // display (300, 300) r 100
        else
            AddEditPolygon({{200, 200}, {399, 200}, {399, 399}, {200, 399}});
        Tap({300, 300});
        ASSERT_EQ(view->selectedRoi, 0);
        for (const Hover& h : c.hovers) {
            // Sent with no button, so the move is a hover and cannot start or continue an edit.
            Send(view, QEvent::MouseMove, h.at, Qt::NoButton);
            EXPECT_EQ(view->cursor().shape(), h.cursor) << h.at.x() << "," << h.at.y();
        }
    }
}

TEST_F(TouchEdit, HandlesResizeTheSelectedRectangleAndCircle)
{
    AddEditRect(QRect(200, 200, 200, 200));
    AddCircle(view, view->editRois, view->editMasks, 0, QPoint(350, 250), 50);  // display centre (700, 500)
    Tap({300, 300});  // selects the rectangle
    ASSERT_EQ(view->selectedRoi, 0);
    // A press on a handle of the selected ROI resizes it with action 3, where a press further
    // inside would move it. The opposite corner at 200, 200 stays fixed and the grabbed one
    // follows the pointer.
    Press({399, 399});  // bottom-right corner handle
    EXPECT_EQ(view->editAction, 3);
    EXPECT_EQ(view->hitHandle, 7);
    MoveHeld({450, 420});
    Release({450, 420});
    EXPECT_EQ(view->editRois->rects[0][0].rect, QRect(QPoint(200, 200), QPoint(450, 420)));
    EXPECT_EQ(view->editMasks[0][0].cols, view->editRois->rects[0][0].imageRect.width());

    // The selection has to be given up before the other ROI can be tapped. The index is remembered
    // as the previous ROI, which pasting falls back on.
    Tap({20, 700});  // empty space: deselects
    EXPECT_EQ(view->selectedRoi, -1);
    EXPECT_EQ(view->previousRoi, 0);
    Tap({700, 500});
    ASSERT_EQ(view->selectedRoi, 1);
    Press({800, 500});  // on the outline, right of the centre
    EXPECT_EQ(view->editAction, 3);
    // The new radius is the distance from the centre to the pointer: 830 - 700 = 130. In the image
    // that is 65, and the mask is twice as wide, 130.
    MoveHeld({830, 500});
    Release({830, 500});
    EXPECT_EQ(view->editRois->circles[0][1].radius, 130);
    EXPECT_EQ(view->editRois->circles[0][1].imageRadius, 65);
    EXPECT_EQ(view->editMasks[0][1].cols, 130);
}

TEST_F(TouchEdit, DraggingAVertexReshapesThePolygon)
{
    AddEditPolygon({{200, 200}, {400, 200}, {400, 400}, {200, 400}});
    Tap({300, 300});
    ASSERT_EQ(view->selectedRoi, 0);
    Press({400, 400});
    EXPECT_EQ(view->editAction, 3);
    // For a polygon the handle number is the index of the vertex, so the third point moves and the
    // others stay.
    EXPECT_EQ(view->hitHandle, 2);
    MoveHeld({480, 460});
    Release({480, 460});
    EXPECT_EQ(view->editRois->polygons[0][0].points[2], QPoint(480, 460));
    // The vertex at 480, 460 is 240, 230 in the image. The right and bottom of a QRect are its
    // last pixels inside, so they are one less: 239 and 229.
    EXPECT_EQ(view->editRois->polygons[0][0].imageRect.bottomRight(), QPoint(239, 229));
}

// Panning needs the zoom controls in state 2 and a zoom clearly above 1; 1.1 is not enough. The
// picture source makes no difference. Steps add up: 30 and 20 give 50 in x, -10 and 5 give -5 in
// y.
TEST_F(TouchEdit, DragPansTheZoomedViewOnlyWithZoomControlsAndZoom)
{
    struct Case {
        int source;
        int controls;
        double zoom;
        bool pans;
    } cases[] = {
        {-1, 2, 2.0, true}, {1, 2, 2.0, true}, {-1, 2, 1.1, false}, {-1, 0, 2.0, false}, {0, 2, 2.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.controls << " " << c.zoom);
        gEditorSource = c.source;
        host.zoomControlState = c.controls;
        host.zoomScale = c.zoom;
        host.zoomOffsetX = host.zoomOffsetY = 0;
        Press({100, 100});
        MoveHeld({130, 90});
        MoveHeld({150, 95});
        Release({150, 95});
        EXPECT_EQ(host.zoomOffsetX, c.pans ? 50 : 0);
        EXPECT_EQ(host.zoomOffsetY, c.pans ? -5 : 0);
    }
}

// A widget point becomes a display point by taking off the offset and dividing by the zoom: (300 +
// 100) / 2 = 200 and (250 + 50) / 2 = 150. ROIs are stored in those unzoomed coordinates, so they
// keep their place when the zoom changes.
TEST_F(TouchEdit, TouchesGoThroughTheZoomAndSetTheCursorPoint)
{
    host.zoomScale = 2.0;
    host.zoomOffsetX = -100;
    host.zoomOffsetY = -50;
    host.drawTool = 1;
    Drag({300, 250}, {500, 450});
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(view->editRois->rects[0][0].rect, QRect(QPoint(200, 150), QPoint(300, 250)));
    // The press keeps its widget point; every move updates the image point.
    EXPECT_EQ(host.touchX, 300);
    EXPECT_EQ(host.touchY, 250);
    EXPECT_EQ(host.cursorX, 150);  // (500 + 100) x 512 / (1024 x 2)
    EXPECT_EQ(host.cursorY, 125);  // (450 + 50) x 384 / (768 x 2)
}

TEST_F(TouchEdit, TapOnGridCellOnlyPicksThatCamera)
{
    CammerWidget* second = AddView(512, 384);
    // A camera number equal to the count stands for the grid of all cameras. In that state a tap
    // chooses a camera, and the ROI placed under the tap proves that it does not also select.
    host.showCamera = gCameraCount;
    second->editRois->roiCount[0] = 0;
    AddRect(second, second->editRois, second->editMasks, 0, QRect(10, 10, 100, 100));
    host.sideMenuHidden = true;
    second->resize(512, 384);
    Send(second, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    Send(second, QEvent::MouseButtonRelease, {50, 50}, Qt::NoButton);
    EXPECT_EQ(host.showCamera, 1);
    EXPECT_EQ(host.changeCammerCalls, 1);
    EXPECT_EQ(second->selectedRoi, -1);
    EXPECT_FALSE(second->editRois->rects[0][0].IsSelected());
    EXPECT_EQ(host.sideMenuShown, 1);
    EXPECT_EQ(host.sideMenuCollapseMs, 120000);
}

TEST_F(TouchEdit, PressOnAnyPictureButTheTemplateGivesTheArrowCursor)
{
    for (int source : {-1, 1, 2, 3, 4}) {
        SCOPED_TRACE(source);
        gEditorSource = source;
        // Sets a different cursor first, so that the arrow can only come from the press.
        view->setCursor(Qt::CrossCursor);
        Press({300, 300});
        Release({300, 300});
        EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    }
    gEditorSource = 0;
    host.drawTool = 1;
    // The loop left the arrow, so the cross seen here is set by the press itself when a tool is
    // active on the template.
    Press({300, 300});
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
}

struct PasteCase {
    const char* name;
    bool yes;
    int selectBefore;    // ROI tapped before; -1 none
    bool tapEmptyAfter;  // then a tap on empty space
    int source;          // ROI copied; -1 nothing pasted
};

// The source is looked up in order: the selected ROI, then the one selected before, then the last
// in the store. The empty tap in the second case clears the selection but not the previous index,
// so ROI 0 is still copied instead of ROI 1.
TEST_F(TouchEdit, PasteCopiesSelectedOrPreviousOrLastRoiAtTheTap)
{
    const PasteCase cases[] = {
        {"selected", true, 0, false, 0},
        {"previous after empty tap", true, 0, true, 0},
        {"none selected: last", true, -1, false, 1},
        {"answered no", false, 0, false, -1},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        view->DeselectRoi();
        // Deselecting may leave an ROI remembered as the previous one, which would then be copied
        // in the case that expects the last.
        view->previousRoi = -1;
        *view->editRois = RoiStore(0);
        AddEditRect(QRect(100, 100, 40, 60));
        AddEditRect(QRect(300, 300, 80, 20));
        view->editRois->algorithm[0][0] = AlgoSpot;
        view->editRois->minWH[0][0] = 12800;
        view->editRois->minWH[0][1] = 4;
        view->editRois->ngOutput[0] = 2;
        view->editRois->ngOutput[1] = 1;
        if (c.selectBefore >= 0)
            Tap({120, 130});
        if (c.tapEmptyAfter)
            Tap({900, 100});
        chooseBox.answerYes = c.yes;
        host.copyArmed = true;
        Press({600, 500});
        // The paste is used up by the press whatever the answer is, so after a no the next press
        // is an ordinary one again.
        EXPECT_FALSE(host.copyArmed);
        EXPECT_EQ(chooseBox.asked.back(), LangText(38));
        if (c.source < 0) {
            EXPECT_EQ(Count(), 2);
            continue;
        }
        ASSERT_EQ(Count(), 3);
        const RoiRect& copy = view->editRois->rects[0][2];
        const RoiRect& from = view->editRois->rects[0][c.source];
        EXPECT_EQ(copy.rect.size(), from.rect.size());
        // An even size has no middle pixel and the division rounds down: the copy 40 wide covers
        // 581 to 620, and 1201 / 2 gives 600.
        EXPECT_EQ((copy.rect.left() + copy.rect.right()) / 2, 600);
        EXPECT_EQ((copy.rect.top() + copy.rect.bottom()) / 2, 500);
        EXPECT_EQ(view->editRois->algorithm[0][2], view->editRois->algorithm[0][c.source]);
        EXPECT_EQ(view->editRois->minWH[0][2], view->editRois->minWH[0][c.source]);
        EXPECT_EQ(view->editRois->ngOutput[2], view->editRois->ngOutput[c.source]);
        EXPECT_EQ(view->selectedRoi, 2);
        EXPECT_TRUE(copy.IsSelected());
        EXPECT_FALSE(from.IsSelected());
        EXPECT_FALSE(view->editMasks[0][2].empty());
    }
}

// The two shapes meet the edge differently. A polygon is placed with its first point at the tap
// and each point is limited alone, so 1100 becomes 1021, 900 becomes 765 and the outline changes.
// A rectangle is centred on the tap and shifted as a whole, so it keeps its 200 x 100.
TEST_F(TouchEdit, PastedPolygonNearTheEdgeIsClampedPointByPointAndRectangleKeepsItsSize)
{
    AddEditPolygon({{100, 100}, {300, 100}, {300, 300}});
    AddEditRect(QRect(100, 400, 200, 100));
    Tap({280, 150});  // inside the polygon
    ASSERT_EQ(view->selectedRoi, 0);
    host.copyArmed = true;
    Press({900, 700});
    ASSERT_EQ(Count(), 3);
    const std::vector<QPoint>& points = view->editRois->polygons[0][2].points;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], QPoint(900, 700));
    EXPECT_EQ(points[1], QPoint(gShowW - 3, 700));
    EXPECT_EQ(points[2], QPoint(gShowW - 3, gShowH - 3));

    // The first tap outside a selected ROI only clears the selection; the second one selects what
    // lies there.
    Tap({200, 450});  // off the selected copy: clears the selection
    Tap({200, 450});
    ASSERT_EQ(view->selectedRoi, 1);
    host.copyArmed = true;
    Press({1000, 20});
    ASSERT_EQ(Count(), 4);
    const QRect rect = view->editRois->rects[0][3].rect;
    EXPECT_EQ(rect.size(), QSize(200, 100));
    EXPECT_EQ(rect.right(), gShowW - 3);
    EXPECT_EQ(rect.top(), 3);
}

// The first two rectangles overlap at the tapped point and the third lies elsewhere. Each click
// goes on to the next ROI that contains the last tap and wraps round, so the third is never
// reached. Exactly one of the two may stay selected.
TEST_F(TouchEdit, RoiSwitchSelectsTheNextRoiUnderTheLastTap)
{
    AddEditRect(QRect(100, 100, 200, 200));
    AddEditRect(QRect(150, 150, 200, 200));
    AddEditRect(QRect(700, 500, 100, 100));
    Tap({200, 200});
    ASSERT_EQ(view->selectedRoi, 0);
    for (int expected : {1, 0, 1}) {
        QTest::mouseClick(view->roiSwitchButton, Qt::LeftButton);
        EXPECT_EQ(view->selectedRoi, expected);
        EXPECT_TRUE(view->editRois->rects[0][expected].IsSelected());
        EXPECT_FALSE(view->editRois->rects[0][1 - expected].IsSelected());
    }
}

TEST_F(TouchEdit, DeletingRoiOneOfFiveShiftsLaterRoisAndClearsItsIgnorePoints)
{
    for (int i = 0; i < 5; ++i) {
        AddEditRect(QRect(100 + 160 * i, 100, 100, 100));
        // Gives each ROI values that tell it apart, so that a parameter left behind when the rest
        // moves down shows up as a mismatch.
        view->editRois->sensitivity[0][i] = 10 + i;
        view->editRois->ngOutput[i] = i % 4;
    }
    view->editMasks[0][3].at<uchar>(0, 0) = 7;  // marks the mask of former ROI 3
    unsigned char* ignore = view->ignoreMasks[0];
    auto at = [&](int x, int y) -> unsigned char& { return ignore[y * view->imageWidth + x]; };
    at(130, 50) = 255;  // inside ROI 1 (image 130..179, 50..99)
    at(179, 99) = 255;
    at(200, 50) = 255;  // between ROI 1 and ROI 2: stays
    at(10, 10) = 255;

    view->DeleteROI(1);

    ASSERT_EQ(Count(), 4);
    // Each remaining place from 1 on must hold all the data of the ROI one higher: place 1 has the
    // left edge 420 and the sensitivity 12 that belonged to ROI 2. Masks shift too, so the mark of
    // mask 3 is found in mask 2.
    for (int r = 1; r < 4; ++r) {
        EXPECT_EQ(view->editRois->rects[0][r].rect.left(), 100 + 160 * (r + 1)) << r;
        EXPECT_EQ(view->editRois->sensitivity[0][r], 10 + r + 1) << r;
        EXPECT_EQ(view->editRois->ngOutput[r], (r + 1) % 4) << r;
    }
    EXPECT_EQ(view->editMasks[0][2].at<uchar>(0, 0), 7);
    EXPECT_EQ(at(130, 50), 0);
    // The last pixel of the box, so clearing has to include the right and bottom edge.
    EXPECT_EQ(at(179, 99), 0);
    EXPECT_EQ(at(200, 50), 255);
    EXPECT_EQ(at(10, 10), 255);

    // The ignore points are written to disk at the deletion as well; otherwise the cleared ones
    // would come back when the file is next read.
    const QImage file("cammer11/ignorepoint.bmp");
    ASSERT_EQ(file.size(), QSize(512, 384));
    EXPECT_EQ(file.pixelIndex(130, 50), 0);
    EXPECT_EQ(file.pixelIndex(200, 50), 255);
    EXPECT_EQ(file.pixelIndex(10, 10), 255);
}

TEST_F(TouchEdit, DeletingRoiReachingPastTheFrameClearsOnlyFramePixels)
{
    const int r = AddEditRect(QRect(900, 600, 100, 100));
    // In the image the box runs from 450, 300 to 649, 499, past the 512 x 384 frame. Clearing has
    // to stop at the frame, since rows from 384 on lie outside the buffer and columns from 512 on
    // would run into the next row.
    view->editRois->rects[0][r].rect = QRect(900, 600, 400, 400);  // beyond the display
    view->editRois->rects[0][r].UpdateImageRect();
    std::memset(view->ignoreMasks[0], 255, size_t(view->pixelCount));
    view->DeleteROI(r);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(view->ignoreMasks[0][300 * 512 + 450], 0);
    // The pixel diagonally before the box's corner must survive, which catches a box that starts
    // one pixel too early.
    EXPECT_EQ(view->ignoreMasks[0][299 * 512 + 449], 255);
}

// Types 0 and 3 copy step 0 to step 1, types 1 and 2 copy the first two steps to the next two, and
// type 4 copies nothing. The target step is replaced, not added to: step 3 has one ROI of its own
// and must end with the two of step 1.
TEST_F(TouchEdit, CopyParaMirrorsStepsByMachineType)
{
    struct Case {
        int machineType;
        std::vector<std::pair<int, int>> mirrored;  // from, to
    } cases[] = {
        {0, {{0, 1}}},
        {3, {{0, 1}}},
        {1, {{0, 2}, {1, 3}}},
        {2, {{0, 2}, {1, 3}}},
        {4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machineType);
        param.machineType = c.machineType;
        gDetectStepCount = 4;
        RoiStore& st = *view->activeRois;
        st = RoiStore(0);
        // The masks are kept outside the store, so replacing the store does not clear them.
        for (int s = 0; s < 4; ++s)
            for (int r = 0; r < kMaxRois; ++r)
                view->activeMasks[s][r] = cv::Mat();
        for (int s = 0; s < 2; ++s)
            for (int r = 0; r <= s; ++r) {
                AddRect(view, &st, view->activeMasks, s, QRect(10 + 50 * r, 10 + 50 * s, 20 + s, 20));
                st.algorithm[s][r] = AlgoSpot + s;
                st.area[s][r] = 100 + s;
            }
        // Selection is a state of the editor and not a parameter, so the copy must arrive
        // unselected.
        st.rects[0][0].SetSelected(true);
        AddRect(view, &st, view->activeMasks, 3, QRect(300, 300, 5, 5));  // step 3 had its own
        st.cavityChecks[1][2] = 2;
        st.ngOutput[0] = 3;
        // Taken before the call because a step may be overwritten: with type 0, step 1 had two
        // ROIs and ends with the one of step 0.
        const RoiStore before = st;

        view->CopyPara();

        for (auto [from, to] : c.mirrored) {
            EXPECT_EQ(st.roiCount[to], before.roiCount[from]);
            for (int r = 0; r < before.roiCount[from]; ++r) {
                EXPECT_EQ(st.rects[to][r].rect, before.rects[from][r].rect);
                EXPECT_FALSE(st.rects[to][r].IsSelected());
                EXPECT_EQ(st.algorithm[to][r], before.algorithm[from][r]);
                EXPECT_EQ(st.area[to][r], before.area[from][r]);
                EXPECT_EQ(view->activeMasks[to][r].size(), view->activeMasks[from][r].size());
                // Plain assignment of a cv::Mat shares the pixels. The mirrored step needs its
                // own, or a later edit of one mask would change the other.
                EXPECT_NE(view->activeMasks[to][r].data, view->activeMasks[from][r].data);
            }
        }
        EXPECT_EQ(st.cavityChecks[1][2], 2);
        EXPECT_EQ(st.ngOutput[0], 3);
        if (c.mirrored.empty())
            EXPECT_TRUE(st == before);
    }
}

TEST_F(TouchEdit, EditMasksReachOnlyStepsThatAreNotMirrored)
{
    gDetectStepCount = 4;
    param.syncMoldParams = 1;
    param.machineType = 0;
    param.stepEnabled[0] = 1;
    // The pixel value is the step number plus one, so a mask that lands in the wrong step is
    // recognised.
    for (int s = 0; s < 4; ++s)
        view->editMasks[s][0] = cv::Mat(2, 2, CV_8UC1, cv::Scalar(s + 1));
    view->CopyEditMasksToActive();
    EXPECT_EQ(view->activeMasks[0][0].at<uchar>(0, 0), 1);
    // Steps 1 and 3 take their ROIs from steps 0 and 2 here, so a mask drawn for them in the
    // editor would not match and is held back.
    EXPECT_TRUE(view->activeMasks[1][0].empty());
    EXPECT_EQ(view->activeMasks[2][0].at<uchar>(0, 0), 3);
    EXPECT_TRUE(view->activeMasks[3][0].empty());

    view->activeMasks[1][0] = cv::Mat(3, 3, CV_8UC1, cv::Scalar(9));
    // This direction leaves no such step out: step 1 is mirrored and still reaches the editor.
    view->CopyActiveMasksToEdit();
    EXPECT_EQ(view->editMasks[1][0].rows, 3);
    view->activeMasks[1][0].setTo(cv::Scalar(5));
    EXPECT_EQ(view->editMasks[1][0].at<uchar>(0, 0), 9);  // a copy, not the same pixels
}

TEST_F(TouchEdit, EditMasksOfStepsThatSharedParametersCopyStayOutByMachineType)
{
    // Type 0 holds back steps 1 and 3 only while the first step flag is on, type 1 holds back
    // steps 2 and 3 whatever that flag says, and type 4 holds back none. Without shared parameters
    // every step gets its own mask.
    const struct {
        const char* name;
        int machineType;
        int productOn;
        int sync;
        std::vector<bool> reached;  // steps 0..3
    } cases[] = {
        {"standard", 0, 1, 1, {true, false, true, false}},
        {"standard, product step off", 0, 0, 1, {true, true, true, true}},
        {"two-colour", 1, 1, 1, {true, true, false, false}},
        {"two-colour, product step off", 1, 0, 1, {true, true, false, false}},
        {"turntable, parameters not shared", 2, 1, 0, {true, true, true, true}},
        {"multi-detection", 4, 1, 1, {true, true, true, true}},
    };
    gDetectStepCount = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        param.machineType = c.machineType;
        param.stepEnabled[0] = c.productOn;
        param.syncMoldParams = c.sync;
        for (int s = 0; s < 4; ++s) {
            view->editMasks[s][0] = cv::Mat(2, 2, CV_8UC1, cv::Scalar(s + 1));
            // Emptied for each case, because a mask held back looks the same as one left over from
            // the case before.
            view->activeMasks[s][0] = cv::Mat();
        }
        view->CopyEditMasksToActive();
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(!view->activeMasks[s][0].empty(), c.reached[s]) << "step " << s;
    }
}

TEST_F(TouchEdit, DrawnRoisArePaintedOnTheTemplate)
{
    // Frame and template are both black, so a colour in the grabbed picture can only come from the
    // drawn outline.
    FillFrame(view, 0);
    std::memset(view->templateImages[0][0], 0, size_t(view->frameBytes));
    host.drawTool = 1;
    Drag({100, 100}, {300, 300});
    view->DeselectRoi();
    view->UpdateParaPanel();
    const QImage picture = Grab(view);
    // This point lies on the left edge of the rectangle and the next one in its middle: the
    // outline is drawn and the inside is not filled.
    EXPECT_EQ(QColor(picture.pixel(100, 200)), QColor(Qt::darkBlue));
    EXPECT_EQ(QColor(picture.pixel(200, 200)), QColor(Qt::black));
}

}  // namespace
