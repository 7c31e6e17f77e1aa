/*
 * Drives the statistics screen by mouse clicks and reads back its labels, charts, day list and
 * exported workbook. Results go in through the store's AddResult, on the fixture's clock, and must
 * reach the screen through the shared globals, so the store is opened before a screen is made. The
 * export runs against scripted answers, a mounts file in the working folder and a recording
 * command runner, so no real stick is involved. The chart tests at the end need no store: they
 * paint a Histogram directly and check either its pixels or the texts it sends to a recording
 * paint engine.
 */
#include "statisticsfixture.h"

#include "camerastatisticswidget.h"
#include "camereatabwidget.h"
#include "choosebox.h"
#include "colorbutton.h"
#include "histogram.h"
#include "statisticswidget.h"
#include "uilayout.h"
#include "usbdisk.h"
#include "widgetpaintdevice.h"

#include <QGridLayout>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QXmlStreamReader>


namespace {

// Takes the text from column 1, the language the base fixture sets in gLanguage, so an expected
// text follows the table and not a copied wording.
QString English(int row)
{
    return gLangText[row][1];
}

// Adds the screen and what its export asks and reads to the store fixture. A test sets the clock
// and the archive files first, then calls Open or OpenDay, then MakeScreen.
class StatisticsScreenTest : public StatisticsTest {
protected:
    void SetUp() override
    {
        // The base comes first because it fills the language table and sets the camera, step and
        // machine globals that the tests' screens are built from.
        StatisticsTest::SetUp();
        SetScreenSizeForTest(QSize(1280, 800));
        gChooseBox = &chooseBox;
        // The file does not exist until InsertStick writes it, so a test without that call has no
        // stick mounted.
        SetProcMountsPathForTest(work.filePath("mounts"));
    }
    void TearDown() override
    {
        // The screen has to go while the store, the warn box and the other globals are still in
        // place. The base TearDown destroys the store and sets those pointers to null.
        screen.reset();
        gChooseBox = nullptr;
        SetProcMountsPathForTest("/proc/mounts");
        SetScreenSizeForTest(QSize());
        StatisticsTest::TearDown();
    }
    void MakeScreen()
    {
        // Destroys the old screen before the new one is built. The assignment alone would
        // construct the second screen while the first is still alive.
        screen.reset();
        screen = std::make_unique<StatisticsWidget>();
        gStatisticsWidget = screen.get();
    }
    // The page of camera tab `tab` and step page `page`, brought into view.
    CameraStatisticsWidget* ShowPage(int tab, int page)
    {
        // Both levels count from 0, and index 0 is the sum: tab 0 is all cameras, page 0 all
        // steps. ShowPage(2, 2) is therefore camera index 1 and step index 1, the results stored
        // as C1_D1.
        screen->tabWidget->setCurrentIndex(tab);
        screen->cameraTabs[tab]->setCurrentIndex(page);
        return screen->cameraTabs[tab]->pages[page];
    }
    // The order is fixed, since the expected lists rely on it: morning OK and NG, night OK and NG,
    // total, total NG, NG rate. With 2, 1, 1, 1 the total is 5, the NG total 2 and the rate 2 / 5
    // = 40%.
    static QStringList Figures(const CameraStatisticsWidget* p)
    {
        QStringList texts;
        for (const QLabel* label : {p->morningOk, p->morningNg, p->nightOk, p->nightNg, p->productionTotal,
                                    p->totalNg, p->ngRate})
            texts << label->text();
        return texts;
    }
    // Clicks the middle of the row as a user would, so the list's own selection handling runs.
    // Item rectangles are in viewport coordinates, hence the click on the viewport. The row must
    // exist and the screen must be shown.
    void TapDay(int row)
    {
        QListWidget* list = screen->dayList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // A stick on "/dev/sdb1" that the mount puts on "/mnt".
    void InsertStick()
    {
        // The ext4 partition is there to be passed over: the export test expects a mount of the
        // vfat one alone. The mounts line is written beforehand because the recorded commands do
        // not mount anything themselves.
        runner.outputs["blkid"] = "/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"vfat\"\n";
        work.write("mounts", "/dev/sdb1 /mnt vfat rw 0 0\n");
    }

    // Gives the answers of its `answers` list in turn and keeps the questions in `asked`. The
    // export tests that script no answer expect the export to go ahead.
    ScriptedChooseBox chooseBox;
    std::unique_ptr<StatisticsWidget> screen;
};

TEST_F(StatisticsScreenTest, TabsAndPagesFollowTheCamerasStepsAndMachineType)
{
    const struct {
        int machineType, cameras, steps;
        QStringList tabs, pages;
    } cases[] = {
        {0, 2, 2, {"All Camera", "Camera 1", "Camera 2"}, {"All detect", "Prod", "Mold"}},
        {3, 1, 2, {"All Camera", "Camera 1"}, {"All detect", "Prod", "Mold"}},
        {2, 2, 4, {"All Camera", "Camera 1", "Camera 2"}, {"All detect", "Left prod", "Left mold", "Right prod", "Right mold"}},
        {4, 1, 5, {"All Camera", "Camera 1"}, {"All detect", "1st", "2nd", "3rd", "4th", "5th"}},
    };
    // The globals are set before the store and the screen are made anew for each case, as tabs and
    // pages are built from them. TearDown puts the counts back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machineType);
        params.machineType = c.machineType;
        gCameraCount = c.cameras;
        gDetectStepCount = c.steps;
        Open();
        MakeScreen();
        QStringList tabs;
        for (int i = 0; i < screen->tabWidget->count(); ++i)
            tabs << screen->tabWidget->tabText(i);
        EXPECT_EQ(tabs, c.tabs);
        for (int t = 0; t < screen->cameraTabs.size(); ++t) {
            CamereaTabWidget* tab = screen->cameraTabs[t];
            // Index 8 stands for the sum over cameras or steps, so the tab position is one ahead
            // of the camera index: tab 2 is camera 1. Pages work the same way, and the "5th" page
            // of the five-step case is step 4.
            EXPECT_EQ(tab->camera, t == 0 ? 8 : t - 1);
            QStringList pages;
            for (int i = 0; i < tab->count(); ++i) {
                pages << tab->tabText(i);
                EXPECT_EQ(tab->pages[i]->camera, tab->camera);
                EXPECT_EQ(tab->pages[i]->step, i == 0 ? 8 : i - 1);
            }
            EXPECT_EQ(pages, c.pages);
        }
    }
}

TEST_F(StatisticsScreenTest, TheDayListShowsTheRunningDayThenTheArchivedDaysNewestFirst)
{
    for (const char* day : {"2026-12-15", "2026-12-16"})
        QFile::copy("ResStatisticsNULL.db", QString("ResStatistics/%1.db").arg(day));
    // The clock still has its initial value, 10:00 on the 17th, two hours into the day, so nothing
    // rolls over. The running day has no archive file, and its row must come from the store.
    OpenDay(At(2026, 12, 17, 8), now);
    MakeScreen();
    screen->show();
    QStringList days;
    for (int i = 0; i < screen->dayList->count(); ++i)
        days << screen->dayList->item(i)->text();
    EXPECT_EQ(days, (QStringList{"2026-12-17", "2026-12-16", "2026-12-15"}));
    EXPECT_EQ(screen->dayList->currentRow(), 0);
}

// Camera 1 step Prod: two OK and one NG at 09:00; camera 2 step Mold: one
// OK at 21:00 and one NG at 22:00.
TEST_F(StatisticsScreenTest, EachPageShowsTheSumsOfItsCameraAndStep)
{
    now = At(2026, 12, 17, 9);
    Open();
    store->AddResult(9, true, 0, 0);
    store->AddResult(9, true, 0, 0);
    store->AddResult(9, false, 0, 0);
    // The hour given to AddResult picks the shift, while the clock stays at 09:00. Night results
    // can thus be counted without the day coming near its end.
    store->AddResult(21, true, 1, 1);
    store->AddResult(22, false, 1, 1);
    MakeScreen();
    screen->show();

    const struct {
        int tab, page;
        QStringList figures;
    } cases[] = {
        {0, 0, {"2", "1", "1", "1", "5", "2", "40%"}},     // everything
        {1, 0, {"2", "1", "0", "0", "3", "1", "33.33%"}},  // camera 1, all steps
        {0, 1, {"2", "1", "0", "0", "3", "1", "33.33%"}},  // Prod of all cameras
        {2, 2, {"0", "0", "1", "1", "2", "1", "50%"}},     // camera 2, Mold
        {1, 2, {"0", "0", "0", "0", "0", "0", "-"}},       // camera 1, Mold: nothing produced
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tab << "/" << c.page);
        const CameraStatisticsWidget* page = ShowPage(c.tab, c.page);
        EXPECT_EQ(Figures(page), c.figures);
    }
    const CameraStatisticsWidget* all = ShowPage(0, 0);
    EXPECT_EQ(all->morningChart->labels, (QList<int>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(all->nightChart->labels, (QList<int>{20, 21, 22, 23, 0, 1, 2, 3, 4, 5, 6, 7}));
    // Chart values are indexed by position in the shift, not by hour: index 1 is 09:00 in the
    // morning chart and 21:00 in the night chart, index 2 of the night chart is 22:00.
    EXPECT_EQ(all->morningChart->okValues.value(1), 2);
    EXPECT_EQ(all->morningChart->ngValues.value(1), 1);
    EXPECT_EQ(all->nightChart->okValues.value(1), 1);
    EXPECT_EQ(all->nightChart->ngValues.value(2), 1);
}

TEST_F(StatisticsScreenTest, ACountShowsAtOnceOnTheRunningDayAndLeavesAnArchivedDayAlone)
{
    QFile::copy("ResStatisticsNULL.db", "ResStatistics/2026-12-16.db");
    SetRow("ResStatistics/2026-12-16.db", "C8_D8", Hours({10}, 4), Hours({10}));
    SetRow("ResStatistics/2026-12-16.db", "C0_D0", Hours({10}, 4), Hours({10}));
    // The whole file is kept, not its rows, so that a write which leaves the counts equal can
    // still be noticed. The file is closed again when the lambda returns, before the screen opens
    // the archive.
    const QByteArray archived = [] {
        QFile f("ResStatistics/2026-12-16.db");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    OpenDay(At(2026, 12, 17, 8), now);
    MakeScreen();
    screen->show();
    const CameraStatisticsWidget* page = ShowPage(0, 0);

    store->AddResult(10, true, 0, 0);
    EXPECT_EQ(page->morningOk->text(), "1");

    TapDay(1);
    // The archive's own figures: 4 OK and 1 NG at 10:00 make 5 in total and 1 / 5 = 20%.
    EXPECT_EQ(Figures(page), (QStringList{"4", "1", "0", "0", "5", "1", "20%"}));
    store->AddResult(10, true, 0, 0);
    EXPECT_EQ(page->morningOk->text(), "4");

    TapDay(0);
    // One result from before the archived day was chosen and one counted while it was on display:
    // the second was stored though the page did not show it.
    EXPECT_EQ(page->morningOk->text(), "2");
    // Looking at an archived day never changes its file.
    QFile f("ResStatistics/2026-12-16.db");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), archived);
}

TEST_F(StatisticsScreenTest, AnArchivedDayThatDoesNotOpenLeavesThePageAsItWas)
{
    QDir().mkpath("ResStatistics/2026-12-16.db");  // a folder, listed like a day
    Open();
    store->AddResult(10, false, 0, 0);
    MakeScreen();
    screen->show();
    const CameraStatisticsWidget* page = ShowPage(0, 0);
    // The folder must be listed for the next tap to have a row to hit, so the test stops here if
    // it is not.
    ASSERT_EQ(screen->dayList->count(), 2);
    TapDay(1);
    EXPECT_EQ(screen->dayList->currentRow(), 1);
    EXPECT_EQ(page->morningNg->text(), "1");
    // The list marks that day: a count of the running day does not show
    // until the running day is chosen again.
    store->AddResult(10, false, 0, 0);
    EXPECT_EQ(page->morningNg->text(), "1");
    TapDay(0);
    // Both NG results are in the store, the first from before the failed opening and the second
    // from after it.
    EXPECT_EQ(page->morningNg->text(), "2");
}

// The day rolls over while an archived day is on display: the list gains
// the day that ended and the screen shows the new running day.
TEST_F(StatisticsScreenTest, ARollOverWhileAnArchivedDayIsShownShowsTheNewRunningDay)
{
    QFile::copy("ResStatisticsNULL.db", "ResStatistics/2026-12-16.db");
    // Sets the single row C0_D0 and leaves the archive's sum rows alone, yet the page of all
    // cameras and steps must show the 4.
    SetRow("ResStatistics/2026-12-16.db", "C0_D0", Hours({10}, 4), Hours({}));
    OpenDay(At(2026, 12, 17, 8), At(2026, 12, 17, 9));
    store->AddResult(9, false, 0, 0);
    MakeScreen();
    screen->show();
    const CameraStatisticsWidget* page = ShowPage(0, 0);
    TapDay(1);
    ASSERT_EQ(page->morningOk->text(), "4");

    now = At(2026, 12, 18, 8, 30);
    // This result comes 24.5 hours after the day's start, so AddResult archives the 17th before it
    // counts. The NG of 09:00 stays with the day that ended and the OK belongs to the new day.
    store->AddResult(8, true, 0, 0);
    QStringList days;
    for (int i = 0; i < screen->dayList->count(); ++i)
        days << screen->dayList->item(i)->text();
    EXPECT_EQ(days, (QStringList{"2026-12-18", "2026-12-17", "2026-12-16"}));
    EXPECT_EQ(screen->dayList->currentRow(), 0);
    // The new day holds the one OK result, so the rate is 0 / 1 = 0% and not the "-" of a day
    // without production.
    EXPECT_EQ(Figures(page), (QStringList{"1", "0", "0", "0", "1", "0", "0%"}));
    // The day that ended is there to be chosen, with its NG result.
    TapDay(1);
    // Row 1 was the 16th before the roll-over and is the 17th now, as the new running day has
    // pushed the list down by one.
    EXPECT_EQ(page->morningNg->text(), "1");
}

TEST_F(StatisticsScreenTest, OpeningTheScreenAgainReturnsToTheRunningDay)
{
    QFile::copy("ResStatisticsNULL.db", "ResStatistics/2026-12-16.db");
    SetRow("ResStatistics/2026-12-16.db", "C0_D0", Hours({10}, 4), Hours({}));
    OpenDay(At(2026, 12, 17, 8), At(2026, 12, 17, 9));
    store->AddResult(9, true, 0, 0);
    MakeScreen();
    screen->show();
    const CameraStatisticsWidget* page = ShowPage(0, 0);
    TapDay(1);
    ASSERT_EQ(page->morningOk->text(), "4");
    QTest::mouseClick(screen->returnButton, Qt::LeftButton);
    // Return hides the screen and does not destroy it, so `page` stays valid and the next show()
    // meets the archived day still chosen.
    ASSERT_FALSE(screen->isVisible());

    screen->show();
    EXPECT_EQ(screen->dayList->currentRow(), 0);
    EXPECT_EQ(page->morningOk->text(), "1");
    store->AddResult(9, true, 0, 0);
    // Shows that the page follows the running day again, and not merely that it was filled once
    // when the screen opened: 1 becomes 2.
    EXPECT_EQ(page->morningOk->text(), "2");
}

// The OK and NG captions of every section tell qualified from anomaly, as
// the chart's legend does, in every language.
TEST_F(StatisticsScreenTest, TheOkAndNgCaptionsTellQualifiedFromAnomalyInEveryLanguage)
{
    Open();
    for (int language = 0; language < kLanguages; ++language) {
        SCOPED_TRACE(language);
        gLanguage = language;
        // A new page is made after gLanguage has changed, because the captions are read straight
        // after construction with nothing in between to refresh them.
        CameraStatisticsWidget page(8, 8, nullptr);
        // Finds the grid that holds the value label and returns the text of the cell to its left.
        // It relies on a value not standing in column 0 and on a widget being in that cell. A
        // value in no grid gives an empty text.
        const auto caption = [&page](const QLabel* value) {
            for (QGridLayout* grid : page.findChildren<QGridLayout*>()) {
                const int index = grid->indexOf(const_cast<QLabel*>(value));
                if (index < 0)
                    continue;
                int row, column, rows, columns;
                grid->getItemPosition(index, &row, &column, &rows, &columns);
                const auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, column - 1)->widget());
                return label ? label->text() : QString();
            }
            return QString();
        };
        const QString qualified = caption(page.morningOk);
        const QString anomaly = caption(page.morningNg);
        // An empty caption has to stop the test here: every string contains the empty one, so the
        // legend checks below would pass without proving anything.
        ASSERT_FALSE(qualified.isEmpty());
        ASSERT_FALSE(anomaly.isEmpty());
        EXPECT_NE(qualified, anomaly);
        // In the legend's words ("Number of qualified", "Number of anomaly").
        EXPECT_TRUE(gLangText[589][language].contains(qualified, Qt::CaseInsensitive)) << qualified.toStdString();
        EXPECT_TRUE(gLangText[590][language].contains(anomaly, Qt::CaseInsensitive)) << anomaly.toStdString();
        EXPECT_EQ(caption(page.nightOk), qualified);
        EXPECT_EQ(caption(page.nightNg), anomaly);
        EXPECT_EQ(caption(page.totalNg), anomaly);
    }
}

