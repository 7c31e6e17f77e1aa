#include "temperaturechartdata.h"

#include "globals.h"

#include <QFile>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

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
}  // namespace

QString TempSeriesName(int step, int roi)
{
    return QStringLiteral("D%1_T%2").arg(step).arg(roi);
}

TemperatureChartData::TemperatureChartData()
{
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    database.setDatabaseName(kWorkingFile);
    for (int c = 0; c < kCameraSlots; ++c)
        livePoints.append(QMap<QString, QList<QPointF>>());
}

void TemperatureChartData::AddPoint(int camera, const QString& key, double timeMs, double temperature)
{
    if (camera < 0 || camera >= livePoints.size())
        return;
    livePoints[camera][key].append(QPointF(timeMs, temperature));
}

QList<QPointF> TemperatureChartData::GetPoints(int camera, const QString& key) const
{
    if (camera < 0 || camera >= livePoints.size())
        return {};
    return livePoints[camera].value(key);
}

void TemperatureChartData::InsertRow(int camera, int step, const QVector<int>& rois, const QVector<qint64>& timesMs,
                                     const QVector<double>& temperatures)
{
    if (rois.isEmpty() || rois.size() != timesMs.size() || rois.size() != temperatures.size())
        return;
    // Opening a missing file would make an empty one, which the shipped
    // template could then no longer replace.
    if (!QFile::exists(kWorkingFile))
        return;
    if (database.isOpen())
        database.close();
    database.setDatabaseName(kWorkingFile);
    if (!database.open())
        return;

    const QString table = QStringLiteral("camera%1").arg(camera + 1);
    if (database.tables().contains(table)) {
        QStringList columns{QStringLiteral("insertTime"), QStringLiteral("D%1Time").arg(step)};
        for (int roi : rois)
            columns << QStringLiteral("D%1T%2").arg(step).arg(roi);
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");

        QSqlQuery query(database);
        query.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                          .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        query.addBindValue(timesMs.first());
        query.addBindValue(timesMs.first());
        for (double t : temperatures)
            query.addBindValue(t);
        query.exec();
    }
    database.close();
}

void TemperatureChartData::ArchiveDay(const QString&) {}
