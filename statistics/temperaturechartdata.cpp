/*
 * Keeps temperature curves in memory for display and writes the running day's samples to an SQLite
 * file. AddPoint touches memory and InsertRow touches the file, so a caller that wants both calls
 * both. One connection serves the working file and the archived days: PointAt closes it and names
 * the next file, and each load or insert closes it again when done. GetPoints never reads a file;
 * it picks the live or the archived curves by showingToday, which UpdateRecord sets.
 */
#include "temperaturechartdata.h"

#include "durablefiles.h"
#include "globals.h"
#include "systemparam.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <glog/logging.h>

TemperatureChartData* gTemperatureChartData = nullptr;

TemperatureChartData* ChartData()
{
    if (!gTemperatureChartData)
        gTemperatureChartData = new TemperatureChartData;
    return gTemperatureChartData;
}

namespace {

const QString kConnection = QStringLiteral("Temperature");
const QString kWorkingFile = QStringLiteral("TemperatureData.db");
const QString kTemplateFile = QStringLiteral("TemperatureDataNULL.db");
const QString kReadOnly = QStringLiteral("QSQLITE_OPEN_READONLY");

// The file holds eight steps of ten ROI columns each, after insertTime.
constexpr int kSteps = 8;
constexpr int kRoiColumns = 10;
// The step's time column plus its ten ROI columns, 11 in all; LoadInto relies on this order in the
// table.
constexpr int kColumnsPerStep = 1 + kRoiColumns;

// Static rather than a member, so that it can be set before the store exists: the constructor
// already asks Now() for the date.
std::function<QDateTime()> gClockForTest;

// A working file copied from the template when there is none. Opening a
// missing file would make an empty one without tables instead.
bool EnsureWorkingFile()
{
    if (QFileInfo::exists(kWorkingFile))
        return true;
    if (ReplaceFromTemplate(kTemplateFile, kWorkingFile))
        return true;
    LOG(ERROR) << "No temperature file from " << kTemplateFile.toStdString();
    return false;
}

}  // namespace

void TemperatureChartData::SetClockForTest(std::function<QDateTime()> now)
{
    gClockForTest = std::move(now);
}

QDateTime TemperatureChartData::Now()
{
    return gClockForTest ? gClockForTest() : QDateTime::currentDateTime();
}

TemperatureChartData::TemperatureChartData()
{
    QDir().mkpath(archiveDir.path());
    EnsureWorkingFile();
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    database.setDatabaseName(kWorkingFile);
    today = Now().date().toString(QStringLiteral("yyyy-MM-dd"));
    LoadAll();
}

TemperatureChartData::~TemperatureChartData()
{
    database.close();
    // The member handle has to be let go before removeDatabase, otherwise Qt reports the
    // connection as still in use.
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(kConnection);
}

void TemperatureChartData::PointAt(const QString& path, bool readOnly)
{
    if (database.isOpen())
        database.close();
    database.setDatabaseName(path);
    // The empty string clears the read-only option left by an archived day; with it still set, the
    // next insert into the working file would fail.
    database.setConnectOptions(readOnly ? kReadOnly : QString());
}

void TemperatureChartData::LoadAll()
{
    PointAt(kWorkingFile, false);
    LoadInto(livePoints);
}

void TemperatureChartData::LoadInto(QList<TemperatureCurves>& points)
{
    points.clear();
    // Existence is checked first because a read-write SQLite open would create a missing file.
    // When nothing opens, the loop still appends one empty map per camera slot, which keeps list
    // index and camera equal.
    const bool open = QFileInfo::exists(database.databaseName()) && (database.isOpen() || database.open());
    const int steps = qBound(0, gDetectStepCount, kSteps);
    for (int c = 0; c < kCameraSlots; ++c) {
        TemperatureCurves curves;
        QSqlQuery query(database);
        if (open && query.exec(QStringLiteral("select * from camera%1").arg(c + 1))) {
            while (query.next()) {
                const QVariant time = query.value(0);
                if (time.isNull())
                    continue;
                const qreal t = qreal(time.toLongLong());
                // Every stored ROI column: a restart or an archived day
                // shows each ROI's whole history.
                for (int s = 0; s < steps; ++s) {
                    for (int r = 0; r < kRoiColumns; ++r) {
                        // Columns are read by position: 0 is insertTime, 1 the time of step 0,
                        // 2..11 its ROIs. Step 2, ROI 3 is at 2 + 11 * 2 + 3 = 27.
                        const QVariant cell = query.value(2 + kColumnsPerStep * s + r);
                        bool ok = false;
                        // InsertRow fills the columns of one step, so the other cells of a row are
                        // null. For these ok stays false and no point is made, while a stored 0
                        // degrees is kept.
                        const double value = cell.isNull() ? 0.0 : cell.toDouble(&ok);
                        if (ok)
                            curves[TempSeriesName(s, r)].append(QPointF(t, value));
                    }
                }
            }
        }
        points.append(curves);
    }
    database.close();
}

