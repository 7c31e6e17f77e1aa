/*
 * Holds a polygon's vertices in display and image coordinates and fills its mask by scan lines.
 * SetPoints replaces the display points and clears what was derived from them; MoveVertex shifts a
 * single vertex in both spaces. UpdateImagePoints must follow either before Contains or CreateMask
 * is used, because these rely on rect and imageRect, which are stale until then.
 */
#include "roipolygon.h"

#include "imageutils.h"
#include "roigeometry.h"
#include "visionlib.h"

#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>

RoiPolygon::RoiPolygon() = default;

void RoiPolygon::SetScale(float x, float y)
{
    scaleX = x;
    scaleY = y;
}

int RoiPolygon::Used() const
{
    return std::clamp(count, 0, int(points.size()));
}

void RoiPolygon::Resize()
{
    // Brings count and both vectors to one length. Entries added by growth are (0, 0), so a count
    // above the number of points adds vertices at the origin.
    count = std::clamp(count, 0, kMaxPolygonPoints);
    points.resize(count);
    imagePoints.resize(count);
}

void RoiPolygon::SetPoints(int n, const QPoint* from)
{
    // A null source counts as no points, which makes the assign below an empty range.
    count = from ? std::clamp(n, 0, kMaxPolygonPoints) : 0;
    points.assign(from, from + count);
    imagePoints.assign(count, QPoint());
    rect = QRect();
    imageRect = QRect();
    selected = false;
}

void RoiPolygon::Draw(QPainter* painter) const
{
    painter->save();
    painter->setPen(OutlinePen(painter, selected));
    painter->drawPolygon(points.data(), Used(), Qt::OddEvenFill);
    painter->restore();
}

bool RoiPolygon::HitTest(const QPoint& p, int* index) const
{
    int hit = -1;
    if (selected) {
        const int n = Used();
        for (int i = 0; i < n && hit < 0; ++i)
            if (PointAround(points[i], p, 20))
                hit = i;
    }
    if (index)
        *index = hit;
    return hit >= 0;
}

void RoiPolygon::MoveVertex(int index, const QPoint& from, const QPoint& to, float sx, float sy)
{
    // The delta is kept even when the index is out of range or the move is refused.
    moveDx = to.x() - from.x();
    moveDy = to.y() - from.y();
    if (index < 0 || index >= Used())
        return;
    QPoint& v = points[index];
    const int x = v.x() + moveDx;
    const int y = v.y() + moveDy;
    // A move is refused as a whole, not clamped: on a display 640 wide x may be 3..637, and a bad
    // x also discards the change in y.
    if (2 < x && x < gShowW - 2 && 2 < y && y < gShowH - 2)
        v = QPoint(x, y);
    if (int(imagePoints.size()) <= index)
        imagePoints.resize(index + 1);
    // Computed from the vertex as it now stands, so a refused move still refreshes the image
    // point. The scale is the caller's, not the members'.
    imagePoints[index] = QPoint(NearestInt(float(v.x()) / sx), NearestInt(float(v.y()) / sy));
}

bool RoiPolygon::Contains(const QPoint& p) const
{
    // rect carries the margin of 20 at left and top, so the limit of 79 corresponds to vertices
    // spanning less than 60 pixels: a span of 59 gives 78.
    if (rect.right() - rect.left() < 79 || rect.bottom() - rect.top() < 79)
        return rect.contains(p);
    const int n = Used();
    std::vector<cv::Point> outline;
    outline.reserve(n);
    for (int i = 0; i < n; ++i)
        outline.emplace_back(points[i].x(), points[i].y());
    // On the outline the test returns 0, which counts as outside.
    return !outline.empty() && cv::pointPolygonTest(outline, cv::Point2f(float(p.x()), float(p.y())), false) > 0;
}

void RoiPolygon::UpdateImagePoints()
{
    // Must come first, so that the loop can index both vectors up to count.
    Resize();
    for (int i = 0; i < count; ++i)
        imagePoints[i] = QPoint(NearestInt(float(points[i].x()) / scaleX), NearestInt(float(points[i].y()) / scaleY));
    UpdateBounds();
}

void RoiPolygon::UpdateBounds()
{
    // Each box over the points of its own space that are in use.
    auto box = [this](const std::vector<QPoint>& v, int margin) {
        // Limited by each vector's own size, since an owner may have set count without filling it.
        const int n = std::clamp(count, 0, int(v.size()));
        const QPoint first = n > 0 ? v[0] : QPoint();
        // A single point gets a 20 x 20 display box that can still be touched, but an image box of
        // width 0, for which CreateMask returns an empty matrix.
        if (count < 2)
            return QRect(QPoint(first.x() - margin, first.y() - margin), QPoint(first.x() - 1, first.y() - 1));
        int x1 = first.x(), y1 = first.y(), x2 = x1, y2 = y1;
        for (int i = 1; i < n; ++i) {
            x1 = std::min(x1, v[i].x());
            y1 = std::min(y1, v[i].y());
            x2 = std::max(x2, v[i].x());
            y2 = std::max(y2, v[i].y());
        }
        // The display box keeps a margin for touches at its left and top only.
        return QRect(QPoint(x1 - margin, y1 - margin), QPoint(x2 - 1, y2 - 1));
    };
    imageRect = box(imagePoints, 0);
    rect = box(points, 20);
}

