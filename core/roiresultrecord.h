#pragma once

#include <QtGlobal>

// One evaluated ROI as the networking program receives it in
// "detectonceinfo": eight 32-bit integers in this order. Shared by the
// detection engine, which makes them, and the networking client, which
// sends them.
struct RoiResultRecord {
    qint32 camera = 0;           // camera index, 0-based
    qint32 detect = 0;           // detection step, 0-based
    qint32 roiId = 0;            // "roi_id"
    qint32 algorithmType = 0;    // "algorithm_type"
    qint32 algorithmResult = 0;  // "algorithm_result": the value the check measured
    qint32 algorithmPremin = 0;  // "algorithm_premin"
    qint32 algorithmPremax = 0;  // "algorithm_premax"
    qint32 okFlag = 0;           // "is_alarm": 1 while this and every earlier ROI of the step passed

    bool operator==(const RoiResultRecord& o) const
    {
        return camera == o.camera && detect == o.detect && roiId == o.roiId && algorithmType == o.algorithmType &&
               algorithmResult == o.algorithmResult && algorithmPremin == o.algorithmPremin &&
               algorithmPremax == o.algorithmPremax && okFlag == o.okFlag;
    }
};
static_assert(sizeof(RoiResultRecord) == 8 * sizeof(qint32), "eight int32, nothing else");
