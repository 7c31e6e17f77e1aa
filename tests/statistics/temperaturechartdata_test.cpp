#include "chart.h"
#include "tempworkdir.h"
#include "temperaturechartdata.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

TEST(TempSeriesNameTest, NamesStepAndRoiInDecimal)
{
    EXPECT_EQ(TempSeriesName(0, 0), "D0_T0");
    EXPECT_EQ(TempSeriesName(7, 12), "D7_T12");
}

class TemperatureChartDataTest : public ::testing::Test {
protected:
    int RowCount(const QString& table)
    {
        int count = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName("TemperatureData.db");
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            if (q.exec(QString("select count(*) from %1").arg(table)) && q.next())
                count = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase("check");
        return count;
    }
    QSqlRecord FirstRow(const QString& table)
    {
        QSqlRecord row;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName("TemperatureData.db");
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            if (q.exec(QString("select * from %1").arg(table)) && q.next())
                row = q.record();
        }
        QSqlDatabase::removeDatabase("check");
        return row;
    }

    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
};

TEST_F(TemperatureChartDataTest, InsertRowFillsTheStepsColumnsOfTheCamerasTable)
{
    ASSERT_TRUE(QFile::copy("TemperatureDataNULL.db", "TemperatureData.db"));
    TemperatureChartData data;
    data.InsertRow(2, 1, {0, 3}, {1700000000123, 1700000000456}, {21.5, -4.25});

    EXPECT_EQ(RowCount("camera3"), 1);
    EXPECT_EQ(RowCount("camera2"), 0);
    const QSqlRecord row = FirstRow("camera3");
    EXPECT_EQ(row.value("insertTime").toLongLong(), 1700000000123);
    EXPECT_EQ(row.value("D1Time").toLongLong(), 1700000000123);
    EXPECT_DOUBLE_EQ(row.value("D1T0").toDouble(), 21.5);
    EXPECT_DOUBLE_EQ(row.value("D1T3").toDouble(), -4.25);
    int filled = 0;
    for (int i = 0; i < row.count(); ++i)
        filled += row.value(i).isNull() ? 0 : 1;
    EXPECT_EQ(filled, 4);
}

TEST_F(TemperatureChartDataTest, RoiWithoutColumnLosesTheWholeRow)
{
    ASSERT_TRUE(QFile::copy("TemperatureDataNULL.db", "TemperatureData.db"));
    TemperatureChartData data;
    data.InsertRow(0, 0, {1, 10}, {5, 5}, {20.0, 21.0});
    EXPECT_EQ(RowCount("camera1"), 0);
}

TEST_F(TemperatureChartDataTest, MissingFileIsNotMade)
{
    TemperatureChartData data;
    data.InsertRow(0, 0, {0}, {5}, {20.0});
    EXPECT_FALSE(QFile::exists("TemperatureData.db"));
}

TEST_F(TemperatureChartDataTest, PointsGoToTheCamerasCurveOfTheKey)
{
    TemperatureChartData data;
    data.AddPoint(1, "D0_T2", 1000.0, 30.5);
    data.AddPoint(1, "D0_T2", 2000.0, 31.0);
    data.AddPoint(3, "D0_T2", 1000.0, 99.0);

    const QList<QPointF> points = data.GetPoints(1, "D0_T2");
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[1], QPointF(2000.0, 31.0));
    EXPECT_TRUE(data.GetPoints(1, "D0_T1").isEmpty());
    EXPECT_TRUE(data.GetPoints(0, "D0_T2").isEmpty());
}

TEST(ChartTest, SampleReachesOnlyTheSeriesOnDisplay)
{
    EnsureWidgetApplication();
    Chart chart(0);
    chart.AddPoint("D0_T0", 1000.0, 20.0);  // nothing on display: ignored

    auto* shown = new QtCharts::QLineSeries;
    chart.addSeries(shown);
    chart.seriesByKey.insert("D0_T1", shown);
    chart.AddPoint("D0_T0", 1000.0, 20.0);
    chart.AddPoint("D0_T1", 2000.0, 22.0);
    ASSERT_EQ(shown->count(), 1);
    EXPECT_EQ(shown->at(0), QPointF(2000.0, 22.0));
}

}  // namespace
