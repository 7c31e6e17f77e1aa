/*
 * Checks the rectangle, circle and polygon shapes on their own, without a database. A typical test
 * sets display coordinates, gives the shape a scale and calls its update method, which divides by
 * that scale to get image coordinates; CreateMask then works from those derived values, so the
 * update has to come first. Polygon and ring masks are compared with slow references worked out
 * pixel by pixel. The mouse tests stay in display coordinates: HitTest picks a handle, and the
 * resize and drag methods move it. The fixture sets the global display size beforehand, because
 * polygon drags are limited by it.
 */
#include "qtprinters.h"
#include "roicircle.h"
#include "roipolygon.h"
#include "roirect.h"
#include "visionlib.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <functional>
#include <random>
#include <vector>

namespace {

// The display size is global state, so it is set again before each test; the drag test's limits of
// x 2 and y 766 are derived from 1024 x 768.
class RoiShapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        gShowW = 1024;
        gShowH = 768;
    }
};

// Corners are inclusive, as in QRect: x 10 to 49 is 40 pixels wide. Selected is the default
// because an unselected shape offers no handles to HitTest.
RoiRect Rect(int x1, int y1, int x2, int y2, bool selected = true)
{
    RoiRect r;
    r.rect.setCoords(x1, y1, x2, y2);
    r.SetSelected(selected);
    return r;
}

// --- rectangles ---

TEST_F(RoiShapes, RectImageSizeFollowsTheDisplaySize)
{
    // The width must not depend on where the rectangle stands. Ten display pixels give 10 / 0.78 =
    // 12.8 -> 13 at each x, while the left edge is rounded by itself: 7 / 0.78 = 8.97 -> 9.
    // Rounding both inclusive edges instead would give 427 to 438, 12 pixels, at x 333.
    for (int x : {0, 7, 100, 333}) {
        RoiRect r = Rect(x, 50, x + 9, 59);
        r.SetScale(0.78f, 0.78f);
        r.UpdateImageRect();
        EXPECT_EQ(r.imageRect.width(), 13) << "at x " << x;
        EXPECT_EQ(r.imageRect.left(), int(std::nearbyint(x / 0.78f)));
    }
    // Ties go to the even neighbour: 5 / 2 = 2.5 -> 2, 7 / 2 = 3.5 -> 4.
    RoiRect tie = Rect(5, 7, 9, 13);
    // The size follows the same rule: 5 x 7 display pixels become 2 x 4, so the right edge is 2 +
    // 2 - 1 = 3 and the bottom edge 4 + 4 - 1 = 7.
    tie.SetScale(2.0f, 2.0f);
    tie.UpdateImageRect();
    EXPECT_EQ(tie.imageRect, QRect(QPoint(2, 4), QPoint(3, 7)));
}

TEST_F(RoiShapes, RectMaskIsFullOrEmpty)
{
    // 40 x 20 display pixels at scale 0.5 make an 80 x 40 image rectangle, and a rectangle's mask
    // has no unset pixel.
    RoiRect r = Rect(10, 20, 49, 39);
    r.SetScale(0.5f, 0.5f);
    r.UpdateImageRect();
    const cv::Mat mask = r.CreateMask();
    ASSERT_EQ(mask.type(), CV_8UC1);
    EXPECT_EQ(mask.cols, 80);
    EXPECT_EQ(mask.rows, 40);
    EXPECT_EQ(cv::countNonZero(mask), 80 * 40);

    // One pixel wide at scale 4 is 0.25, which rounds to a width of 0.
    RoiRect thin = Rect(10, 20, 10, 40);
    thin.SetScale(4.0f, 1.0f);  // one display pixel is a quarter of an image pixel
    thin.UpdateImageRect();
    EXPECT_TRUE(thin.CreateMask().empty());
    // Here right - left + 1 is -49. A negative size must end in an empty mask and not reach the
    // matrix allocation.
    RoiRect inverted = Rect(100, 100, 50, 50);  // as a broken row may load
    inverted.UpdateImageRect();
    EXPECT_TRUE(inverted.CreateMask().empty());
    // A scale of 0 would mean a division by zero; the expected outcome is again an empty mask.
    RoiRect unscaled = Rect(10, 10, 50, 50);
    unscaled.SetScale(0.0f, 1.0f);
    unscaled.UpdateImageRect();
    EXPECT_TRUE(unscaled.CreateMask().empty());
}