namespace {

// Where an edge meets the row: x = num / den exactly, den > 0.
struct Crossing {
    long long num;
    long long den;
};

// Built-in division cuts toward zero, which is wrong for negative crossings: -7 / 2 gives -3,
// while this gives -4. b must be positive.
long long FloorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

cv::Mat RoiPolygon::CreateMask() const
{
    const int width = imageRect.width();
    const int height = imageRect.height();
    if (!MaskSizeFits(width, height, scaleX, scaleY))
        return cv::Mat();
    cv::Mat mask = cv::Mat::zeros(height, width, CV_8UC1);
    const int n = std::min(Used(), int(imagePoints.size()));
    if (n < 3)
        return mask;  // a point or a line has no inside

    // Relative to the box, so that the products below stay small.
    std::vector<cv::Point> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = cv::Point(imagePoints[i].x() - imageRect.left(), imagePoints[i].y() - imageRect.top());

    std::vector<Crossing> crossings;
    // Marks the columns of the current row that lie exactly on an edge, so the fill can leave them
    // out.
    std::vector<uchar> onOutline(width);
    for (int row = 0; row < height; ++row) {
        crossings.clear();
        std::fill(onOutline.begin(), onOutline.end(), 0);
        // The bounds test is needed because imageRect ends one pixel before the largest vertex,
        // whose column then equals width.
        auto markOutline = [&](long long x) {
            if (x >= 0 && x < width)
                onOutline[size_t(x)] = 1;
        };
        for (int i = 0; i < n; ++i) {
            // Pairs each vertex with the one before it; for i = 0 this is the last vertex, which
            // closes the outline.
            const cv::Point a = v[(i + n - 1) % n];
            const cv::Point b = v[i];
            const int low = std::min(a.y, b.y);
            const int high = std::max(a.y, b.y);
            if (row < low || row > high)
                continue;
            // A horizontal edge would divide by zero below. It gives no crossing, but its pixels
            // belong to the outline.
            if (a.y == b.y) {
                for (int x = std::max(0, std::min(a.x, b.x)); x <= std::min(width - 1, std::max(a.x, b.x)); ++x)
                    onOutline[size_t(x)] = 1;
                continue;
            }
            // x = a.x + (row - a.y) (b.x - a.x) / (b.y - a.y)
            long long den = b.y - a.y;
            // For an edge from (0, 0) to (4, 10), row 5 gives den 10 and num 20, so x is exactly 2
            // and that pixel is marked.
            long long num = 1LL * a.x * den + 1LL * (row - a.y) * (b.x - a.x);
            // A positive den keeps the direction of the comparison when the sort multiplies
            // crosswise, and suits FloorDiv.
            if (den < 0) {
                den = -den;
                num = -num;
            }
            if (num % den == 0)
                markOutline(num / den);
            // Each edge counts for the rows from its lower end up to, not
            // including, its upper end, so a vertex is crossed once.
            if (row < high)
                crossings.push_back({num, den});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& p, const Crossing& q) { return p.num * q.den < q.num * p.den; });
        uchar* m = mask.ptr<uchar>(row);
        // A closed outline crosses a row an even number of times, so the inside lies between the
        // first and second crossing, the third and fourth, and so on.
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Pixels strictly between the two crossings.
            const long long first = FloorDiv(crossings[k].num, crossings[k].den) + 1;
            // The negated floor is a ceiling. Crossings at 2.5 and 6 give first 3 and last 5; a
            // second crossing at 6.5 would give last 6.
            const long long last = -FloorDiv(-crossings[k + 1].num, crossings[k + 1].den) - 1;
            for (long long x = std::max(0LL, first); x <= std::min<long long>(width - 1, last); ++x)
                if (!onOutline[size_t(x)])
                    m[x] = 255;
        }
    }
    return mask;
}

bool RoiPolygon::operator==(const RoiPolygon& o) const
{
    return count == o.count && points == o.points && imagePoints == o.imagePoints && rect == o.rect &&
           imageRect == o.imageRect && selected == o.selected && moveDx == o.moveDx && moveDy == o.moveDy &&
           scaleX == o.scaleX && scaleY == o.scaleY;
}
