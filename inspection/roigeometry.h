#pragma once

// Conversions shared by the ROI shapes between display and image pixels.

#include <QPen>

class QPainter;

// v to the nearest integer, ties to even (single precision, as the image
// geometry has always been rounded). Values beyond +/-2^30 are limited and
// non-finite ones (a scale of 0) give 0.
int NearestInt(float v);
// v cut toward zero, limited like NearestInt.
int TruncInt(float v);

// Whether a mask of width x height image pixels can belong to a shape drawn
// on the display at this scale: at least one pixel, and no larger than the
// whole display in image pixels. Larger boxes come only from corrupt rows
// (a ring of radius 65535, say) and would exhaust memory.
bool MaskSizeFits(int width, int height, float scaleX, float scaleY);

// The caller's pen at width 3, magenta for a selected shape.
QPen OutlinePen(const QPainter* painter, bool selected);
