// The temperature history store on real SQLite files in a temporary working
// folder: rows, reload, the daily archive and the day change.
#include "tablerows.h"
#include "temperaturechartdata.h"
#include "tempworkdir.h"
#include "testapp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidgetItem>
#include <QSignalSpy>
#include <QVariant>

namespace {

// One minute before midnight, and 90 seconds later on the next day. A test crosses the day change
// by moving its clock from the first to the second.
const QDateTime kEvening(QDate(2026, 12, 18), QTime(23, 59, 0));
const QDateTime kAfterMidnight(QDate(2026, 12, 19), QTime(0, 0, 30));
// This moment falls in June 2026, not on the December days the tests archive. Rows are filed under
// the day text handed to ArchiveDay, so their own times need not match it.
constexpr qint64 kT = 1781800000000;  // ms since the epoch

TEST(TempSeriesNameTest, NamesStepAndRoiInDecimal)
{
    EXPECT_EQ(TempSeriesName(0, 0), "D0_T0");
    EXPECT_EQ(TempSeriesName(7, 12), "D7_T12");
}

// Counts the cells that are not NULL, so a test can prove that a row holds the expected values and
// nothing else.
int FilledCells(const QSqlRecord& row)
{
    int filled = 0;
    for (int i = 0; i < row.count(); ++i)
        filled += row.value(i).isNull() ? 0 : 1;
    return filled;
}

class TemperatureChartDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        // The lambda reads `now` at each call, so a test moves the store's time just by assigning
        // the member.
        TemperatureChartData::SetClockForTest([this] { return now; });
    }
    void TearDown() override
    {
        // The store goes first, while its clock and its folder still exist. The clock must then be
        // cleared because the lambda holds a pointer to this fixture, which ends with the test.
        data.reset();
        TemperatureChartData::SetClockForTest(nullptr);
    }

    void Start() { data = std::make_unique<TemperatureChartData>(); }
    void Restart()
    {
        // The old store must be gone before the new one opens the same file. Assigning through
        // Start alone would construct the new store first and destroy the old one afterwards.
        data.reset();
        Start();
    }
    // Reads the file on disk, not the store's memory. Tables count cameras from one, so the
    // default "camera1" belongs to camera 0.
    std::vector<QSqlRecord> WorkingRows(const QString& table = "camera1")
    {
        return TableRows(work.filePath("TemperatureData.db"), table);
    }
    // The store's choice of a day on the chart screen.
    void Choose(const QString& day)
    {
        // The item lives only for this call; its text is the day chosen.
        QListWidgetItem item(day);
        data->UpdateRecord(&item);
    }

    // Declared before `data`, so the folder outlives the store even without the reset in TearDown.
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    QDateTime now = kEvening;
    // Null until Start, which lets a test prepare the folder before the store first looks at it.
    std::unique_ptr<TemperatureChartData> data;
};

TEST_F(TemperatureChartDataTest, InsertRowFillsTheStepsColumnsOfTheCamerasTable)
{
    Start();
    // Indexes count from zero: camera 2 is table camera3, and step 1 with ROIs 0 and 3 fills D1T0
    // and D1T3. The two sample times differ to show that the first one becomes the time of the
    // row.
    data->InsertRow(2, 1, {0, 3}, {kT + 123, kT + 456}, {21.5, -4.25});

    EXPECT_TRUE(WorkingRows("camera2").empty());
    const std::vector<QSqlRecord> rows = WorkingRows("camera3");
    ASSERT_EQ(rows.size(), 1u);
    const QSqlRecord& row = rows[0];
    EXPECT_EQ(row.value("insertTime").toLongLong(), kT + 123);
    EXPECT_EQ(row.value("D1Time").toLongLong(), kT + 123);
    EXPECT_DOUBLE_EQ(row.value("D1T0").toDouble(), 21.5);
    EXPECT_DOUBLE_EQ(row.value("D1T3").toDouble(), -4.25);
    // The four are insertTime, D1Time, D1T0 and D1T3; the other cells stay NULL.
    EXPECT_EQ(FilledCells(row), 4);
    // The fixed order the reload reads by position.
    ASSERT_EQ(row.count(), 89);
    EXPECT_EQ(row.fieldName(0), "insertTime");
    // Each step takes 11 columns, its time and ten ROIs, after the leading insertTime: 1 + 8 * 11
    // = 89. D1Time is therefore column 12 and D7T9 is the last, column 88.
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(row.fieldName(1 + 11 * s), QString("D%1Time").arg(s));
        for (int r = 0; r < 10; ++r)
            EXPECT_EQ(row.fieldName(2 + 11 * s + r), QString("D%1T%2").arg(s).arg(r));
    }
}

