/*
 * Keeps ROI conversions within int range and mask sizes within what the display can show.
 */
#include "roigeometry.h"

#include "visionlib.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kLimit = 1073741824.0f;  // 2^30

float Limited(float v)
{
    // The limit fits an int exactly, so the casts that follow are defined.
    return std::isfinite(v) ? std::clamp(v, -kLimit, kLimit) : 0.0f;
}
}  // namespace

int NearestInt(float v)
{
    return int(std::nearbyint(Limited(v)));
}

int TruncInt(float v)
{
    return int(std::trunc(Limited(v)));
}

bool MaskSizeFits(int width, int height, float scaleX, float scaleY)
{
    if (width < 1 || height < 1)
        return false;
    const float scale = std::min(scaleX, scaleY);
    // The negated test also rejects NaN.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return false;
    // The 2 leaves room for rounding: 1000 display pixels at scale 0.5 allow 2002.
    const double limit = double(std::max(gShowW, gShowH)) / scale + 2.0;
    return width <= limit && height <= limit;
}

QPen OutlinePen(const QPainter* painter, bool selected)
{
    QPen pen = painter->pen();
    pen.setWidth(3);
    if (selected)
        pen.setColor(Qt::magenta);
    return pen;
}