TEST_F(StatisticsScreenTest, TheScreenCoversTheWindowItIsPutInAndReturnLeavesIt)
{
    Open();
    QWidget window;
    window.setFixedSize(ScreenWidth(), ScreenHeight());
    screen = std::make_unique<StatisticsWidget>(&window);
    window.show();
    screen->show();
    EXPECT_EQ(screen->geometry(), window.rect());
    EXPECT_FALSE(screen->isWindow());
    // The button's position is relative to its own parent, so it is mapped into the screen's
    // coordinates before it is compared with the screen's rectangle.
    const QRect returnButton(screen->returnButton->mapTo(screen.get(), QPoint()), screen->returnButton->size());
    EXPECT_TRUE(screen->rect().contains(returnButton));
    QTest::mouseClick(screen->returnButton, Qt::LeftButton);
    EXPECT_FALSE(screen->isVisible());
    // `window` is the screen's parent and would delete it on leaving this function, after which
    // the fixture's pointer would delete it again. Destroying the screen first takes it out of the
    // parent. The checks above are EXPECTs, which go on after a failure, so this line is reached.
    screen.reset();
}

// Rows of each sheet of an exported workbook, as cell texts.
QMap<QString, QList<QStringList>> ReadWorkbook(const QByteArray& bytes, QString* error)
{
    QMap<QString, QList<QStringList>> sheets;
    QXmlStreamReader xml(bytes);
    const QString ns = "urn:schemas-microsoft-com:office:spreadsheet";
    QString sheet;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.namespaceUri() != ns)
            continue;
        if (xml.name() == QLatin1String("Worksheet")) {
            sheet = xml.attributes().value(ns, "Name").toString();
            // The bare index inserts an empty entry, so a sheet without rows still appears among
            // the keys.
            sheets[sheet];
        } else if (xml.name() == QLatin1String("Row")) {
            sheets[sheet].append(QStringList());
        } else if (xml.name() == QLatin1String("Cell")) {
            // Each cell starts as an empty text that a following Data element fills in, so a cell
            // without data keeps its place and the later columns do not shift.
            sheets[sheet].last().append(QString());
        } else if (xml.name() == QLatin1String("Data")) {
            sheets[sheet].last().last() = xml.readElementText();
        }
    }
    // `error` is written only when the XML is malformed, so the caller passes an empty string and
    // tests whether it stayed empty.
    if (xml.hasError())
        *error = xml.errorString();
    return sheets;
}