TEST_F(TemperatureChartDataTest, RoiWithoutColumnIsLeftOutAndTheOtherSamplesAreStored)
{
    Start();
    // ROI 10 is one past the last column. Dropping it must not shift the lists against each other:
    // 22.0 still belongs to ROI 4, not 21.0.
    data->InsertRow(0, 0, {1, 10, 4}, {kT, kT, kT}, {20.0, 21.0, 22.0});
    data->InsertRow(0, 1, {12}, {kT + 1}, {23.0});  // nothing left to store

    const std::vector<QSqlRecord> rows = WorkingRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].value("D0T1").toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(rows[0].value("D0T4").toDouble(), 22.0);
    // insertTime, D0Time and the two ROIs that have a column.
    EXPECT_EQ(FilledCells(rows[0]), 4);
}

TEST_F(TemperatureChartDataTest, RowsComeBackAfterARestartForEveryRoiColumn)
{
    Start();
    // ROIs 0 and 9 are the first and last columns of a step, so a reload that is off by one
    // position would show here.
    data->InsertRow(0, 0, {0, 5, 9}, {kT, kT, kT}, {20.5, 35.0, 99.25});
    data->InsertRow(0, 1, {2}, {kT + 1000}, {-12.0});
    data->InsertRow(3, 0, {9}, {kT + 2000}, {40.0});
    data->InsertRow(0, 0, {5}, {kT + 3000}, {36.0});
    Restart();

    const TemperatureCurves& first = data->livePoints.at(0);
    EXPECT_EQ(first.value("D0_T0"), (QList<QPointF>{{double(kT), 20.5}}));
    // Two rows feed this curve, and their points come back in the order of insertion.
    EXPECT_EQ(first.value("D0_T5"), (QList<QPointF>{{double(kT), 35.0}, {double(kT + 3000), 36.0}}));
    EXPECT_EQ(first.value("D0_T9"), (QList<QPointF>{{double(kT), 99.25}}));
    EXPECT_EQ(first.value("D1_T2"), (QList<QPointF>{{double(kT + 1000), -12.0}}));
    // NULL cells add no point.
    EXPECT_EQ(first.keys(), (QStringList{"D0_T0", "D0_T5", "D0_T9", "D1_T2"}));
    EXPECT_EQ(data->livePoints.at(3).value("D0_T9"), (QList<QPointF>{{double(kT + 2000), 40.0}}));
    // Cameras without rows have an entry too, so the list can be indexed by camera.
    EXPECT_EQ(data->livePoints.size(), 8);
}

TEST_F(TemperatureChartDataTest, AStartWithoutWorkingFileCopiesTheTemplate)
{
    Start();
    EXPECT_TRUE(QFile::exists("TemperatureData.db"));
    EXPECT_EQ(data->livePoints.size(), 8);
    for (const TemperatureCurves& curves : data->livePoints)
        EXPECT_TRUE(curves.isEmpty());
    data->InsertRow(0, 0, {0}, {kT}, {20.0});
    EXPECT_EQ(WorkingRows().size(), 1u);
}

