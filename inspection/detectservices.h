#pragma once

#include "roiresultrecord.h"

#include <QString>
#include <QVector>

// Where the GUI half of a detection run reports: the operation record, the
// networking client's result list and the temperature history and charts.
// The main window hands its own to the engine of each view it makes
// (MainWindowDetectServices); tests hand theirs. GUI thread only.
class DetectServices {
public:
    virtual ~DetectServices() = default;

    // One line of the operation record, through the main window when there
    // is one.
    virtual void InsertRecord(const QString& text) = 0;
    // Whether per-ROI results go out now: the networking client's
    // LinkState() answers 1 or more.
    virtual bool ResultsWanted() = 0;
    virtual void AppendResult(const RoiResultRecord& record) = 0;
    // A temperature sample for the camera's curve of that key, in the
    // history and on the camera's chart.
    virtual void AddTemperaturePoint(int camera, const QString& key, double timeMs, double temperature) = 0;
    // The samples of one step's run as one history row.
    virtual void InsertTemperatureRow(int camera, int step, const QVector<int>& rois, const QVector<qint64>& timesMs,
                                      const QVector<double>& temperatures) = 0;
};
