/*
 * Formats both numbers into the key unchecked: step 1, ROI 2 give D1_T2.
 */
#include "tempseriesname.h"

QString TempSeriesName(int step, int roi)
{
    return QStringLiteral("D%1_T%2").arg(step).arg(roi);
}