TEST_F(RoiShapes, RectHandlesAreFoundInTheirOrder)
{
    // The limits are exclusive: x 149 is 49 from the left edge and hits handle 3, x 150 is 50 away
    // and misses. Numbering runs row by row: 0 to 2 along the top, 3 and 4 at the sides, 5 to 7
    // along the bottom.
    const RoiRect r = Rect(100, 100, 299, 199);  // 200 x 100: edge tolerances 50 and 25
    struct Case {
        QPoint p;
        int handle;
    } cases[] = {
        {{110, 110}, 0}, {{290, 85}, 2},  {{81, 181}, 5},  {{318, 218}, 7}, {{140, 150}, 3}, {{260, 150}, 4},
        {{200, 124}, 1}, {{200, 176}, 6}, {{200, 150}, -1}, {{100, 250}, -1}, {{149, 150}, 3}, {{150, 150}, -1},
        // Corners win over edges.
        {{119, 150}, 3}, {{119, 119}, 0},
    };
    for (const Case& c : cases) {
        int handle = 99;
        EXPECT_EQ(r.HitTest(c.p, &handle), c.handle >= 0) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(handle, c.handle) << c.p.x() << "," << c.p.y();
    }
    // The handle starts at 99 so that the -1 must have been written by HitTest; a miss may not
    // leave the caller's old value in place.
    int handle = 99;
    EXPECT_FALSE(Rect(100, 100, 299, 199, false).HitTest({110, 110}, &handle));
    EXPECT_EQ(handle, -1);
    // This margin is 20 pixels and inclusive: 100 - 20 = 80 and 299 + 20 = 319 are inside, while
    // 79 and 199 + 21 = 220 are out.
    EXPECT_TRUE(r.ContainsNear({80, 80}));
    EXPECT_TRUE(r.ContainsNear({319, 219}));
    EXPECT_FALSE(r.ContainsNear({79, 150}));
    EXPECT_FALSE(r.ContainsNear({200, 220}));
}

TEST_F(RoiShapes, RectResizeMovesTheEdgesOfItsHandle)
{
    // The drag from (50, 50) to (55, 47) is a step of (5, -3). An edge handle takes one axis of it
    // and records 0 for the other, so handle 1 gives moveDx 0 and moveDy -3. Handles outside 0 to
    // 7 change nothing.
    struct Case {
        int handle;
        QRect result;
        int moveDx, moveDy;
    } cases[] = {
        {0, QRect(QPoint(105, 97), QPoint(200, 200)), 5, -3}, {1, QRect(QPoint(100, 97), QPoint(200, 200)), 0, -3},
        {2, QRect(QPoint(100, 97), QPoint(205, 200)), 5, -3}, {3, QRect(QPoint(105, 100), QPoint(200, 200)), 5, 0},
        {4, QRect(QPoint(100, 100), QPoint(205, 200)), 5, 0}, {5, QRect(QPoint(105, 100), QPoint(200, 197)), 5, -3},
        {6, QRect(QPoint(100, 100), QPoint(200, 197)), 0, -3}, {7, QRect(QPoint(100, 100), QPoint(205, 197)), 5, -3},
        {8, QRect(QPoint(100, 100), QPoint(200, 200)), 0, 0},  {-1, QRect(QPoint(100, 100), QPoint(200, 200)), 0, 0},
    };
    for (const Case& c : cases) {
        RoiRect r = Rect(100, 100, 200, 200);
        // The two points give the drag as a difference, so they need not lie on the handle itself.
        r.ResizeByHandle(c.handle, {50, 50}, {55, 47});
        EXPECT_EQ(r.rect, c.result) << "handle " << c.handle;
        EXPECT_EQ(r.moveDx, c.moveDx) << "handle " << c.handle;
        EXPECT_EQ(r.moveDy, c.moveDy) << "handle " << c.handle;
    }
}

