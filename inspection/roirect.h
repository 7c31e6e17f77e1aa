#pragma once

#include <QPoint>
#include <QRect>

#include <opencv2/core.hpp>

class QPainter;

// A rectangular ROI, held in display coordinates (what is stored) and in
// image pixels of its camera (derived with the scale, display pixels per
// image pixel). A plain value: copied and compared member by member.
class RoiRect {
public:
    RoiRect();

    bool IsSelected() const { return selected; }
    void SetSelected(bool on) { selected = on; }
    void SetScale(float x, float y);

    // Outline at pen width 3 in the caller's colour, magenta when selected.
    void Draw(QPainter* painter) const;

    // Handle of the selected rectangle under p (0 top-left, 1 top, 2
    // top-right, 3 left, 4 right, 5 bottom-left, 6 bottom, 7 bottom-right):
    // corners within 20 pixels, then edges within a quarter of the size
    // (3..50). -1 and false when nothing is hit or it is not selected.
    bool HitTest(const QPoint& p, int* handle) const;

    // p lies in the rectangle grown by 20 pixels on every side.
    bool ContainsNear(const QPoint& p) const;

    // Moves the edges of a handle by (to - from) and keeps that delta in
    // moveDx/moveDy. The caller keeps the result inside the display.
    void ResizeByHandle(int handle, const QPoint& from, const QPoint& to);

    // imageRect from rect: the corner is rounded, the size follows the
    // display size (not the far corner).
    void UpdateImageRect();

    // All-255 mask of imageRect's size; empty when that size is below 1 or
    // beyond the display.
    cv::Mat CreateMask() const;

    bool operator==(const RoiRect& other) const;
    bool operator!=(const RoiRect& other) const { return !(*this == other); }

    QRect rect;
    QRect imageRect;
    bool selected = false;
    int moveDx = 0;
    int moveDy = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};