TEST_F(StatisticsScreenTest, TheExportPutsTheDayInViewOnTheStickAsAWorkbook)
{
    now = At(2026, 12, 17, 9, 30, 5);
    Open();
    store->AddResult(9, true, 0, 0);
    store->AddResult(9, true, 0, 0);
    store->AddResult(9, false, 0, 0);
    store->AddResult(21, true, 1, 1);
    MakeScreen();
    screen->show();
    InsertStick();
    QTest::mouseClick(screen->exportButton, Qt::LeftButton);

    EXPECT_EQ(chooseBox.asked, QStringList{English(324)});
    const QString stamp = "2026-12-17_09.30.05";
    // The order matters: the move needs the stick mounted, and sync and umount come after it so
    // that the data is on the stick before the user pulls it out.
    EXPECT_EQ(runner.commands, (QStringList{"blkid", "umount /mnt", "mount /dev/sdb1 /mnt",
                                            "mv " + stamp + " /mnt/" + stamp + ".xls", "sync", "umount /mnt"}));
    EXPECT_EQ(warnBox.shown, QStringList{English(147)});
    EXPECT_TRUE(screen->isVisible());

    // The recorded move leaves the file where it was written.
    QString error;
    const auto sheets = ReadWorkbook(work.read(stamp), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // QMap returns its keys sorted, so this checks which sheets exist and not their order in the
    // workbook.
    EXPECT_EQ(sheets.keys(), (QStringList{"All Camera", "Camera 1", "Camera 2"}));
    const QList<QStringList>& all = sheets["All Camera"];
    ASSERT_GE(all.size(), 10);
    EXPECT_EQ(all[0], (QStringList{"2026-12-17", "All Camera"}));
    EXPECT_EQ(all[2], QStringList{"All detect"});
    // Cell 0 is the caption, cells 1 to 12 are the hours 8 to 19 and cells 13 to 24 the hours 20
    // to 7. Cell 2 is therefore 09:00 and cell 14, checked below, 21:00.
    EXPECT_EQ(all[3].mid(0, 3), (QStringList{English(288), "8", "9"}));
    EXPECT_EQ(all[3].mid(12, 3), (QStringList{"19", "20", "21"}));
    EXPECT_EQ(all[3].last(), "7");
    EXPECT_EQ(all[4].mid(0, 3), (QStringList{English(589), "0", "2"}));
    EXPECT_EQ(all[4][14], "1");
    EXPECT_EQ(all[5].mid(0, 3), (QStringList{English(590), "0", "1"}));
    EXPECT_EQ(all[6], (QStringList{"", English(545), English(546), English(587)}));
    EXPECT_EQ(all[7], (QStringList{English(589), "2", "1", "3"}));
    EXPECT_EQ(all[8], (QStringList{English(590), "1", "0", "1"}));
    EXPECT_EQ(all[9], (QStringList{English(547), "3", "1", "4"}));
    // The columns are morning, night and both together: 1 of 3, 0 of 1 and 1 of 4 results are NG.
    EXPECT_EQ(all[10], (QStringList{English(588), "33.33%", "0%", "25%"}));
    // Camera 2's sheet: its Mold page holds the night result.
    const QList<QStringList>& second = sheets["Camera 2"];
    const int mold = second.indexOf(QStringList{"Mold"});
    // indexOf gives -1 when no row consists of just this title, and row 0 is the sheet's heading.
    // The OK sums stand five rows below a page title, as rows 2 and 7 of the first sheet show.
    ASSERT_GT(mold, 0);
    EXPECT_EQ(second[mold + 5], (QStringList{English(589), "0", "1", "1"}));
}

TEST_F(StatisticsScreenTest, AnExportWhoseCommandsFailSaysSo)
{
    Open();
    MakeScreen();
    screen->show();
    InsertStick();
    // The scripted blkid output is still handed over, so the export finds the stick and gets as
    // far as the move before it reports failure.
    runner.exitCode = 1;
    QTest::mouseClick(screen->exportButton, Qt::LeftButton);
    EXPECT_EQ(warnBox.shown, QStringList{English(615)});
    EXPECT_EQ(runner.commands.filter("sync").size(), 1);
    // The stick is released after a failure too, so that it can be taken out.
    EXPECT_EQ(runner.commands.last(), "umount /mnt");
    // What could not be moved is not left in the working folder.
    EXPECT_TRUE(QDir().entryList({"2026-*"}).isEmpty());
    EXPECT_TRUE(screen->isVisible());
}

TEST_F(StatisticsScreenTest, DecliningTheExportReturnsToTheScreenAndMovesNothing)
{
    Open();
    MakeScreen();
    screen->show();
    // No, at the first question.
    chooseBox.answers = {false};
    QTest::mouseClick(screen->exportButton, Qt::LeftButton);
    // Not even blkid may run before the first question has been answered with yes.
    EXPECT_TRUE(runner.commands.isEmpty());
    EXPECT_TRUE(screen->isVisible());
    // No stick: yes tries again, no gives up.
    chooseBox.asked.clear();
    // Yes to the export, yes to trying again, no to the third question. Each of the two tries runs
    // blkid once, and it finds nothing because no stick was inserted.
    chooseBox.answers = {true, true, false};
    QTest::mouseClick(screen->exportButton, Qt::LeftButton);
    EXPECT_EQ(chooseBox.asked, (QStringList{English(324), English(320), English(320)}));
    EXPECT_EQ(runner.commands, (QStringList{"blkid", "blkid"}));
    EXPECT_TRUE(warnBox.shown.isEmpty());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(QDir().entryList({"2026-*"}).isEmpty());
}

// Pixels of the bar column `x` of a grabbed chart that are drawn in the
// colour of that bar over the white ground.
int BarPixels(const QImage& image, int x, bool ok)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        // One channel must be high and the other two low. The white ground has all three high and
        // black text has all three low, so neither is counted.
        const bool green = c.green() > 200 && c.red() < 120 && c.blue() < 120;
        const bool red = c.red() > 200 && c.green() < 120 && c.blue() < 120;
        if (ok ? green : red)
            ++count;
    }
    return count;
}

