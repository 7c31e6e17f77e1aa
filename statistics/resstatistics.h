#pragma once

#include <QObject>

// The production statistics store. So far it only exists; its day check
// has nothing to archive yet.
class ResStatistics : public QObject {
    Q_OBJECT
public:
    ResStatistics();
    void CheckDayChange();
    // One result of camera `camera` in `step` at hour `hour`; not kept yet.
    void AddResult(int hour, int ok, int camera, int step);
};

// Made by the main window at start when statistics are on; null otherwise.
extern ResStatistics* gResStatistics;