void TemperatureChartData::AddPoint(int camera, const QString& key, double timeMs, double temperature)
{
    if (camera < 0 || camera >= livePoints.size())
        return;
    livePoints[camera][key].append(QPointF(timeMs, temperature));
}

QList<QPointF> TemperatureChartData::GetPoints(int camera, const QString& key) const
{
    // Before the first UpdateRecord, showingToday is false and dayPoints is empty, so the size
    // check returns an empty curve.
    const QList<TemperatureCurves>& points = showingToday ? livePoints : dayPoints;
    if (camera < 0 || camera >= points.size())
        return {};
    return points[camera].value(key);
}

void TemperatureChartData::InsertRow(int camera, int step, const QVector<int>& rois, const QVector<qint64>& timesMs,
                                     const QVector<double>& temperatures)
{
    if (rois.isEmpty() || rois.size() != timesMs.size() || rois.size() != temperatures.size())
        return;
    if (step < 0 || step >= kSteps || camera < 0 || camera >= kCameraSlots)
        return;

    // Columns and stored values grow together after the two time columns. For step 2 with ROIs 0,
    // 3 and 10 the names are insertTime, D2Time, D2T0 and D2T3, with two values in stored.
    QStringList columns{QStringLiteral("insertTime"), QStringLiteral("D%1Time").arg(step)};
    QVector<double> stored;
    for (int i = 0; i < rois.size(); ++i) {
        const int roi = rois[i];
        if (roi < 0 || roi >= kRoiColumns) {
            // The file has ten columns per step: this ROI's samples stay in
            // memory only, the rest of the row is still written.
            const QString key = QStringLiteral("%1/%2").arg(camera).arg(TempSeriesName(step, roi));
            if (!reportedWithoutColumn.contains(key)) {
                reportedWithoutColumn.insert(key);
                LOG(WARNING) << "Temperature ROI " << roi << " of step " << step << " on camera " << camera
                             << " has no column in " << kWorkingFile.toStdString() << "; its samples are not stored";
            }
            continue;
        }
        columns << QStringLiteral("D%1T%2").arg(step).arg(roi);
        stored << temperatures[i];
    }
    // If no ROI had a column, no row is written that would hold times alone.
    if (stored.isEmpty() || !EnsureWorkingFile())
        return;

    // The connection may still name an archived day, opened read only, from the last UpdateRecord.
    PointAt(kWorkingFile, false);
    if (!database.open())
        return;
    const QString table = QStringLiteral("camera%1").arg(camera + 1);
    if (database.tables().contains(table)) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery query(database);
        query.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                          .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        // Bound twice, for insertTime and for the step's time; the bind order must follow the
        // column list. After a reload all ROIs of the row therefore share this first time.
        query.addBindValue(timesMs.first());
        query.addBindValue(timesMs.first());
        for (double t : stored)
            query.addBindValue(t);
        if (!query.exec())
            LOG(WARNING) << "Temperature row not stored: " << query.lastError().text().toStdString();
    }
    database.close();
}

void TemperatureChartData::UpdateRecord(QListWidgetItem* item)
{
    if (!item)
        return;
    // The item's text is both the key compared with today and the archive's file name without its
    // ending.
    const QString day = item->text();
    if (day == today) {
        showingToday = true;
        return;
    }
    showingToday = false;
    // Read only: a day without a file must not leave an empty one behind.
    PointAt(QStringLiteral("%1/%2.db").arg(archiveDir.absolutePath(), day), true);
    LoadInto(dayPoints);
}

void TemperatureChartData::ArchiveDay(const QString& day)
{
    if (!IsDayText(day)) {
        LOG(ERROR) << "Temperature day not archived: \"" << day.toStdString() << "\" is no day";
        return;
    }
    // The file is about to be moved, so the connection must not hold it open.
    if (database.isOpen())
        database.close();

    QString archive;
    // A failed move does not stop the change of day: today still advances, and later rows join the
    // old ones in the working file.
    if (!ArchiveDayFile(kWorkingFile, archiveDir, day, kTemplateFile, &archive))
        LOG(ERROR) << "Temperature file not archived to " << archive.toStdString() << "; it keeps its rows";

    // Only the file moves: the running-day curves keep their points, so that
    // the spans reaching back past midnight stay whole (and the samples that
    // have no column live on only there). The running day takes the new
    // date, so the ended day is listed as an archived day of its own.
    today = Now().date().toString(QStringLiteral("yyyy-MM-dd"));
    // Sent last, because the chart screen reads today and lists the archive directory from within
    // its handler.
    emit LiveDayStarted();
}
