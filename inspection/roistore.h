#pragma once

#include "roicircle.h"
#include "roipolygon.h"
#include "roirect.h"
#include "roitypes.h"

#include <QString>

#include <opencv2/core.hpp>

// What loading needs of the owning camera view: its scale (display pixels
// per image pixel) and the bank of masks it fills, one per step and ROI.
struct RoiStoreView {
    float roiScaleX = 1.0f;
    float roiScaleY = 1.0f;
    cv::Mat (*activeMasks)[kMaxRois] = nullptr;  // [kDetectSteps][kMaxRois]
};

// All ROIs of one camera: per detection step up to fifty, each with its
// algorithm, three parameters, NG output and shape, in display coordinates.
// Stored in table "cammer%1" (the camera slot) of "PARAM.db" on the "dbIn"
// connection. A plain value: a whole store is copied by assignment and
// compared with ==.
class RoiStore {
public:
    explicit RoiStore(int camera);

    // Reads the store's table; a missing "detect%1" row is added as "0", a
    // missing or unusable ROI row gives the default rectangle. A step whose
    // ROI count lies outside 0..50 shows "Camera parameter file error!" and
    // loads empty. Builds the mask of every loaded ROI into the view's bank.
    void LoadFromDb(const RoiStoreView& view);
    template <class View>
    void LoadFromDb(View* view)
    {
        LoadFromDb(RoiStoreView{view->roiScaleX, view->roiScaleY, view->activeMasks});
    }

    // Writes the whole store to its table in one transaction: on any failure
    // nothing changes and the answer is false.
    bool SaveToDb() const;

    bool operator==(const RoiStore& other) const;
    bool operator!=(const RoiStore& other) const { return !(*this == other); }

    int camera = 0;
    int roiCount[kDetectSteps] = {};
    int minWH[kDetectSteps][kMaxRois] = {};
    int sensitivity[kDetectSteps][kMaxRois] = {};
    int area[kDetectSteps][kMaxRois] = {};
    int algorithm[kDetectSteps][kMaxRois] = {};
    RoiRect rects[kDetectSteps][kMaxRois];
    RoiCircle circles[kDetectSteps][kMaxRois];
    RoiPolygon polygons[kDetectSteps][kMaxRois];
    int shapeType[kDetectSteps][kMaxRois] = {};
    // One NG output (0..3, N1..N4) per ROI index, shared by all steps.
    int ngOutput[kMaxRois] = {};
    // Per step the eight mould-cavity switches as the check boxes give them.
    int cavityChecks[kDetectSteps][kCavityChecks] = {};

private:
    QString RoiRowValue(int step, int roi) const;
    void LoadRoi(int step, int roi, const QString* value, const RoiStoreView& view);
    void SetDefaultRoi(int step, int roi, const RoiStoreView& view);
};