TEST_F(TemperatureChartDataTest, WithoutTemplateNoEmptyFileIsMade)
{
    // SQLite creates a missing file when it opens one, so the store has to notice the absent
    // template before it opens the database.
    ASSERT_TRUE(QFile::remove("TemperatureDataNULL.db"));
    Start();
    data->InsertRow(0, 0, {0}, {kT}, {20.0});
    // The curves in memory do not depend on the database: this point is kept although no row can
    // be stored.
    data->AddPoint(0, "D0_T0", double(kT), 20.0);
    EXPECT_FALSE(QFile::exists("TemperatureData.db"));
    EXPECT_EQ(data->livePoints.at(0).value("D0_T0").size(), 1);
}

TEST_F(TemperatureChartDataTest, PointsGoToTheCamerasRunningDayCurveOfTheKey)
{
    Start();
    data->AddPoint(1, "D0_T2", 1000.0, 30.5);
    data->AddPoint(1, "D0_T2", 2000.0, 31.0);
    data->AddPoint(3, "D0_T2", 1000.0, 99.0);
    data->AddPoint(8, "D0_T2", 1000.0, 99.0);  // no such camera

    // GetPoints answers for the day on display, so the running day is chosen before reading.
    Choose(data->today);
    ASSERT_TRUE(data->showingToday);
    EXPECT_EQ(data->GetPoints(1, "D0_T2"), (QList<QPointF>{{1000.0, 30.5}, {2000.0, 31.0}}));
    // An unknown key, a camera without points and a camera out of range all give an empty list.
    EXPECT_TRUE(data->GetPoints(1, "D0_T1").isEmpty());
    EXPECT_TRUE(data->GetPoints(0, "D0_T2").isEmpty());
    EXPECT_TRUE(data->GetPoints(9, "D0_T2").isEmpty());
    EXPECT_TRUE(WorkingRows().empty());  // points alone write nothing
}

// ---- the daily archive ----------------------------------------------------

TEST_F(TemperatureChartDataTest, TheArchiveTakesTheDayAndTheNextInsertLandsInTheFreshFile)
{
    Start();
    data->InsertRow(0, 0, {0}, {kT}, {20.0});
    // The clock passes midnight first; the argument of ArchiveDay names the day that ended, not
    // the new one.
    now = kAfterMidnight;
    data->ArchiveDay("2026-12-18");
    const QString archive = work.filePath("TemperatureData/2026-12-18.db");
    EXPECT_EQ(TableRows(archive, "camera1").size(), 1u);
    EXPECT_TRUE(WorkingRows().empty());

    // While the ended day is on display, inserts still go to the working file.
    Choose("2026-12-18");
    ASSERT_FALSE(data->showingToday);
    EXPECT_EQ(data->GetPoints(0, "D0_T0"), (QList<QPointF>{{double(kT), 20.0}}));
    // 86400000 ms is one day after the first row.
    data->InsertRow(0, 0, {0}, {kT + 86400000}, {21.0});
    EXPECT_EQ(WorkingRows().size(), 1u);
    EXPECT_EQ(TableRows(archive, "camera1").size(), 1u);
}

TEST_F(TemperatureChartDataTest, AnExistingArchiveIsNeverReplaced)
{
    Start();
    data->InsertRow(0, 0, {0}, {kT}, {20.0});
    // The name is already taken, so the day goes to the next free one, with "_2" added, and the
    // earlier bytes stay.
    work.write("TemperatureData/2026-12-18.db", "earlier archive");
    data->ArchiveDay("2026-12-18");
    EXPECT_EQ(work.read("TemperatureData/2026-12-18.db"), "earlier archive");
    EXPECT_EQ(TableRows(work.filePath("TemperatureData/2026-12-18_2.db"), "camera1").size(), 1u);
}

TEST_F(TemperatureChartDataTest, ADayTextThatIsNoDateMovesNothing)
{
    Start();
    data->InsertRow(0, 0, {0}, {kT}, {20.0});
    // In turn: a relative path, a month 13, a valid date with text after it, and a null string.
    // The row has to stay in the working file after each.
    for (const QString& day : {QString("../../evil"), QString("2026-13-01"), QString("2026-12-18.db"), QString()}) {
        data->ArchiveDay(day);
        EXPECT_EQ(WorkingRows().size(), 1u) << day.toStdString();
    }
    EXPECT_TRUE(QDir(work.filePath("TemperatureData")).entryList(QDir::Files).isEmpty());
    // "../../evil" taken from inside TemperatureData would end here, one level above the working
    // folder.
    EXPECT_FALSE(QFile::exists(work.filePath("../evil.db")));
}