// --- circles ---

TEST_F(RoiShapes, CircleFitsAndLimitsItsInnerRadius)
{
    RoiCircle c;
    EXPECT_EQ(c.rect, QRect());
    // The shorter side sets the radius, 31 / 2 = 15, and the circle sits at the top left: centre
    // 10 + 15 and 20 + 15. The fitted rectangle is 2 * 15 = 30 pixels a side, so it ends at 39 and
    // 49.
    c.rect.setCoords(10, 20, 60, 50);  // 51 x 31
    c.FitToRect();
    EXPECT_EQ(c.radius, 15);
    EXPECT_EQ(c.centerX, 25);
    EXPECT_EQ(c.centerY, 35);
    EXPECT_EQ(c.rect, QRect(QPoint(10, 20), QPoint(39, 49)));

    // UpdateRect cuts the inner radius to the outer one. With both at 15 no distance is at least
    // 15 and below 15, so the mask has its size but no set pixel.
    c.innerRadius = 40;
    c.UpdateRect();
    EXPECT_EQ(c.innerRadius, 15);
    c.SetScale(1.0f, 1.0f);
    c.UpdateImageGeometry();
    EXPECT_EQ(cv::countNonZero(c.CreateMask()), 0) << "a ring with no width";

    // The lower limit is 0. SetRadiusTo takes the distance from the centre, here sqrt(9 + 16) = 5,
    // and applies the inner limit as well.
    c.innerRadius = -4;
    c.SetRadiusTo({25 + 3, 35 + 4});
    EXPECT_EQ(c.radius, 5);
    EXPECT_EQ(c.innerRadius, 0);
    c.SetRadiusTo({25 + 7, 35 + 7});  // 9.899 cuts to 9
    EXPECT_EQ(c.radius, 9);
}

TEST_F(RoiShapes, CircleImageGeometryAveragesTheScales)
{
    RoiCircle c;
    c.centerX = 101;
    c.centerY = 99;
    c.radius = 30;
    c.innerRadius = 10;
    c.UpdateRect();
    // Unequal scales would turn the circle into an ellipse, so both radii are averaged over the
    // axes: 30 / 0.5 = 60 and 30 / 2 = 15. Radii round half to even, but the centre is cut.
    c.SetScale(0.5f, 2.0f);
    c.UpdateImageGeometry();
    EXPECT_EQ(c.imageRadius, 38);  // (60 + 15) / 2 = 37.5 -> 38
    EXPECT_EQ(c.imageInnerRadius, 12);  // (20 + 5) / 2 = 12.5 -> 12
    EXPECT_EQ(c.imageCenterX, 202);
    EXPECT_EQ(c.imageCenterY, 49);  // 49.5 cut
    // The square starts at centre minus radius, 202 - 38 = 164 and 49 - 38 = 11, and is 2 * 38 =
    // 76 wide, so it ends at 239 and 86.
    EXPECT_EQ(c.imageRect, QRect(QPoint(164, 11), QPoint(239, 86)));
}

