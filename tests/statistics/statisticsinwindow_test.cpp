// The statistics and temperature stores as the real main window makes and
// drives them, in a fresh copy of the working folder.
#include "../cycle/mainwindowfixture.h"

#include "resstatistics.h"
#include "statisticswidget.h"
#include "systemparam.h"
#include "tablerows.h"
#include "temperaturechartdata.h"

#include <QFile>
#include <QListWidgetItem>

namespace {

// The temperature store dated by the window's clock.
class StatisticsInWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TemperatureChartData::SetClockForTest([this] { return now; });
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        TemperatureChartData::SetClockForTest(nullptr);
    }
};

// The shipped system6 row with result statistics switched on or off.
QString System6(bool statistics)
{
    return QStringLiteral("30 30 32 32 0 0 50 50 1 %1 0 0").arg(statistics ? 1 : 0);
}

TEST_F(StatisticsInWindowTest, WithStatisticsOffNoStoreExistsAndNoStatisticsFileIsTouched)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "statistics on" : "statistics off");
        window.reset();
        delete gResStatistics;
        gResStatistics = nullptr;
        QFile::remove(work.filePath("ResStatistics.db"));
        QFile::remove(work.filePath("restime.txt"));
        ASSERT_TRUE(ExecOnFile(work.filePath("PARAM.db"), "UPDATE sysparam SET value = ? WHERE name = 'system6'",
                               {System6(on)}));
        Build();
        EXPECT_EQ(gStatisticsOn, on ? 1 : 0);
        EXPECT_EQ(gResStatistics != nullptr, on);
        EXPECT_EQ(QFile::exists(work.filePath("ResStatistics.db")), on);
        EXPECT_EQ(QFile::exists(work.filePath("restime.txt")), on);
    }
}

// The day check of the main window: the temperature file of the day that
// ended goes into the archive under that day, the next rows into a fresh
// file, and the running-day curves go on.
TEST_F(StatisticsInWindowTest, TheDayCheckArchivesTheTemperatureFileUnderTheEndedDay)
{
    work.write("time.txt", "2026-12-18");
    Build();
    ASSERT_NE(gTemperatureChartData, nullptr);
    const qint64 evening = QDateTime(QDate(2026, 12, 18), QTime(23, 50)).toMSecsSinceEpoch();
    ChartData()->AddPoint(0, TempSeriesName(0, 0), double(evening), 20.0);
    ChartData()->InsertRow(0, 0, {0}, {evening}, {20.0});

    now = QDateTime(QDate(2026, 12, 19), QTime(0, 0, 30));
    window->SlotCheckDate();
    EXPECT_EQ(TableRows(work.filePath("TemperatureData/2026-12-18.db"), "camera1").size(), 1u);
    EXPECT_TRUE(TableRows(work.filePath("TemperatureData.db"), "camera1").empty());
    EXPECT_EQ(ChartData()->today, "2026-12-19");
    QListWidgetItem running(ChartData()->today);
    ChartData()->UpdateRecord(&running);
    EXPECT_EQ(ChartData()->GetPoints(0, TempSeriesName(0, 0)).size(), 1);
}

// A start on a new day: the store loads the working file of the day before
// and the start's day check archives it under that day.
TEST_F(StatisticsInWindowTest, AStartOnANewDayArchivesTheTemperatureFileOfTheDayBefore)
{
    work.write("time.txt", "2026-12-17");
    const qint64 before = QDateTime(QDate(2026, 12, 17), QTime(16, 0)).toMSecsSinceEpoch();
    ASSERT_TRUE(QFile::copy(work.filePath("TemperatureDataNULL.db"), work.filePath("TemperatureData.db")));
    ASSERT_TRUE(ExecOnFile(work.filePath("TemperatureData.db"), "INSERT INTO camera1 (insertTime, D0Time, D0T0) VALUES (?, ?, ?)",
                           {before, before, 55.0}));
    Build();
    EXPECT_EQ(TableRows(work.filePath("TemperatureData/2026-12-17.db"), "camera1").size(), 1u);
    EXPECT_TRUE(TableRows(work.filePath("TemperatureData.db"), "camera1").empty());
    EXPECT_EQ(ChartData()->livePoints.value(0).value(TempSeriesName(0, 0)).size(), 1);
}

}  // namespace
