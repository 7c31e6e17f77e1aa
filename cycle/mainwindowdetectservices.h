#pragma once

#include "detectservices.h"

// The services the engines of the main window's views report through: the
// main window's operation record (when there is one), the networking
// client's result list and the temperature history and charts, making the
// networking client and the temperature singletons when they are missing.
// GUI thread only.
class MainWindowDetectServices : public DetectServices {
public:
    void InsertRecord(const QString& text) override;
    bool ResultsWanted() override;
    void AppendResult(const RoiResultRecord& record) override;
    void AddTemperaturePoint(int camera, const QString& key, double timeMs, double temperature) override;
    void InsertTemperatureRow(int camera, int step, const QVector<int>& rois, const QVector<qint64>& timesMs,
                              const QVector<double>& temperatures) override;
};

// The one instance, handed to the engine of every view the main window
// makes.
DetectServices* DefaultDetectServices();