TEST_F(RoiShapes, CircleHandlesByAxisAndQuadrant)
{
    RoiCircle c;
    c.centerX = 300;
    c.centerY = 300;
    c.radius = 100;
    c.UpdateRect();
    c.SetSelected(true);
    // A hit needs a distance within 20 of the radius: 80 from the centre hits, 79 and 121 miss.
    // Within 19 pixels of an axis the axis handle wins, otherwise the quadrant decides. Compared
    // with rectangles, top and bottom are swapped: 1 is below the centre and 6 above it.
    struct Case {
        QPoint p;
        int handle;
    } cases[] = {
        {{300, 400}, 1}, {{300, 200}, 6}, {{319, 395}, 1}, {{200, 300}, 3}, {{400, 300}, 4}, {{400, 319}, 4},
        {{230, 370}, 0}, {{230, 230}, 5}, {{370, 370}, 2}, {{370, 230}, 7}, {{300, 300}, -1}, {{300, 421}, -1},
        {{300, 379}, -1}, {{300, 380}, 1},
    };
    for (const Case& k : cases) {
        int handle = 99;
        EXPECT_EQ(c.HitTest(k.p, &handle), k.handle >= 0) << k.p.x() << "," << k.p.y();
        EXPECT_EQ(handle, k.handle) << k.p.x() << "," << k.p.y();
    }
    c.SetSelected(false);
    int handle = 99;
    EXPECT_FALSE(c.HitTest({300, 400}, &handle));
    EXPECT_EQ(handle, -1);
}

TEST_F(RoiShapes, CircleFromACorruptRowGetsNoMask)
{
    RoiCircle c;
    c.centerX = 500;
    c.centerY = 400;
    // The largest value 16 bits can hold, as a damaged packed radius may give. At scale 1 the mask
    // would be 131070 pixels a side, about 17 GB, so CreateMask has to refuse it.
    c.radius = 65535;
    c.UpdateRect();
    c.UpdateImageGeometry();
    EXPECT_TRUE(c.CreateMask().empty());
}

// --- polygons ---

RoiPolygon Polygon(const std::vector<QPoint>& points, float scale = 1.0f)
{
    // The order matters: UpdateImagePoints derives the image points and both bounding rectangles
    // from the points and the scale set before it.
    RoiPolygon p;
    p.SetPoints(int(points.size()), points.data());
    p.SetScale(scale, scale);
    p.UpdateImagePoints();
    return p;
}

TEST_F(RoiShapes, PolygonBoundsKeepATouchMarginAtLeftAndTop)
{
    // Dividing by 0.5 doubles the points. Both rectangles end one short of the largest coordinate,
    // 400 - 1 and 200 - 1, but the display one also starts 20 pixels early, at 100 - 20 = 80.
    const RoiPolygon p = Polygon({{100, 100}, {200, 100}, {150, 180}}, 0.5f);
    EXPECT_EQ(p.imagePoints, (std::vector<QPoint>{{200, 200}, {400, 200}, {300, 360}}));
    EXPECT_EQ(p.imageRect, QRect(QPoint(200, 200), QPoint(399, 359)));
    EXPECT_EQ(p.rect, QRect(QPoint(80, 80), QPoint(199, 179)));

    // A single point has an image rectangle of size 0, whose right edge lies one left of its left
    // edge, so there is nothing to mask.
    const RoiPolygon one = Polygon({{40, 60}});
    EXPECT_EQ(one.imageRect, QRect(QPoint(40, 60), QPoint(39, 59)));
    EXPECT_EQ(one.rect, QRect(QPoint(20, 40), QPoint(39, 59)));
    EXPECT_TRUE(one.CreateMask().empty());

    RoiPolygon none;
    none.UpdateImagePoints();
    EXPECT_TRUE(none.CreateMask().empty());
}

TEST_F(RoiShapes, PolygonContainmentSwitchesFromBoxToOutlineAt79)
{
    // A thin triangle: its box holds points its outline does not.
    const QPoint outside(110, 118);
    // The sizes noted here are right minus left, one less than QRect::width(). At x 110 the
    // slanted edge is at y 117.4, so y 118 is outside the outline but still counts, because the
    // box is used.
    const RoiPolygon narrow = Polygon({{100, 100}, {178, 100}, {100, 120}});  // box 97 x 39
    EXPECT_TRUE(narrow.Contains(outside));
    // A wide box is not enough to switch: with a height of 78 the box still decides, although the
    // outline at x 250 ends at y 114.75.
    const RoiPolygon wide = Polygon({{100, 100}, {300, 100}, {100, 159}});  // box 219 x 78
    EXPECT_TRUE(wide.Contains({250, 150}));
    // One more pixel of height reaches 79 and brings in the outline test, which rejects the same
    // point.
    const RoiPolygon tall = Polygon({{100, 100}, {300, 100}, {100, 160}});  // box 219 x 79
    EXPECT_FALSE(tall.Contains({250, 150}));
    EXPECT_TRUE(tall.Contains({120, 110}));
    EXPECT_FALSE(tall.Contains({100, 100})) << "a vertex is not inside";
}

