#pragma once

#include "roitypes.h"

#include <QPoint>
#include <QRect>

#include <opencv2/core.hpp>

#include <vector>

class QPainter;

// A polygon or freehand ROI of up to kMaxPolygonPoints vertices, held in
// display coordinates (what is stored) and in image pixels of its camera.
//
// Only the vertices in use are kept (points and imagePoints hold count
// entries each), so the hundreds of polygon slots of the ROI stores cost
// next to nothing while empty. A plain value: copied and compared member by
// member.
class RoiPolygon {
public:
    RoiPolygon();

    bool IsSelected() const { return selected; }
    void SetSelected(bool on) { selected = on; }
    void SetScale(float x, float y);

    // Replaces the display points (count is limited to 0..kMaxPolygonPoints);
    // clears the image points and both boxes and the selection.
    void SetPoints(int count, const QPoint* points);

    // Closed outline (odd-even fill) at pen width 3 in the caller's colour,
    // magenta when selected.
    void Draw(QPainter* painter) const;

    // Index of the first vertex within 20 pixels of p while selected; -1 and
    // false otherwise.
    bool HitTest(const QPoint& p, int* index) const;

    // Moves one vertex by (to - from), kept in moveDx/moveDy, unless that
    // takes it within 3 pixels of the display edge; its image point follows
    // with the given scale. The boxes wait for UpdateImagePoints.
    void MoveVertex(int index, const QPoint& from, const QPoint& to, float scaleX, float scaleY);

    // Small polygons (box under 79 pixels either way) are hit by their box,
    // larger ones strictly inside their outline.
    bool Contains(const QPoint& p) const;

    // Image points from the display points, then the boxes.
    void UpdateImagePoints();
    void UpdateBounds();

    // Mask of imageRect's size, 255 where the image pixel lies strictly
    // inside the polygon of the image points (odd-even rule), 0 on the
    // outline and outside. Built row by row from the edge crossings, exact in
    // integers, so moving a large polygon stays quick.
    cv::Mat CreateMask() const;

    bool operator==(const RoiPolygon& other) const;
    bool operator!=(const RoiPolygon& other) const { return !(*this == other); }

    int count = 0;
    std::vector<QPoint> points;
    std::vector<QPoint> imagePoints;
    QRect rect;
    QRect imageRect;
    bool selected = false;
    int moveDx = 0;
    int moveDy = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

private:
    // Vertices usable by the read-only operations when an owner set count
    // without filling points.
    int Used() const;
    void Resize();
};
