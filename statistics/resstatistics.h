#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>

// Hourly OK and NG counts of one camera and step, or of a sum of them.
struct ResStatisticsRecord {
    ResStatisticsRecord();

    // Index = hour of the local time the result was counted at, 0..23.
    QList<int> okHourly;
    QList<int> ngHourly;
    // Shift sums, derived by ResStatistics::Recompute and never stored:
    // morning hours 8..19, night hours 20..23 and 0..7, total all 24.
    int morningNg = 0;
    int morningOk = 0;
    int nightNg = 0;
    int nightOk = 0;
    int totalNg = 0;
    int totalOk = 0;
    // Only in a camera-level record: the records of steps 0..7.
    QList<ResStatisticsRecord> detects;
};

// The production statistics store: every camera's OK and NG results of
// every detection step by hour of the statistics day (08:00 to 08:00),
// kept in "ResStatistics.db" and archived into "./ResStatistics" when the
// day ends. Beside the running day it holds the day the statistics screen
// shows. Made by the main window at start only when statistics are on;
// GUI thread only.
//
// A record set is an all-cameras record plus eight camera records, each
// with eight step records. Camera 8 means all cameras and step 8 all steps;
// only camera 0..7 / step 0..7 are counted, the others are sums.
class ResStatistics {
public:
    // Opens (or makes) the working file, loads the running day and its
    // start. `clock` gives the local time (the real clock when empty).
    explicit ResStatistics(std::function<QDateTime()> clock = {});
    ~ResStatistics();

    // Rolls the running day over into the archive once 86400 s have passed
    // since its start (or the clock went back before it).
    void CheckDayChange();
    // Counts one result at that hour (0..23) of camera 0..7 in step 0..7
    // into the running day and stores the day. Returns 1.
    int AddResult(int hour, bool ok, int camera, int step);
    // Writes every used row of the running day in one transaction. False
    // when the file cannot be opened or the writes did not go through; the
    // counts then stay in memory for the next save.
    bool SaveAll();

    // The shown set becomes the running day, or the day read through
    // `archiveQuery` (a query on an archived day's file).
    void ShowCurrentDay();
    void ShowArchivedDay(QSqlQuery& archiveQuery);
    // Of the shown set, record (camera, step): a shift's OK or NG sum
    // (shift 0 morning, 1 night, 2 whole day), or that shift's hourly counts
    // in shift order (8..19; 20..23, 0..7; 0..23). Nothing for indices out
    // of range.
    int ShiftSum(int shift, bool ok, int camera, int step) const;
    QList<int> ShiftHours(int shift, bool ok, int camera, int step) const;

    // Fresh records, eight cameras of eight steps.
    static void ResetRecords(ResStatisticsRecord& all, QList<ResStatisticsRecord>& cameras);
    // Zeroes the set, then reads the rows of the cameras and steps in use.
    static void LoadAll(ResStatisticsRecord& all, QList<ResStatisticsRecord>& cameras, QSqlQuery& source);
    // Every derived count and shift sum of the set from its counted records.
    static void Recompute(ResStatisticsRecord& all, QList<ResStatisticsRecord>& cameras);

    // The time the store goes by.
    QDateTime Now() const;

    ResStatisticsRecord liveAll;
    QList<ResStatisticsRecord> liveCameras;
    ResStatisticsRecord shownAll;
    QList<ResStatisticsRecord> shownCameras;

    QSqlDatabase database;
    QSqlQuery query;
    // Start of the running day, seconds since 1970 UTC, and its local date
    // "yyyy-MM-dd": the first entry of the screen's day list and the name
    // the day is archived under.
    quint32 dayStart = 0;
    QString dayName;

private:
    // Moves the running file into the archive and starts a fresh one for
    // `newName`. False, with the running day left as it is, when the file
    // could not be stored or moved.
    bool ArchiveDay(const QString& newName);
    void LoadDayStart();
    void WriteDayStart() const;
    // Opens the connection and makes the table and its 81 rows where the
    // file lacks them.
    bool OpenWorkingFile();

    std::function<QDateTime()> clock;
    bool archiveFailureLogged = false;
};

extern ResStatistics* gResStatistics;

// The NG rate of the page and the export: ng x 100 / total with four
// significant digits and "%" ("33.33%", "12.5%", "100%", "0%"); "-" for a
// day without results.
QString NgRateText(int ng, int total);