TEST_F(RoiShapes, PolygonVertexDragStaysInsideTheDisplay)
{
    RoiPolygon p = Polygon({{100, 100}, {200, 100}, {150, 180}}, 0.5f);
    // The step is (20, -10), and the image point follows at once: 220 / 0.5 = 440 and 90 / 0.5 =
    // 180.
    p.MoveVertex(1, {0, 0}, {20, -10}, 0.5f, 0.5f);
    EXPECT_EQ(p.points[1], QPoint(220, 90));
    EXPECT_EQ(p.imagePoints[1], QPoint(440, 180));
    EXPECT_EQ(p.rect, QRect(QPoint(80, 80), QPoint(199, 179))) << "bounds wait for the end of the drag";

    // A target at x 2 is refused as a whole, not cut to the limit, yet the step is still recorded
    // in moveDx and moveDy.
    p.MoveVertex(0, {0, 0}, {-98, 0}, 0.5f, 0.5f);  // to x 2
    EXPECT_EQ(p.points[0], QPoint(100, 100));
    EXPECT_EQ(p.moveDx, -98);
    EXPECT_EQ(p.moveDy, 0);
    p.MoveVertex(2, {0, 0}, {0, 768 - 2 - 180}, 0.5f, 0.5f);  // to y 766
    EXPECT_EQ(p.points[2], QPoint(150, 180));
    p.MoveVertex(7, {0, 0}, {5, 5}, 0.5f, 0.5f);  // no such vertex
    EXPECT_EQ(p.count, 3);
}

