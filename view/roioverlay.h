#pragma once

#include <QString>

class QPainter;
class RoiStore;

// Where a ROI's label is drawn: on the camera view, a temperature ROI's
// value shows in degrees; on a result picture its limits are followed by
// the temperature in degrees and the value stays in hundredths.
enum class RoiLabelKind { View, ResultPicture };

// Label of ROI `roi` of `step` with its evaluated value: "n: limits / value "
// while the step has at most ten ROIs, "n: value" with more. The limits by
// kind: a defect ROI the alarm area setting (its own third parameter while
// all parameters are shown), similarity the second parameter, spots and
// temperature "second--third" (temperature: the third's low byte), others
// the third parameter.
QString RoiLabel(const RoiStore& store, int step, int roi, int value, RoiLabelKind kind);

// The blob boxes of one ROI's alarm boxes (entry 0 the count, then x1, y1,
// x2, y2 with x2 and y2 exclusive) as outlines through their first and last
// pixels, in the painter's pen and coordinates.
void DrawAlarmBoxes(QPainter& painter, const int (*boxes)[4]);