TEST_F(TemperatureChartDataTest, AFileThatCannotMoveKeepsItsRowsAndTakesNoTemplate)
{
    Start();
    data->InsertRow(0, 0, {0}, {kT}, {20.0});
    // "./TemperatureData" cannot take the archive: it is a file.
    ASSERT_TRUE(QDir(work.filePath("TemperatureData")).removeRecursively());
    work.write("TemperatureData", "not a folder");
    data->ArchiveDay("2026-12-18");
    // The second row joins the first, which shows that the store still writes to the unmoved file
    // and did not copy the template over it.
    data->InsertRow(0, 0, {1}, {kT + 1}, {21.0});
    EXPECT_EQ(WorkingRows().size(), 2u);
}

// ---- the running day --------------------------------------------------------

TEST_F(TemperatureChartDataTest, TheDayChangeKeepsTheRunningDayCurvesUnderTheNewDate)
{
    Start();
    data->InsertRow(0, 0, {0}, {kT}, {20.0});
    Restart();  // yesterday's rows are the running day's at a start
    data->AddPoint(0, "D0_T0", double(kT + 1), 21.0);
    // A ROI without a column: its samples live in memory only.
    data->AddPoint(0, "D0_T12", double(kT + 2), 30.0);
    // ROI 12 has no column, so this stores no row and the archive will know nothing of the sample.
    data->InsertRow(0, 0, {12}, {kT + 2}, {30.0});
    ASSERT_EQ(data->today, "2026-12-18");
    // The spy has to be connected before ArchiveDay, which emits the signal during the call.
    QSignalSpy started(data.get(), &TemperatureChartData::LiveDayStarted);

    now = kAfterMidnight;
    data->ArchiveDay("2026-12-18");
    EXPECT_EQ(data->today, "2026-12-19");
    EXPECT_EQ(started.count(), 1);
    data->AddPoint(0, "D0_T0", double(kT + 86400000), 22.0);
    // The running day's curves reach back past midnight, every point kept.
    Choose("2026-12-19");
    EXPECT_EQ(data->GetPoints(0, "D0_T0"),
              (QList<QPointF>{{double(kT), 20.0}, {double(kT + 1), 21.0}, {double(kT + 86400000), 22.0}}));
    EXPECT_EQ(data->GetPoints(0, "D0_T12"), (QList<QPointF>{{double(kT + 2), 30.0}}));
    // The ended day is an archived day now, with the row it stored.
    Choose("2026-12-18");
    // Only the inserted row is in the archive. The 21.0 given to AddPoint was never written to the
    // file.
    EXPECT_EQ(data->GetPoints(0, "D0_T0"), (QList<QPointF>{{double(kT), 20.0}}));
    EXPECT_TRUE(data->GetPoints(0, "D0_T12").isEmpty());
}

TEST_F(TemperatureChartDataTest, ChoosingADayWithoutFileOpensNothingAndMakesNoFile)
{
    Start();
    data->AddPoint(0, "D0_T0", double(kT), 20.0);
    Choose("2026-12-01");
    EXPECT_FALSE(data->showingToday);
    EXPECT_TRUE(data->GetPoints(0, "D0_T0").isEmpty());
    // Even a day without a file has an entry for each camera, all of them without points.
    EXPECT_EQ(data->dayPoints.size(), 8);
    EXPECT_FALSE(QFile::exists(work.filePath("TemperatureData/2026-12-01.db")));

    Choose(data->today);
    EXPECT_TRUE(data->showingToday);
    EXPECT_EQ(data->GetPoints(0, "D0_T0").size(), 1);
    // Going back to the running day leaves no archive connection open, as its curves come from
    // memory.
    EXPECT_FALSE(data->database.isOpen());
}

}  // namespace