TEST_F(RoiShapes, PolygonVerticesAreHitOnlyWhenSelected)
{
    // The first two vertices are 10 apart, so (105, 100) is near both and the lower index wins.
    // The limit is exclusive and per axis: (169, 199) is 19 away on both axes and hits, (170, 180)
    // is 20 away and misses.
    RoiPolygon p = Polygon({{100, 100}, {110, 100}, {150, 180}});
    int index = 99;
    EXPECT_FALSE(p.HitTest({105, 100}, &index));
    EXPECT_EQ(index, -1);
    p.SetSelected(true);
    EXPECT_TRUE(p.HitTest({105, 100}, &index));
    EXPECT_EQ(index, 0) << "the first vertex near the point";
    EXPECT_TRUE(p.HitTest({169, 199}, &index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(p.HitTest({170, 180}, &index));
}

TEST_F(RoiShapes, SetPointsKeepsToTheLimit)
{
    // More points than the limit are cut off, not refused. Setting points also drops the
    // selection.
    std::vector<QPoint> many(9000, QPoint(5, 5));
    RoiPolygon p;
    p.SetSelected(true);
    p.SetPoints(int(many.size()), many.data());
    EXPECT_EQ(p.count, kMaxPolygonPoints);
    EXPECT_EQ(int(p.points.size()), kMaxPolygonPoints);
    EXPECT_FALSE(p.IsSelected());
    // A negative count or a null pointer must leave an empty polygon, and the earlier points must
    // be gone too.
    p.SetPoints(-3, many.data());
    EXPECT_EQ(p.count, 0);
    p.SetPoints(4, nullptr);
    EXPECT_EQ(p.count, 0);
    EXPECT_TRUE(p.points.empty());
}

// Masks against a pixel-by-pixel reference: OpenCV's point-in-polygon test
// (strictly inside) for polygons, the distance rule for rings.
cv::Mat PolygonReference(const RoiPolygon& p)
{
    std::vector<cv::Point> outline;
    for (const QPoint& q : p.imagePoints)
        outline.emplace_back(q.x(), q.y());
    cv::Mat mask = cv::Mat::zeros(p.imageRect.height(), p.imageRect.width(), CV_8UC1);
    // The mask covers just imageRect, so column and row are moved by its left and top before the
    // test. A result of 0 means on the edge, which stays unset.
    for (int row = 0; row < mask.rows; ++row)
        for (int col = 0; col < mask.cols; ++col)
            if (cv::pointPolygonTest(outline, cv::Point2f(float(p.imageRect.left() + col), float(p.imageRect.top() + row)),
                                     false) > 0)
                mask.at<uchar>(row, col) = 255;
    return mask;
}

TEST_F(RoiShapes, PolygonMasksMatchAPointByPointReference)
{
    std::vector<std::vector<QPoint>> shapes = {
        {{10, 10}, {60, 10}, {60, 40}, {10, 40}},                          // axis-aligned edges
        {{10, 10}, {80, 30}, {20, 70}},                                    // slanted
        {{10, 10}, {70, 70}, {70, 10}, {10, 70}},                          // self-crossing bow tie
        {{10, 10}, {40, 10}, {40, 10}, {70, 10}, {40, 60}},                // repeated and collinear vertices
        {{20, 10}, {30, 40}, {40, 10}, {50, 40}, {60, 10}, {60, 60}, {20, 60}},  // spikes meeting rows at vertices
        {{10, 10}, {60, 10}},                                              // a line
    };
    // A fixed seed lets a failing shape be met again on the next run. Each shape has 3 to 32
    // points, which often cross one another.
    std::mt19937 random(5);
    for (int i = 0; i < 12; ++i) {
        std::vector<QPoint> points;
        const int n = 3 + int(random() % 30);
        for (int k = 0; k < n; ++k)
            points.emplace_back(5 + int(random() % 120), 5 + int(random() % 90));
        shapes.push_back(points);
    }
    // Points are divided by the scale, so 0.6 enlarges the shapes and 1.7 shrinks them; both also
    // round points onto new rows.
    for (float scale : {1.0f, 0.6f, 1.7f}) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            const RoiPolygon p = Polygon(shapes[i], scale);
            const cv::Mat mask = p.CreateMask();
            const cv::Mat reference = PolygonReference(p);
            // The line has height 0. The two empty matrices may differ in their other dimension,
            // so emptiness alone is compared.
            if (reference.empty()) {
                EXPECT_TRUE(mask.empty()) << "shape " << i;
                continue;
            }
            // Sizes are asserted first because comparing matrices of different sizes throws.
            ASSERT_EQ(mask.size(), reference.size()) << "shape " << i;
            EXPECT_EQ(cv::countNonZero(mask != reference), 0) << "shape " << i << " at scale " << scale;
        }
    }
}

TEST_F(RoiShapes, RingMasksMatchTheDistanceRule)
{
    // The list includes a ring without width (5, 5), the smallest circle (1, 0) and unequal
    // scales: radius 33 gives 47.1 and 36.7, on average 41.9 -> 42.
    struct Ring {
        int radius, inner;
        float sx, sy;
    } rings[] = {{20, 0, 1.0f, 1.0f}, {20, 8, 1.0f, 1.0f}, {33, 12, 0.7f, 0.9f}, {5, 5, 1.0f, 1.0f}, {1, 0, 1.0f, 1.0f}};
    for (const Ring& r : rings) {
        RoiCircle c;
        c.centerX = 200;
        c.centerY = 150;
        c.radius = r.radius;
        c.innerRadius = r.inner;
        c.UpdateRect();
        c.SetScale(r.sx, r.sy);
        c.UpdateImageGeometry();
        const cv::Mat mask = c.CreateMask();
        ASSERT_EQ(mask.size(), cv::Size(c.imageRect.width(), c.imageRect.height()));
        // The mask is 2 * ir wide and starts at centre minus ir, so the centre is pixel (ir, ir).
        const double ir = c.imageRadius;
        for (int row = 0; row < mask.rows; ++row) {
            for (int col = 0; col < mask.cols; ++col) {
                const double d = std::hypot(col - ir, row - ir);
                // The inner edge belongs to the ring and the outer edge does not. Radius 1 gives a
                // 2 x 2 mask with one set pixel, (1, 1), at distance 0.
                const bool on = d >= c.imageInnerRadius && d < ir;
                ASSERT_EQ(mask.at<uchar>(row, col), on ? 255 : 0) << "radius " << r.radius << " at " << col << "," << row;
            }
        }
    }
}

