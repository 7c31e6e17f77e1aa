#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// Key of one temperature curve of a camera: "D%1_T%2" with the 0-based
// detection step and ROI index.
QString TempSeriesName(int step, int roi);

// The temperature history store: the running day's curves in memory and one
// row per detection run with samples in "TemperatureData.db" (tables
// "camera1".."camera8"). Made once, on first use; never destroyed.
class TemperatureChartData : public QObject {
public:
    TemperatureChartData();

    // Appends a sample (time in ms since the epoch, degrees) to the camera's
    // curve of that key, making the curve when it is new.
    void AddPoint(int camera, const QString& key, double timeMs, double temperature);

    // One row into the camera's table of the working file: the first time as
    // "insertTime" and the step's "D%1Time", each temperature under
    // "D%1T%2". The three lists run in parallel. Nothing is written (and no
    // file made) when the file or the table is missing.
    void InsertRow(int camera, int step, const QVector<int>& rois, const QVector<qint64>& timesMs,
                   const QVector<double>& temperatures);

    // Closes the running day `day` ("yyyy-MM-dd"). The day archive of the
    // store is not kept yet, so nothing happens.
    void ArchiveDay(const QString& day);

    // The camera's curve of that key; empty when there is none.
    QList<QPointF> GetPoints(int camera, const QString& key) const;

    QSqlDatabase database;
    // Curves of the running day, one map per camera slot.
    QList<QMap<QString, QList<QPointF>>> livePoints;
};

extern TemperatureChartData* gTemperatureChartData;
// The store, made on first use.
TemperatureChartData* ChartData();
