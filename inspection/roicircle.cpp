/*
 * Keeps a circle or ring as centre and two radii and derives its boxes and its mask from them.
 * FitToRect and SetRadiusTo change the display values and end in UpdateRect, which brings rect and
 * the inner radius back into line. The image values follow in UpdateImageGeometry, which has to
 * run after a change of scale or shape and before CreateMask, since the mask is built from image
 * radii alone.
 */
#include "roicircle.h"

#include "roigeometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

RoiCircle::RoiCircle()
{
    // rect is still null here, so this yields radius 0 and a null rect again.
    FitToRect();
}

void RoiCircle::SetScale(float x, float y)
{
    scaleX = x;
    scaleY = y;
}

void RoiCircle::FitToRect()
{
    // Halving in integers drops an odd pixel: a 101 x 61 rect gives radius 30 and a box of side
    // 60.
    const int r = std::min(rect.height() / 2, rect.width() / 2);
    radius = r;
    centerX = rect.left() + r;
    centerY = rect.top() + r;
    UpdateRect();
}

void RoiCircle::UpdateRect()
{
    // The -1 makes the inclusive QRect exactly 2 x radius wide: centre 100 and radius 30 span
    // 70..129.
    rect.setCoords(centerX - radius, centerY - radius, centerX + radius - 1, centerY + radius - 1);
    if (innerRadius > radius)
        innerRadius = radius;
    if (innerRadius < 0)
        innerRadius = 0;
}

void RoiCircle::SetRadiusTo(const QPoint& p)
{
    const float dx = float(p.x() - centerX);
    const float dy = float(p.y() - centerY);
    // An offset of (30, 41) is 50.8 pixels long and gives radius 50.
    radius = TruncInt(std::sqrt(dx * dx + dy * dy));
    UpdateRect();
}

void RoiCircle::Draw(QPainter* painter) const
{
    painter->save();
    QPen pen = OutlinePen(painter, selected);
    painter->setPen(pen);
    painter->drawEllipse(rect);
    pen.setColor(Qt::yellow);
    painter->setPen(pen);
    painter->drawEllipse(QRect(QPoint(centerX - innerRadius, centerY - innerRadius),
                               QPoint(centerX + innerRadius - 1, centerY + innerRadius - 1)));
    painter->restore();
}

bool RoiCircle::HitTest(const QPoint& p, int* handle) const
{
    int hit = -1;
    if (selected) {
        const long long dx = p.x() - centerX;
        const long long dy = p.y() - centerY;
        // Squared distances need no root, and 64 bits keep the squares from overflowing.
        const long long d2 = dx * dx + dy * dy;
        const long long inner = radius - 20LL;
        const long long outer = radius + 20LL;
        if (inner * inner <= d2 && d2 <= outer * outer) {
            // The vertical axis is tested first. With radius 100, an offset of (10, 95) has d2
            // 9125, between 6400 and 14400, and hits handle 1.
            if (std::llabs(dx) < 20)
                hit = p.y() > centerY ? 1 : 6;
            else if (std::llabs(dy) < 20)
                hit = p.x() < centerX ? 3 : 4;
            else if (p.x() < centerX)
                hit = p.y() > centerY ? 0 : 5;
            else
                hit = p.y() > centerY ? 2 : 7;
        }
    }
    if (handle)
        *handle = hit;
    return hit >= 0;
}

bool RoiCircle::ContainsNear(const QPoint& p) const
{
    // Tests the box, not the circle, so points in its corners count, selected or not.
    return rect.adjusted(-20, -20, 20, 20).contains(p);
}

void RoiCircle::UpdateImageGeometry()
{
    // Averaging both axes keeps the shape a circle when the scales differ: radius 100 at scales
    // 0.5 and 0.4 gives (200 + 250) / 2 = 225.
    imageRadius = NearestInt((float(radius) / scaleX + float(radius) / scaleY) * 0.5f);
    imageInnerRadius = NearestInt((float(innerRadius) / scaleX + float(innerRadius) / scaleY) * 0.5f);
    imageCenterX = TruncInt(float(centerX) / scaleX);
    imageCenterY = TruncInt(float(centerY) / scaleY);
    imageRect.setCoords(imageCenterX - imageRadius, imageCenterY - imageRadius, imageCenterX + imageRadius - 1,
                        imageCenterY + imageRadius - 1);
}

cv::Mat RoiCircle::CreateMask() const
{
    const int side = 2 * imageRadius;
    if (imageRadius < 1 || !MaskSizeFits(side, side, scaleX, scaleY))
        return cv::Mat();
    cv::Mat mask(side, side, CV_8UC1);
    // 1LL forces 64-bit products; a radius of 65535 squared no longer fits an int.
    const long long outer = 1LL * imageRadius * imageRadius;
    const long long inner = 1LL * imageInnerRadius * imageInnerRadius;
    for (int row = 0; row < side; ++row) {
        uchar* m = mask.ptr<uchar>(row);
        const long long dy = row - imageRadius;
        for (int col = 0; col < side; ++col) {
            const long long dx = col - imageRadius;
            const long long d2 = dx * dx + dy * dy;
            // The centre lies at index imageRadius, so row 0 and column 0 are a full radius away
            // and stay 0. An inner radius of 0 includes the centre.
            m[col] = inner <= d2 && d2 < outer ? 255 : 0;
        }
    }
    return mask;
}

bool RoiCircle::operator==(const RoiCircle& o) const
{
    return rect == o.rect && imageRect == o.imageRect && centerX == o.centerX && centerY == o.centerY &&
           radius == o.radius && innerRadius == o.innerRadius && imageCenterX == o.imageCenterX &&
           imageCenterY == o.imageCenterY && imageRadius == o.imageRadius &&
           imageInnerRadius == o.imageInnerRadius && selected == o.selected && scaleX == o.scaleX &&
           scaleY == o.scaleY;
}