TEST_F(StatisticsScreenTest, BarsAreScaledToTheLargestCountOfTheChart)
{
    const QList<int> hours{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    // Index 1 is 09:00 with 5 OK and 10 NG, index 11 is 19:00 with 1 NG. The largest count is an
    // NG one, so the OK bar shows that both series share one scale.
    Histogram chart(nullptr, hours, {0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    chart.resize(600, 420);
    const QImage image = chart.grab().toImage();
    // (600 - 40) / 13 = 43 pixels an hour: hour i's OK bar takes the 21
    // pixels left of (i + 1) x 43 + 20, its NG bar those from there on.
    // The first columns of a bar are clear of the count written into it
    // (and of the hour's tick, which shows through the NG bar's first).
    const int okColumn = 2 * 43 + 20 - 22;
    const int ngColumn = 2 * 43 + 20 + 1;
    EXPECT_EQ(chart.maxValue, 10);
    // A column is one pixel wide, so the number of coloured pixels is the bar's height: 5 x 36 =
    // 180 here, and 10 x 36 = 360 and 1 x 36 = 36 for the NG bars below.
    EXPECT_EQ(BarPixels(image, okColumn, true), 180);  // (420 - 60) / 10 = 36 a count
    EXPECT_EQ(BarPixels(image, okColumn - 1, true), 0);
    EXPECT_EQ(BarPixels(image, ngColumn, false), 360);
    EXPECT_EQ(BarPixels(image, 12 * 43 + 20 + 1, false), 36);
    // The bars stand on the x axis, 20 pixels above the bottom.
    EXPECT_EQ(image.pixelColor(okColumn, 399).green(), 255);
    EXPECT_NE(image.pixelColor(okColumn, 400).green(), 255);
}

// Records the texts a widget paints, each with the point its line starts
// at, in the widget's coordinates.
class TextRecorder : public QPaintEngine {
public:
    struct Text {
        QString text;
        QPointF at;
    };
    // Claims all features so that QPainter passes the calls on instead of emulating them. Text
    // then arrives in the painter's own coordinates, which is why drawTextItem maps the origin.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter paints only if begin succeeds, so this has to be true although there is nothing to
    // prepare.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& origin, const QTextItem& item) override
    {
        texts.push_back({item.text(), painter()->combinedTransform().map(origin)});
    }
    Type type() const override { return QPaintEngine::User; }
    std::vector<Text> texts;
};

class RecordingDevice : public WidgetPaintDevice {
public:
    // The base is constructed before `recorder`, so WidgetPaintDevice may keep the pointer in its
    // constructor but must not use the engine yet.
    explicit RecordingDevice(const QWidget* widget) : WidgetPaintDevice(widget, &recorder) {}
    TextRecorder recorder;
};

// A chart whose values are all zero draws no bars, writes 0 above the x
// axis in both halves of every hour, and draws the hour labels below the
// axis and the legend.
TEST_F(StatisticsScreenTest, AChartOfZerosDrawsNoBarsButItsZerosHourLabelsAndLegend)
{
    const QList<int> zeros = QVector<int>(12, 0).toList();
    const QList<int> hours{20, 21, 22, 23, 0, 1, 2, 3, 4, 5, 6, 7};
    Histogram chart(nullptr, hours, zeros, zeros);
    chart.resize(600, 420);
    const QImage image = chart.grab().toImage();
    int barColumns = 0;
    for (int x = 0; x < 600; ++x) {
        // Cuts out one pixel column from y = 40 down, because the legend above is drawn in the
        // same colours as the bars. The strip is one pixel wide, hence column 0 in the next line.
        QImage below = image.copy(x, 40, 1, 380);
        if (BarPixels(below, 0, true) + BarPixels(below, 0, false) > 0)
            ++barColumns;
    }
    EXPECT_EQ(barColumns, 0);
    const QImage legend = image.copy(0, 0, 600, 40);
    int legendGreen = 0;
    int legendRed = 0;
    for (int x = 0; x < 600; ++x) {
        legendGreen += BarPixels(legend, x, true);
        legendRed += BarPixels(legend, x, false);
    }
    EXPECT_GT(legendGreen, 0);
    EXPECT_GT(legendRed, 0);

    RecordingDevice device(&chart);
    chart.render(&device);
    const std::vector<TextRecorder::Text>& texts = device.recorder.texts;
    // Texts whose line starts inside the box (left, top, width, height).
    const auto drawnIn = [&texts](const QString& text, double left, double top, double width, double height = 20) {
        // The left edge is included and the right one is not, so a text on the border between two
        // halves counts for one of them. The y compared is the text's baseline.
        return std::count_if(texts.begin(), texts.end(), [&](const TextRecorder::Text& t) {
            return t.text == text && t.at.x() >= left && t.at.x() < left + width && t.at.y() > top
                   && t.at.y() <= top + height;
        });
    };
    // The division is done in integers, giving 43 and not 43.08, to match the whole pixels per
    // hour of the chart. `half` is then 21.5.
    const double slot = (600 - 40) / 13;  // 43
    const double half = slot / 2;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(hours[i]);
        const double x = (i + 1) * slot + 20;
        // The zeros and the hour label 0 are the same text, so height tells them apart: counts
        // have their baseline in 380 to 400, hour labels in 400 to 420.
        EXPECT_EQ(drawnIn("0", x - half, 380, half), 1) << "the OK zero above the axis";
        EXPECT_EQ(drawnIn("0", x, 380, half), 1) << "the NG zero above the axis";
        EXPECT_EQ(drawnIn(QString::number(hours[i]), x - half, 400, slot), 1) << "the hour below the axis";
    }
    EXPECT_EQ(drawnIn(English(589), 0, 5, 600, 30), 1);
    EXPECT_EQ(drawnIn(English(590), 0, 5, 600, 30), 1);
}

}  // namespace
