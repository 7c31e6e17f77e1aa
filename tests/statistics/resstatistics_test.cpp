#include "statisticsfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `size` counts, zero but for the (index, count) pairs given.
QList<int> CountList(int size, std::initializer_list<std::pair<int, int>> set = {})
{
    QList<int> counts = QVector<int>(size, 0).toList();
    for (const auto& [index, count] : set)
        counts[index] = count;
    return counts;
}

QString DayOf(quint32 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).date().toString("yyyy-MM-dd");
}

// Where the first start puts the day: the most recent 08:00 at or before
// the clock, written to "restime.txt".
TEST_F(StatisticsTest, TheFirstStartBeginsTheDayAtTheLatestEightOClock)
{
    const struct {
        QDateTime now;
        QDateTime start;
    } cases[] = {
        {At(2026, 12, 16, 7, 59, 59), At(2026, 12, 15, 8)},
        {At(2026, 12, 16, 8, 0, 0), At(2026, 12, 16, 8)},
        {At(2026, 12, 16, 23, 59, 59), At(2026, 12, 16, 8)},
        {At(2026, 12, 16, 0, 0, 0), At(2026, 12, 15, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        QFile::remove("restime.txt");
        now = c.now;
        Open();
        EXPECT_EQ(store->dayStart, Seconds(c.start));
        EXPECT_EQ(store->dayName, c.start.date().toString("yyyy-MM-dd"));
        EXPECT_EQ(FileBytes("restime.txt"), QByteArray::number(Seconds(c.start)));
    }
}

// The day check against a day that started on 2026-12-15 at 08:00: what
// rolls over, under which name the ending day is archived and where the new
// day starts.
TEST_F(StatisticsTest, TheDayRollsOverOnceItsTwentyFourHoursHavePassedOrTheClockWentBack)
{
    const QDateTime start = At(2026, 12, 15, 8);
    const struct {
        const char* what;
        QByteArray dayStartFile;
        QDateTime now;
        bool rolls;
        QString archived;
        QDateTime newStart;
    } cases[] = {
        {"one second short", QByteArray::number(Seconds(start)), At(2026, 12, 16, 7, 59, 59), false, {}, start},
        {"at 08:00", QByteArray::number(Seconds(start)), At(2026, 12, 16, 8), true, "2026-12-15", At(2026, 12, 16, 8)},
        {"late evening", QByteArray::number(Seconds(start)), At(2026, 12, 16, 23, 59), true, "2026-12-15",
         At(2026, 12, 16, 8)},
        {"a day skipped, 03:00", QByteArray::number(Seconds(start)), At(2026, 12, 17, 3), true, "2026-12-15",
         At(2026, 12, 16, 8)},
        {"clock set back", QByteArray::number(Seconds(start)), At(2026, 12, 14, 10), true, "2026-12-15",
         At(2026, 12, 14, 8)},
        {"no number in restime.txt", "garbage", At(2026, 12, 16, 9), true, DayOf(0), At(2026, 12, 16, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.reset();
        QDir("ResStatistics").removeRecursively();
        QDir().mkpath("ResStatistics");
        QFile::remove("ResStatistics.db");
        work.write("restime.txt", c.dayStartFile);
        now = c.now;
        Open();
        const QString endingDay = store->dayName;
        store->AddResult(c.now.time().hour(), true, 0, 0);

        EXPECT_EQ(store->dayStart, Seconds(c.newStart));
        EXPECT_EQ(store->dayName, c.newStart.date().toString("yyyy-MM-dd"));
        EXPECT_EQ(FileBytes("restime.txt"), c.rolls ? QByteArray::number(Seconds(c.newStart)) : c.dayStartFile);
        EXPECT_EQ(QDir("ResStatistics").entryList(QDir::Files), c.rolls ? QStringList{c.archived + ".db"} : QStringList());
        if (c.rolls) {
            EXPECT_EQ(endingDay, c.archived);
            // The result after the end of the day is the new day's.
            EXPECT_EQ(Row("ResStatistics/" + c.archived + ".db", "C0_D0")[0], Hours({}));
        }
        EXPECT_EQ(Row("ResStatistics.db", "C0_D0")[0], Hours({c.now.time().hour()}));

        // After a roll-over a result a little later does not roll over
        // again; one second more ends a day that did not roll.
        now = c.now.addSecs(c.rolls ? 300 : 1);
        store->AddResult(now.time().hour(), true, 0, 0);
        EXPECT_EQ(QDir("ResStatistics").entryList(QDir::Files).size(), 1);
    }
}

// Camera 1, step 0, OK at 14:10 and at 21:10: the counted row and its sums
// over the steps, the cameras and both carry it; nothing else does.
TEST_F(StatisticsTest, AResultIsCountedIntoItsRowAndTheRowsThatSumIt)
{
    // Rows of a third camera and a third step are not in use: never read,
    // never written.
    QFile::copy("ResStatisticsNULL.db", "ResStatistics.db");
    const QString marked = Hours({3}, 7);
    SetRow("ResStatistics.db", "C2_D0", marked, marked);
    SetRow("ResStatistics.db", "C0_D2", marked, marked);
    now = At(2026, 12, 17, 14, 10);
    Open();
    store->AddResult(14, true, 1, 0);
    now = At(2026, 12, 17, 21, 10);
    store->AddResult(21, true, 1, 0);
    store->ShowCurrentDay();

    for (const auto& [camera, step] : {std::pair{1, 0}, {1, 8}, {8, 0}, {8, 8}}) {
        SCOPED_TRACE(QString("C%1_D%2").arg(camera).arg(step).toStdString());
        EXPECT_EQ(store->ShiftSum(0, true, camera, step), 1);
        EXPECT_EQ(store->ShiftSum(1, true, camera, step), 1);
        EXPECT_EQ(store->ShiftSum(2, true, camera, step), 2);
        for (int shift : {0, 1, 2})
            EXPECT_EQ(store->ShiftSum(shift, false, camera, step), 0);
        EXPECT_EQ(Row("ResStatistics.db", QString("C%1_D%2").arg(camera).arg(step)),
                  (QStringList{Hours({14, 21}), Hours({})}));
    }
    for (int step : {0, 1, 8})
        EXPECT_EQ(store->ShiftSum(2, true, 0, step), 0);
    for (const char* row : {"C0_D0", "C0_D1", "C0_D8", "C1_D1", "C8_D1"})
        EXPECT_EQ(Row("ResStatistics.db", row), (QStringList{Hours({}), Hours({})})) << row;
    EXPECT_EQ(Row("ResStatistics.db", "C2_D0"), (QStringList{marked, marked}));
    EXPECT_EQ(Row("ResStatistics.db", "C0_D2"), (QStringList{marked, marked}));
    EXPECT_EQ(store->ShiftSum(2, true, 2, 0), 0);

    // The shifts in their hour order: morning 8..19, night 20..23 then 0..7.
    EXPECT_EQ(store->ShiftHours(1, true, 1, 0), CountList(12, {{1, 1}}));
    EXPECT_EQ(store->ShiftHours(0, true, 8, 8), CountList(12, {{6, 1}}));

    // The counts are on disk: a restart finds them.
    Open();
    store->ShowCurrentDay();
    EXPECT_EQ(store->ShiftSum(2, true, 8, 8), 2);
    EXPECT_EQ(store->ShiftSum(2, true, 2, 0), 0);
}

TEST_F(StatisticsTest, NgResultsCountApartFromOkResults)
{
    now = At(2026, 12, 17, 9);
    Open();
    store->AddResult(9, false, 0, 1);
    store->AddResult(9, true, 0, 1);
    store->AddResult(3, false, 1, 0);
    store->ShowCurrentDay();
    EXPECT_EQ(store->ShiftSum(0, false, 0, 1), 1);
    EXPECT_EQ(store->ShiftSum(0, true, 0, 1), 1);
    EXPECT_EQ(store->ShiftSum(1, false, 1, 0), 1);
    EXPECT_EQ(store->ShiftSum(2, false, 8, 8), 2);
    EXPECT_EQ(store->ShiftSum(2, true, 8, 8), 1);
    EXPECT_EQ(Row("ResStatistics.db", "C0_D1"), (QStringList{Hours({9}), Hours({9})}));
    EXPECT_EQ(Row("ResStatistics.db", "C8_D0"), (QStringList{Hours({}), Hours({3})}));
}

// The morning shift is hours 8 to 19, the night 20 to 23 and 0 to 7: the
// hours on either side of both changes.
TEST_F(StatisticsTest, TheShiftsChangeAtEightAndAtTwenty)
{
    const struct {
        int hour;
        bool morning;
    } cases[] = {{7, false}, {8, true}, {19, true}, {20, false}};
    now = At(2026, 12, 17, 9);
    Open();
    for (const auto& c : cases) {
        store->AddResult(c.hour, true, 0, 0);
        store->AddResult(c.hour, false, 1, 1);
    }
    store->ShowCurrentDay();
    for (const auto& [camera, step] : {std::pair{0, 0}, {8, 8}}) {
        SCOPED_TRACE(QString("C%1_D%2").arg(camera).arg(step).toStdString());
        EXPECT_EQ(store->ShiftSum(0, true, camera, step), 2);
        EXPECT_EQ(store->ShiftSum(1, true, camera, step), 2);
        EXPECT_EQ(store->ShiftSum(2, true, camera, step), 4);
    }
    EXPECT_EQ(store->ShiftSum(0, false, 1, 1), 2);
    EXPECT_EQ(store->ShiftSum(1, false, 8, 8), 2);
    // Each hour in its own shift's chart: morning 8, 9, ..., 19; night 20,
    // ..., 23, 0, ..., 7.
    EXPECT_EQ(store->ShiftHours(0, true, 0, 0), CountList(12, {{0, 1}, {11, 1}}));
    EXPECT_EQ(store->ShiftHours(1, false, 1, 1), CountList(12, {{0, 1}, {11, 1}}));
}

// A save whose commit fails (a reader of the file holds it) is rolled back:
// the file keeps what it had, the counts stay in memory, the day is not
// rolled over, and everything goes out once the file can be written again.
TEST_F(StatisticsTest, ASaveWhoseCommitFailsRollsBackKeepsTheCountsAndRefusesTheRollOver)
{
    OpenDay(At(2026, 12, 15, 8), At(2026, 12, 15, 15));
    store->AddResult(15, true, 0, 0);
    // Reopened by the next save without waiting for the reader.
    store->query = QSqlQuery();
    store->database.close();
    store->database.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "reader");
        reader.setDatabaseName("ResStatistics.db");
        ASSERT_TRUE(reader.open());
        ASSERT_TRUE(reader.transaction());
        QSqlQuery hold(reader);
        ASSERT_TRUE(hold.exec("SELECT name FROM resstatistics") && hold.next());

        EXPECT_FALSE(store->SaveAll());
        store->AddResult(16, false, 0, 0);
        now = At(2026, 12, 16, 8, 30);
        store->AddResult(8, true, 0, 0);
        EXPECT_EQ(store->dayName, "2026-12-15");
        EXPECT_EQ(FileBytes("restime.txt"), QByteArray::number(Seconds(At(2026, 12, 15, 8))));
        EXPECT_TRUE(QDir("ResStatistics").entryList(QDir::Files).isEmpty());
        store->ShowCurrentDay();
        EXPECT_EQ(store->ShiftSum(2, true, 0, 0), 2);
        EXPECT_EQ(store->ShiftSum(2, false, 0, 0), 1);
        // Rolled back: the file holds the first count only, and no write
        // lock is left behind (the reader reads, as others may).
        QSqlQuery row(reader);
        ASSERT_TRUE(row.exec("SELECT value1, value2 FROM resstatistics WHERE name = 'C0_D0'") && row.next());
        EXPECT_EQ(row.value(0).toString(), Hours({15}));
        EXPECT_EQ(row.value(1).toString(), Hours({}));
        hold.finish();
        row.finish();
        reader.rollback();
        reader.close();
    }
    QSqlDatabase::removeDatabase("reader");
    EXPECT_TRUE(ExecOnFile("ResStatistics.db", "UPDATE resstatistics SET value2 = value2 WHERE name = 'C8_D8'"))
        << "a failed save left the file locked";

    now = At(2026, 12, 16, 8, 40);
    store->AddResult(8, false, 1, 0);
    EXPECT_EQ(store->dayName, "2026-12-16");
    EXPECT_EQ(Row("ResStatistics/2026-12-15.db", "C0_D0"), (QStringList{Hours({8, 15}), Hours({16})}));
    EXPECT_EQ(Row("ResStatistics.db", "C1_D0"), (QStringList{Hours({}), Hours({8})}));
    EXPECT_EQ(Row("ResStatistics.db", "C0_D0"), (QStringList{Hours({}), Hours({})}));
}

// A save whose statements fail while its (empty) commit succeeds is a failed
// save too: the table refuses every change, and the ending day is not
// archived without the counts it was refused.
TEST_F(StatisticsTest, ASaveWhoseUpdatesFailRollsBackKeepsTheCountsAndRefusesTheRollOver)
{
    OpenDay(At(2026, 12, 15, 8), At(2026, 12, 15, 15));
    store->AddResult(15, true, 0, 0);
    ASSERT_TRUE(ExecOnFile("ResStatistics.db", "CREATE TRIGGER readonly BEFORE UPDATE ON resstatistics "
                                               "BEGIN SELECT RAISE(ABORT, 'read-only'); END"));

    store->AddResult(16, false, 0, 0);
    EXPECT_FALSE(store->SaveAll());
    now = At(2026, 12, 16, 8, 30);
    store->AddResult(8, true, 0, 0);
    EXPECT_EQ(store->dayName, "2026-12-15");
    EXPECT_EQ(FileBytes("restime.txt"), QByteArray::number(Seconds(At(2026, 12, 15, 8))));
    EXPECT_TRUE(QDir("ResStatistics").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(Row("ResStatistics.db", "C0_D0"), (QStringList{Hours({15}), Hours({})}));
    store->ShowCurrentDay();
    EXPECT_EQ(store->ShiftSum(2, true, 0, 0), 2);
    EXPECT_EQ(store->ShiftSum(2, false, 0, 0), 1);
    // A write statement takes the file's write lock, matching a row or not.
    EXPECT_TRUE(ExecOnFile("ResStatistics.db", "DELETE FROM resstatistics WHERE name = 'none'"))
        << "a failed save left the file locked";

    ASSERT_TRUE(ExecOnFile("ResStatistics.db", "DROP TRIGGER readonly"));
    now = At(2026, 12, 16, 8, 40);
    store->AddResult(8, false, 1, 0);
    EXPECT_EQ(store->dayName, "2026-12-16");
    EXPECT_EQ(Row("ResStatistics/2026-12-15.db", "C0_D0"), (QStringList{Hours({8, 15}), Hours({16})}));
    EXPECT_EQ(Row("ResStatistics.db", "C1_D0"), (QStringList{Hours({}), Hours({8})}));
}

TEST_F(StatisticsTest, ValueTextsReadAtMostTwentyFourNumbersAndMissingHoursAsZero)
{
    QFile::copy("ResStatisticsNULL.db", "ResStatistics.db");
    SetRow("ResStatistics.db", "C0_D0", "1 2  3", Hours({5}, 4) + "99 98 97");
    Open();
    store->ShowCurrentDay();
    EXPECT_EQ(store->ShiftHours(2, true, 0, 0), CountList(24, {{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(store->ShiftHours(2, false, 0, 0), CountList(24, {{5, 4}}));
}

// The running file cannot be moved (the archive folder is a file): the day
// is not rolled over, nothing replaces the running file, and its counts
// and those made meanwhile are archived together once the move works.
TEST_F(StatisticsTest, AFailedMoveKeepsTheEndingDayRunningUntilItCanBeArchived)
{
    OpenDay(At(2026, 12, 15, 8), At(2026, 12, 15, 15));
    store->AddResult(15, true, 0, 0);
    QDir("ResStatistics").removeRecursively();
    work.write("ResStatistics", "not a folder");

    now = At(2026, 12, 16, 8, 30);
    store->AddResult(8, false, 0, 0);
    EXPECT_EQ(store->dayName, "2026-12-15");
    EXPECT_EQ(FileBytes("restime.txt"), QByteArray::number(Seconds(At(2026, 12, 15, 8))));
    EXPECT_EQ(Row("ResStatistics.db", "C0_D0"), (QStringList{Hours({15}), Hours({8})}));

    QFile::remove("ResStatistics");
    QDir().mkpath("ResStatistics");
    now = At(2026, 12, 16, 9);
    store->AddResult(9, true, 0, 0);
    EXPECT_EQ(store->dayName, "2026-12-16");
    EXPECT_EQ(Row("ResStatistics/2026-12-15.db", "C0_D0"), (QStringList{Hours({15}), Hours({8})}));
    EXPECT_EQ(Row("ResStatistics.db", "C0_D0"), (QStringList{Hours({9}), Hours({})}));
}

// The ending day's name is archived already (the clock was set back): that
// archive stays as it was and the day goes beside it.
TEST_F(StatisticsTest, AnExistingArchiveIsNeverReplaced)
{
    QFile::copy("ResStatisticsNULL.db", "ResStatistics/2026-12-15.db");
    SetRow("ResStatistics/2026-12-15.db", "C0_D0", Hours({10}, 5), Hours({}));
    const QByteArray before = FileBytes("ResStatistics/2026-12-15.db");
    OpenDay(At(2026, 12, 15, 8), At(2026, 12, 15, 12));
    store->AddResult(12, true, 1, 1);

    now = At(2026, 12, 16, 8, 1);
    store->AddResult(8, true, 1, 1);
    EXPECT_EQ(FileBytes("ResStatistics/2026-12-15.db"), before);
    EXPECT_EQ(Row("ResStatistics/2026-12-15_2.db", "C1_D1")[0], Hours({12}));
    EXPECT_EQ(Row("ResStatistics.db", "C1_D1")[0], Hours({8}));
}

// Without the template the working file is made with the table and all 81
// rows, at start and at every roll-over, so that counts are stored.
TEST_F(StatisticsTest, AMissingTemplateGivesAFileWithTheTableAndAllRows)
{
    QFile::remove("ResStatisticsNULL.db");
    OpenDay(At(2026, 12, 15, 8), At(2026, 12, 15, 13));
    store->AddResult(13, true, 1, 0);
    now = At(2026, 12, 16, 8, 5);
    store->AddResult(8, false, 1, 0);

    EXPECT_EQ(Row("ResStatistics/2026-12-15.db", "C1_D0")[0], Hours({13}));
    EXPECT_EQ(Row("ResStatistics.db", "C1_D0")[1], Hours({8}));
    for (const QString& file : {QString("ResStatistics.db"), QString("ResStatistics/2026-12-15.db")})
        for (int c = 0; c <= 8; ++c)
            for (int s = 0; s <= 8; ++s)
                EXPECT_EQ(Row(file, QString("C%1_D%2").arg(c).arg(s)).size(), 2) << file.toStdString() << c << s;
}

TEST_F(StatisticsTest, AFileThatCannotBeOpenedIsReportedAndTheMachineRestarts)
{
    QDir().mkpath("ResStatistics.db");  // a folder where the file should be
    Open();
    EXPECT_EQ(warnBox.shown, QStringList{gLangText[544][1]});
    EXPECT_EQ(runner.commands, QStringList{"reboot"});
    // Counting goes on in memory.
    store->AddResult(10, true, 0, 0);
    store->ShowCurrentDay();
    EXPECT_EQ(store->ShiftSum(2, true, 0, 0), 1);
}

TEST(NgRateTextTest, FourSignificantDigitsAndAPercentSign)
{
    const struct {
        int ng, total;
        const char* text;
    } cases[] = {
        {1, 3, "33.33%"}, {1, 8, "12.5%"}, {3, 3, "100%"}, {0, 5, "0%"}, {2, 3, "66.67%"}, {1, 7000, "0.01429%"},
        {0, 0, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NgRateText(c.ng, c.total), QString(c.text)) << c.ng << "/" << c.total;
}

}  // namespace
