#pragma once

#include "tempseriesname.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <functional>

class QListWidgetItem;

// The curves of one camera: series key -> points (x = ms since the epoch,
// y = degrees Celsius), in the order they were taken.
using TemperatureCurves = QMap<QString, QList<QPointF>>;

// The temperature history store: the running day's curves in memory and one
// row per detection run with samples in "TemperatureData.db" (tables
// "camera1".."camera8": insertTime, then per step D<s>Time and D<s>T0 ..
// D<s>T9). Each day ends in "./TemperatureData/<day>.db". Made once, on
// first use; never destroyed by the program. GUI thread only.
class TemperatureChartData : public QObject {
    Q_OBJECT
public:
    // Makes the working file from "TemperatureDataNULL.db" when it is
    // missing and loads it into the running day's curves.
    TemperatureChartData();
    ~TemperatureChartData() override;

    // Appends a sample (time in ms since the epoch, degrees) to the camera's
    // running-day curve of that key, making the curve when it is new.
    void AddPoint(int camera, const QString& key, double timeMs, double temperature);

    // One row into the camera's table of the working file, also while an
    // archived day is shown: the first time as "insertTime" and the step's
    // "D%1Time", each temperature under "D%1T%2". The three lists run in
    // parallel. A ROI without a column (index 10 or more) is left out and
    // logged; the others are still stored. Nothing is written when the file
    // or the table is missing.
    void InsertRow(int camera, int step, const QVector<int>& rois, const QVector<qint64>& timesMs,
                   const QVector<double>& temperatures);

    // Ends the running day `day` ("yyyy-MM-dd"): the working file moves to
    // "./TemperatureData/<day>.db" ("<day>_2.db" ... when that exists), a
    // fresh one is made from the template, and the running day takes the
    // clock's new date; the running-day curves keep their points. Any other
    // day text is refused. When the file cannot be moved it stays and keeps
    // its rows.
    void ArchiveDay(const QString& day);

    // The camera's curve of that key: of the running day while showingToday
    // is set, else of the chosen archived day. Empty when there is none.
    QList<QPointF> GetPoints(int camera, const QString& key) const;

    // The clock the days are dated by; an empty function restores the
    // system clock.
    static void SetClockForTest(std::function<QDateTime()> now);
    static QDateTime Now();

    // Connection "Temperature": the working file, or the archived day file
    // while that day is loaded.
    QSqlDatabase database;
    QDir archiveDir{QStringLiteral("./TemperatureData")};
    // The running day, "yyyy-MM-dd".
    QString today;
    bool showingToday = false;
    // Per camera slot: the curves of the chosen archived day and of the
    // running day.
    QList<TemperatureCurves> dayPoints;
    QList<TemperatureCurves> livePoints;

public slots:
    // Chooses the day the chart screen shows by the item's text: the
    // running day, or an archived day that is then loaded from its file.
    void UpdateRecord(QListWidgetItem* item);

signals:
    // A new running day has started under the new date of `today`.
    void LiveDayStarted();

private:
    // Loads every camera table of the file the connection names into
    // `points`, one map per camera slot, also when the file is missing.
    void LoadInto(QList<TemperatureCurves>& points);
    void LoadAll();
    // Closes the connection and names the file it opens next; an archived
    // day is opened read only.
    void PointAt(const QString& path, bool readOnly);

    // Series whose ROI had no column, logged once each.
    QSet<QString> reportedWithoutColumn;
};

extern TemperatureChartData* gTemperatureChartData;
// The store, made on first use.
TemperatureChartData* ChartData();
