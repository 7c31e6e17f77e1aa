/*
 * Holds a rectangle in display coordinates and derives its image box and mask. HitTest names the
 * handle under a point, ResizeByHandle moves that handle's edges, and UpdateImageRect then has to
 * run before CreateMask, which reads the image box alone. SetScale just stores the factors, so it
 * too needs UpdateImageRect afterwards.
 */
#include "roirect.h"

#include "imageutils.h"
#include "roigeometry.h"

#include <QPainter>

RoiRect::RoiRect() = default;

void RoiRect::SetScale(float x, float y)
{
    scaleX = x;
    scaleY = y;
}

void RoiRect::Draw(QPainter* painter) const
{
    painter->save();
    painter->setPen(OutlinePen(painter, selected));
    painter->drawRect(rect);
    painter->restore();
}

bool RoiRect::HitTest(const QPoint& p, int* handle) const
{
    int hit = -1;
    if (selected) {
        const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
        const int nearX = rect.width() / 4;
        const int nearY = rect.height() / 4;
        // Corners come before edges because the edge zones cover them too. In a tiny rectangle a
        // point may be near several corners; the top-left one then wins.
        if (PointAround(p, QPoint(x1, y1), 20))
            hit = 0;
        else if (PointAround(p, QPoint(x2, y1), 20))
            hit = 2;
        else if (PointAround(p, QPoint(x1, y2), 20))
            hit = 5;
        else if (PointAround(p, QPoint(x2, y2), 20))
            hit = 7;
        else if (LineAround(p.x(), x1, p.y(), y1, y2, nearX))
            hit = 3;
        else if (LineAround(p.x(), x2, p.y(), y1, y2, nearX))
            hit = 4;
        else if (LineAround(p.y(), y1, p.x(), x1, x2, nearY))
            hit = 1;
        else if (LineAround(p.y(), y2, p.x(), x1, x2, nearY))
            hit = 6;
    }
    if (handle)
        *handle = hit;
    return hit >= 0;
}

bool RoiRect::ContainsNear(const QPoint& p) const
{
    return rect.adjusted(-20, -20, 20, 20).contains(p);
}

void RoiRect::ResizeByHandle(int handle, const QPoint& from, const QPoint& to)
{
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    // Handles 1 and 6 leave x alone, 3 and 4 leave y alone. The delta of an axis that is not moved
    // keeps its earlier value.
    const bool movesX = handle == 0 || handle == 2 || handle == 3 || handle == 4 || handle == 5 || handle == 7;
    const bool movesY = handle == 0 || handle == 1 || handle == 2 || handle == 5 || handle == 6 || handle == 7;
    // setLeft moves one edge and keeps the opposite one, so the size changes. Handle 0 dragged by
    // (5, 2) makes the rectangle 5 narrower and 2 lower.
    if (handle == 0 || handle == 3 || handle == 5)
        rect.setLeft(rect.left() + dx);
    if (handle == 2 || handle == 4 || handle == 7)
        rect.setRight(rect.right() + dx);
    if (handle == 0 || handle == 1 || handle == 2)
        rect.setTop(rect.top() + dy);
    if (handle == 5 || handle == 6 || handle == 7)
        rect.setBottom(rect.bottom() + dy);
    if (movesX)
        moveDx = dx;
    if (movesY)
        moveDy = dy;
}

void RoiRect::UpdateImageRect()
{
    const int x1 = NearestInt(float(rect.left()) / scaleX);
    const int y1 = NearestInt(float(rect.top()) / scaleY);
    // Rounding the size by itself keeps it independent of position: width 10 at scale 0.3 gives 33
    // at left 0 and at left 1, where rounding the far edge would give 34 at left 1.
    const int x2 = x1 + NearestInt(float(rect.width()) / scaleX) - 1;
    const int y2 = y1 + NearestInt(float(rect.height()) / scaleY) - 1;
    imageRect.setCoords(x1, y1, x2, y2);
}

cv::Mat RoiRect::CreateMask() const
{
    // An image box that was never derived has width 0 and ends here as well.
    if (!MaskSizeFits(imageRect.width(), imageRect.height(), scaleX, scaleY))
        return cv::Mat();
    return cv::Mat(imageRect.height(), imageRect.width(), CV_8UC1, cv::Scalar(255));
}

bool RoiRect::operator==(const RoiRect& o) const
{
    // Selection, scale and last delta count too, so selecting a rectangle makes it differ from its
    // unselected copy.
    return rect == o.rect && imageRect == o.imageRect && selected == o.selected && moveDx == o.moveDx &&
           moveDy == o.moveDy && scaleX == o.scaleX && scaleY == o.scaleY;
}
