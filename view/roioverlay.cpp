/*
 * Formats the text beside a ROI and outlines its alarm boxes. The label is built from the ROI's
 * stored parameters and the value passed in, with the algorithm code choosing which parameters
 * appear as limits.
 */
#include "roioverlay.h"

#include "roistore.h"
#include "systemparam.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

QString RoiLabel(const RoiStore& store, int step, int roi, int value, RoiLabelKind kind)
{
    const int code = store.algorithm[step][roi];
    const int second = store.sensitivity[step][roi];
    const int third = store.area[step][roi];
    const bool view = kind == RoiLabelKind::View;
    QString limit;
    // With showAllParams set, a defect ROI matches no branch and ends in the last else, showing
    // its third parameter.
    if (code == AlgoDefect && !gSystemParam->showAllParams)
        limit = QString::number(gSystemParam->alarmArea);
    else if (code == AlgoSimilarity)
        limit = QString::number(second);
    else if (code == AlgoSpot)
        limit = QStringLiteral("%1--%2").arg(second).arg(third);
    else if (code == AlgoTemperature && view)
        limit = QStringLiteral("%1--%2").arg(second).arg(third & 0xFF);
    else if (code == AlgoTemperature)
        limit = QStringLiteral("%1--%2 / %3 ")
                    .arg(second)
                    .arg(third & 0xFF)
                    .arg(QString::number(value / 100.0, 'g', QLocale::FloatingPointShortest));
    else
        limit = QString::number(third);
    // A temperature of 1234567 shows as 12345.7 on the view, cut to six significant digits; on a
    // result picture the limits carry 12345.67 and the value stays 1234567.
    const QString valueText =
        code == AlgoTemperature && view ? QString::number(value / 100.0, 'g', 6) : QString::number(value);
    if (std::clamp(store.roiCount[step], 0, kMaxRois) <= 10)
        return QStringLiteral("%1: %2 / %3 ").arg(roi + 1).arg(limit, valueText);
    return QStringLiteral("%1: %2").arg(roi + 1).arg(valueText);
}

void DrawAlarmBoxes(QPainter& painter, const int (*boxes)[4])
{
    // The clamp keeps b within entries 1 to 99, so boxes needs room for every entry up to its
    // count.
    const int count = std::clamp(boxes[0][0], 0, 99);
    for (int b = 1; b <= count; ++b) {
        // With x1 = 10 and x2 = 20 the QRect is 9 wide and its outline runs from pixel 10 to 19.
        const int* box = boxes[b];
        // A stroked QRect covers width + 1 pixels: this one ends on x2 - 1.
        painter.drawRect(QRect(box[0], box[1], box[2] - 1 - box[0], box[3] - 1 - box[1]));
    }
}