// --- drawing and copies ---

QImage Drawn(const std::function<void(QPainter*)>& draw)
{
    // Starts from a known green pen of width 1, so a draw method that changes the pen and does not
    // restore it is noticed.
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::green, 1));
    draw(&painter);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green)) << "the caller's pen is left as it was";
    EXPECT_EQ(painter.pen().width(), 1);
    return image;
}

// Whether the colour is drawn within a pixel of (x, y).
bool ColourNear(const QImage& image, int x, int y, Qt::GlobalColor colour)
{
    // There is no range check, so callers keep at least one pixel away from the image border. The
    // tolerance allows for how curved and slanted lines are rounded to pixels.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (QColor(image.pixel(x + dx, y + dy)) == QColor(colour))
                return true;
    return false;
}

TEST_F(RoiShapes, OutlinesTakeTheCallersColourUnlessSelected)
{
    RoiRect r = Rect(50, 50, 150, 150, false);
    const QImage plain = Drawn([&](QPainter* p) { r.Draw(p); });
    EXPECT_EQ(QColor(plain.pixel(49, 100)), QColor(Qt::green));
    EXPECT_EQ(QColor(plain.pixel(51, 100)), QColor(Qt::green)) << "3 wide";
    r.SetSelected(true);
    EXPECT_EQ(QColor(Drawn([&](QPainter* p) { r.Draw(p); }).pixel(50, 100)), QColor(Qt::magenta));

    // The outer circle crosses y 100 at 100 - 60 = 40 in the caller's colour, the inner one at 100
    // - 20 = 80 in yellow.
    RoiCircle c;
    c.centerX = 100;
    c.centerY = 100;
    c.radius = 60;
    c.innerRadius = 20;
    c.UpdateRect();
    const QImage ring = Drawn([&](QPainter* p) { c.Draw(p); });
    EXPECT_TRUE(ColourNear(ring, 40, 100, Qt::green));
    EXPECT_TRUE(ColourNear(ring, 80, 100, Qt::yellow));
    EXPECT_FALSE(ColourNear(ring, 80, 100, Qt::green));

    RoiPolygon poly = Polygon({{20, 20}, {180, 20}, {100, 180}});
    poly.SetSelected(true);
    EXPECT_TRUE(ColourNear(Drawn([&](QPainter* p) { poly.Draw(p); }), 100, 20, Qt::magenta));
}

TEST_F(RoiShapes, CopiesAreEqualAndIndependent)
{
    RoiPolygon a = Polygon({{100, 100}, {200, 100}, {150, 180}});
    RoiPolygon b = a;
    EXPECT_EQ(a, b);
    // Moving a vertex of the copy must not reach the original, so the points may not be shared.
    b.MoveVertex(0, {0, 0}, {1, 0}, 1.0f, 1.0f);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.points[0], QPoint(100, 100));

    RoiRect r = Rect(1, 2, 3, 4);
    RoiRect s = r;
    EXPECT_EQ(r, s);
    // Selection counts in the comparison, even with equal geometry.
    s.SetSelected(false);
    EXPECT_NE(r, s);
    RoiCircle c, d;
    EXPECT_EQ(c, d);
    d.innerRadius = 1;
    EXPECT_NE(c, d);
}

}  // namespace
