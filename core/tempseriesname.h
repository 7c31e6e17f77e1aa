#pragma once

#include <QString>

// Key of one temperature curve of a camera: "D%1_T%2" with the 0-based
// detection step and ROI index. The detection engine names its samples with
// it, the temperature history stores and shows them under it.
QString TempSeriesName(int step, int roi);
