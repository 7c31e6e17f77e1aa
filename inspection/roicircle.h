#pragma once

#include <QPoint>
#include <QRect>

#include <opencv2/core.hpp>

class QPainter;

// A circular ROI or ring (inner radius above 0), held in display
// coordinates (centre and radii are what is stored) and in image pixels of
// its camera. A plain value: copied and compared member by member.
class RoiCircle {
public:
    RoiCircle();

    bool IsSelected() const { return selected; }
    void SetSelected(bool on) { selected = on; }
    void SetScale(float x, float y);

    // The largest circle in the top-left square of rect, then UpdateRect.
    void FitToRect();
    // rect from centre and radius; limits the inner radius to 0..radius.
    void UpdateRect();
    // Radius = distance from the centre to p, cut to whole pixels.
    void SetRadiusTo(const QPoint& p);

    // Outer circle at pen width 3 in the caller's colour (magenta when
    // selected), inner circle in yellow.
    void Draw(QPainter* painter) const;

    // Handle of the selected circle under p, within 20 pixels of its outline:
    // 1/6 on the vertical axis (below/above the centre), 3/4 on the
    // horizontal axis (left/right), else 0, 5, 2, 7 by quadrant (left-below,
    // left-above, right-below, right-above). Every handle resizes the radius;
    // the number only picks the cursor.
    bool HitTest(const QPoint& p, int* handle) const;
    bool ContainsNear(const QPoint& p) const;

    void UpdateImageGeometry();

    // Square mask of side 2 x imageRadius: 255 on the ring
    // imageInnerRadius <= distance < imageRadius. Empty for a radius below 1
    // or a ring larger than the display.
    cv::Mat CreateMask() const;

    bool operator==(const RoiCircle& other) const;
    bool operator!=(const RoiCircle& other) const { return !(*this == other); }

    QRect rect;
    QRect imageRect;
    int centerX = 0;
    int centerY = 0;
    int radius = 0;
    int innerRadius = 0;
    int imageCenterX = 0;
    int imageCenterY = 0;
    int imageRadius = 0;
    int imageInnerRadius = 0;
    bool selected = false;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};
