// The temperature chart screen as the main window holds it: a child of a
// full-screen window, its curves from the store on real SQLite files, the
// clock set by the test.
#include "cameraglobals.h"
#include "chart.h"
#include "combobox.h"
#include "langtext.h"
#include "systemparam.h"
#include "temperaturechartdata.h"
#include "temperaturechartwidget.h"
#include "tempworkdir.h"
#include "uilayout.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsSimpleTextItem>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

// Noon leaves room for samples up to 90 minutes old on the same date, away from the day change.
const QDateTime kNoon(QDate(2026, 12, 18), QTime(12, 0, 0));

// The axis ends are compared as milliseconds, the unit of the x values the samples carry.
qint64 Ms(const QDateTime& t) { return t.toMSecsSinceEpoch(); }
qint64 AxisMin(const Chart* chart) { return Ms(chart->axisX->min()); }
qint64 AxisMax(const Chart* chart) { return Ms(chart->axisX->max()); }

// The members hold what the screen reaches through globals. A test fills the store with Sample or
// ArchiveADay, then calls Build and Open, then works the controls and reads the chart.
class TemperatureChartScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Texts, language, camera count and ranges must be in place before Build, because the
        // screen reads them while it is constructed.
        FillLangText();
        gLanguage = 1;
        SetScreenSizeForTest(QSize(1280, 800));
        gCameraCount = 2;
        param.temperatureRange[0] = 1;
        param.temperatureRange[1] = 2;
        gSystemParam = &param;
        TemperatureChartData::SetClockForTest([this] { return now; });
        host.setFixedSize(1280, 800);
    }
    void TearDown() override
    {
        // The screen is deleted before the store it draws from. Deleting it also takes it out of
        // the host's children, so the host does not delete it again. Without a Build the pointer
        // is null and this does nothing.
        delete screen;
        delete gTemperatureChartData;
        gTemperatureChartData = nullptr;
        gTemperatureChartWidget = nullptr;
        TemperatureChartData::SetClockForTest(nullptr);
        // `param` is a member of this fixture, so the global must not keep pointing to it after
        // the test.
        gSystemParam = nullptr;
        gCameraCount = 0;
        gLanguage = 0;
        SetScreenSizeForTest(QSize());
    }

    // As the main window makes it: without a parent, then its child.
    void Build()
    {
        screen = new TemperatureChartWidget(nullptr);
        // The explicit hide keeps the screen hidden when the host is shown; Open is what makes it
        // visible.
        screen->hide();
        screen->setParent(&host);
        host.show();
    }
    void Open()
    {
        screen->show();
        // Lets the pending show, layout and paint events run, so sizes and positions are final
        // before a test reads them.
        QApplication::processEvents();
    }
    // Running-day samples of camera 0's first curve, `minutesAgo` before now.
    void Sample(const QString& key, int minutesAgo, double degrees)
    {
        // This goes to the store alone. A chart already on display takes a new sample through its
        // own AddPoint.
        ChartData()->AddPoint(0, key, double(Ms(now.addSecs(-60 * minutesAgo))), degrees);
    }
    // An archived day of camera 0 whose first curve runs from 08:00 to 17:00.
    void ArchiveADay(const QString& day)
    {
        const QDate date = QDate::fromString(day, "yyyy-MM-dd");
        // The temperatures are 58, 62 and 67. The samples are only inserted as rows, never added
        // as points, so the running day's curves stay free of them.
        for (int hour : {8, 12, 17}) {
            const qint64 t = Ms(QDateTime(date, QTime(hour, 0)));
            ChartData()->InsertRow(0, 0, {0}, {t}, {50.0 + hour});
        }
        ChartData()->ArchiveDay(day);
    }
    // Clicks the middle of the row as a user would. The list must already be shown, so Open comes
    // first.
    void ClickDay(int row)
    {
        QListWidget* list = screen->dayList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // -1 means that the chart has no curve at all, 0 that it has one without points.
    int ShownPoints(const Chart* chart)
    {
        return chart->seriesByKey.isEmpty() ? -1 : chart->seriesByKey.first()->count();
    }

    // Has to stay the first member: members are constructed in this order, and a QWidget such as
    // `host` needs the application to exist before it and to outlive it.
    WidgetApplicationFirst app;
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    SystemParam param;
    QDateTime now = kNoon;
    QWidget host;
    TemperatureChartWidget* screen = nullptr;
};

TEST_F(TemperatureChartScreenTest, EachCameraGetsTheAxisOfItsTemperatureRange)
{
    Build();
    ASSERT_EQ(screen->charts.size(), 2);
    param.temperatureRange[0] = 2;  // read once, when the chart was built
    Open();
    // Range 1 runs from -50 to 180 and range 2 from -20 to 580. Camera 0 still has range 1,
    // although its parameter was changed after Build.
    const struct {
        int camera;
        double low, high;
    } cases[] = {{0, -50, 180}, {1, -20, 580}};
    for (const auto& c : cases) {
        screen->cameraCombo->setCurrentIndex(c.camera);
        const Chart* chart = screen->charts[c.camera];
        EXPECT_EQ(chart->axisY->min(), c.low) << c.camera;
        EXPECT_EQ(chart->axisY->max(), c.high) << c.camera;
        EXPECT_EQ(screen->chartStack->currentIndex(), c.camera);
    }
}

TEST_F(TemperatureChartScreenTest, TheScreenCoversTheMainWindowDrawsTheCurveAndExitLeadsBack)
{
    // One sample a minute, oldest first, going from 60 to 66 degrees and back. Forty minutes is
    // more than the 30 shown at first, so the line spans the whole chart.
    for (int m = 40; m >= 0; --m)
        Sample("D0_T0", m, 60.0 + m % 7);
    Build();
    Open();
    EXPECT_FALSE(screen->isWindow());
    EXPECT_EQ(screen->geometry(), host.rect());

    // The curve's colour is on the picture of the chart.
    const QImage picture = screen->chartViews[0]->grab().toImage();
    // Only pixels of exactly the pen's colour are counted; those blended with the background at
    // the edges of the line are not.
    const QColor line = screen->charts[0]->seriesByKey.first()->pen().color();
    int linePixels = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            linePixels += picture.pixelColor(x, y) == line ? 1 : 0;
    EXPECT_GT(linePixels, 200);

    ASSERT_TRUE(screen->exitButton->isVisible());
    QTest::mouseClick(screen->exitButton, Qt::LeftButton);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_TRUE(host.isVisible());
}

TEST_F(TemperatureChartScreenTest, TheCombosOfferCamerasStepsRoisAndSpans)
{
    gDetectStepCount = 4;
    Build();
    // The step list was filled during Build, so the later change from 4 to 2 must leave its four
    // entries alone.
    gDetectStepCount = 2;
    EXPECT_EQ(screen->cameraCombo->count(), 2);
    EXPECT_EQ(screen->cameraCombo->itemText(1), "Camera 2");
    EXPECT_EQ(screen->stepCombo->count(), 4);
    EXPECT_EQ(screen->stepCombo->itemText(3), "No.4 detect");
    EXPECT_EQ(screen->roiCombo->count(), 10);
    EXPECT_EQ(screen->roiCombo->itemText(9), "No.10 ROI");
    QStringList spans;
    for (int i = 0; i < screen->spanCombo->count(); ++i)
        spans << screen->spanCombo->itemText(i);
    EXPECT_EQ(spans, (QStringList{"30min", "1 hour", "2 hour", "4 hour", "8 hour", "1 day"}));
    // The row stays on the screen, Exit last.
    Open();
    const QPushButton* exit = screen->exitButton;
    // Maps the right edge of the button into the screen's coordinates; a row too wide for the 1280
    // pixels would push it out.
    EXPECT_LE(exit->mapTo(screen, QPoint(exit->width(), 0)).x(), screen->width());
    EXPECT_GT(exit->x(), screen->spanCombo->x() + screen->spanCombo->width());
}

TEST_F(TemperatureChartScreenTest, TheChosenStepAndRoiNameTheCurveShown)
{
    Sample("D1_T2", 5, 70.0);
    Sample("D1_T2", 4, 71.0);
    Sample("D0_T0", 4, 20.0);
    Build();
    Open();
    // Both lists count from zero, so the second step and the third ROI give "D1_T2".
    screen->stepCombo->setCurrentIndex(1);
    screen->roiCombo->setCurrentIndex(2);
    const Chart* chart = screen->charts[0];
    EXPECT_EQ(chart->seriesByKey.keys(), QStringList{"D1_T2"});
    EXPECT_EQ(ShownPoints(chart), 2);
    // The curve shown first, D0_T0, is taken off the chart and does not stay beside the new one.
    EXPECT_EQ(chart->series().size(), 1);
}

TEST_F(TemperatureChartScreenTest, TheRunningDayShowsTheChosenSpanAndFollowsTheClock)
{
    Sample("D0_T0", 90, 55.0);
    Sample("D0_T0", 10, 60.0);
    Build();
    Open();
    Chart* chart = screen->charts[0];
    // The first span is 30 minutes, 1800 seconds, and the axis ends 10 seconds after the clock.
    EXPECT_EQ(AxisMin(chart), Ms(now.addSecs(-1800)));
    EXPECT_EQ(AxisMax(chart), Ms(now.addSecs(10)));
    EXPECT_TRUE(chart->scrollTimer.isActive());

    now = now.addSecs(75);
    // Invoking the signal by name runs the tick at once, without waiting for the timer. Both ends
    // are worked out from the clock, so a single tick makes up the whole 75 seconds.
    QMetaObject::invokeMethod(&chart->scrollTimer, "timeout");  // one tick
    EXPECT_EQ(AxisMin(chart), Ms(now.addSecs(-1800)));
    EXPECT_EQ(AxisMax(chart), Ms(now.addSecs(10)));

    // A new span takes effect at once, without a tick.
    screen->spanCombo->setCurrentIndex(1);
    EXPECT_EQ(AxisMin(chart), Ms(now.addSecs(-3600)));
    screen->spanCombo->setCurrentIndex(5);
    EXPECT_EQ(AxisMin(chart), Ms(now.addSecs(-86400)));

    // A new sample of the curve on display joins it; others change nothing.
    ChartData()->AddPoint(0, "D0_T0", double(Ms(now)), 61.0);
    // The store keeps the sample for later and the chart draws it, so each is told separately.
    chart->AddPoint("D0_T0", double(Ms(now)), 61.0);
    chart->AddPoint("D0_T1", double(Ms(now)), 30.0);
    screen->charts[1]->AddPoint("D0_T0", double(Ms(now)), 30.0);
    // The samples from 90 and 10 minutes ago and the new one.
    EXPECT_EQ(ShownPoints(chart), 3);
    EXPECT_TRUE(screen->charts[1]->seriesByKey.isEmpty());
}

TEST_F(TemperatureChartScreenTest, AnArchivedDayUsesItsOwnSpanUntilTheScreenOpensAgain)
{
    // Archived before Build, so that the day is in the list when the screen first opens; the
    // newest day comes first.
    ArchiveADay("2026-12-17");
    Sample("D0_T0", 3, 40.0);
    Build();
    Open();
    ASSERT_EQ(screen->dayList->count(), 2);
    EXPECT_EQ(screen->dayList->item(0)->text(), "2026-12-18");
    EXPECT_EQ(screen->dayList->item(1)->text(), "2026-12-17");

    ClickDay(1);
    Chart* chart = screen->charts[0];
    EXPECT_FALSE(chart->scrollTimer.isActive());
    // An archived day runs from its first sample to its last, here 08:00 to 17:00, whatever span
    // is chosen.
    EXPECT_EQ(chart->axisX->min(), QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    EXPECT_EQ(chart->axisX->max(), QDateTime(QDate(2026, 12, 17), QTime(17, 0)));
    EXPECT_EQ(ShownPoints(chart), 3);

    // Neither a running-day sample nor the span changes the archived day.
    chart->AddPoint("D0_T0", double(Ms(now)), 41.0);
    screen->spanCombo->setCurrentIndex(2);
    EXPECT_EQ(ShownPoints(chart), 3);
    EXPECT_EQ(chart->axisX->max(), QDateTime(QDate(2026, 12, 17), QTime(17, 0)));

    // A curve without points on that day leaves the time axis where it was.
    screen->roiCombo->setCurrentIndex(4);
    EXPECT_EQ(ShownPoints(chart), 0);
    EXPECT_EQ(chart->axisX->min(), QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    EXPECT_FALSE(chart->scrollTimer.isActive());

    screen->hide();
    // Changed while the screen is hidden; opening it again has to show this curve, and of the
    // running day.
    screen->roiCombo->setCurrentIndex(0);
    Open();
    EXPECT_EQ(screen->dayList->currentRow(), 0);
    EXPECT_TRUE(chart->scrollTimer.isActive());
    EXPECT_EQ(AxisMin(chart), Ms(now.addSecs(-7200)));  // the span chosen meanwhile
    // Only the stored 40.0 is left. The 41.0 was given to the chart alone, which ignored it while
    // the archived day was on display.
    EXPECT_EQ(ShownPoints(chart), 1);
}

TEST_F(TemperatureChartScreenTest, ADayChangeWhileOpenKeepsTheCurveAndListsTheEndedDay)
{
    now = QDateTime(QDate(2026, 12, 18), QTime(23, 50));
    Sample("D0_T0", 5, 60.0);
    Build();
    Open();
    Chart* chart = screen->charts[0];
    ASSERT_EQ(ShownPoints(chart), 1);

    now = QDateTime(QDate(2026, 12, 19), QTime(0, 0, 30));
    // The open screen must follow the day change by itself: nothing here chooses a day or opens it
    // again.
    ChartData()->ArchiveDay("2026-12-18");
    EXPECT_EQ(ShownPoints(chart), 1);
    EXPECT_TRUE(chart->scrollTimer.isActive());
    ASSERT_EQ(screen->dayList->count(), 2);
    EXPECT_EQ(screen->dayList->item(0)->text(), "2026-12-19");
    // The ended day is listed although no row was inserted on it; its file is archived all the
    // same.
    EXPECT_EQ(screen->dayList->item(1)->text(), "2026-12-18");
    EXPECT_EQ(screen->dayList->currentRow(), 0);

    ChartData()->AddPoint(0, "D0_T0", double(Ms(now)), 62.0);
    chart->AddPoint("D0_T0", double(Ms(now)), 62.0);
    EXPECT_EQ(ShownPoints(chart), 2);
    // Shown again after midnight, the 8-hour span reaches back into the
    // day that ended.
    screen->hide();
    Open();
    screen->spanCombo->setCurrentIndex(4);
    EXPECT_EQ(ShownPoints(chart), 2);
    // Eight hours are 28800 seconds, so the axis starts at 16:00:30 on the ended day and takes in
    // its sample from 23:45.
    EXPECT_EQ(AxisMin(chart), Ms(now.addSecs(-28800)));
}

TEST_F(TemperatureChartScreenTest, ADayChangeKeepsAnArchivedDayOnDisplay)
{
    now = QDateTime(QDate(2026, 12, 18), QTime(23, 50));
    ArchiveADay("2026-12-17");
    Build();
    Open();
    ClickDay(1);

    now = QDateTime(QDate(2026, 12, 19), QTime(0, 0, 30));
    ChartData()->ArchiveDay("2026-12-18");
    ASSERT_EQ(screen->dayList->count(), 3);
    // The new date comes in at the top and moves this day from row 1 to row 2, so the selection
    // has to follow the day and not the row number.
    EXPECT_EQ(screen->dayList->currentItem()->text(), "2026-12-17");
    EXPECT_EQ(ShownPoints(screen->charts[0]), 3);
    EXPECT_FALSE(ChartData()->showingToday);
}

TEST_F(TemperatureChartScreenTest, TheValueLabelStaysOnTheChartAboveTheFinger)
{
    Build();
    Open();
    ChartView* view = screen->chartViews[0];
    EXPECT_EQ(view->tipItem, nullptr);

    // Five pixels from the right edge, where a label placed at the finger would run off the chart.
    const QPoint p(view->width() - 5, view->height() / 2);
    // A move reports no button of its own; the held left button is in the set of buttons, which
    // makes it a drag.
    QMouseEvent drag(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // A graphics view takes its mouse events through the viewport, not the view itself.
    QApplication::sendEvent(view->viewport(), &drag);

    ASSERT_NE(view->tipItem, nullptr);
    const QRectF label = view->tipItem->boundingRect();
    // The label is held back so that its right edge stays 50 pixels inside the view, and its lower
    // edge is 40 pixels above the finger.
    EXPECT_EQ(view->tipItem->pos().x(), view->width() - 50 - int(label.width()));
    EXPECT_EQ(view->tipItem->pos().y() + label.height(), p.y() - 40);
    EXPECT_TRUE(view->tipItem->text().startsWith("time："));
    EXPECT_TRUE(view->tipItem->text().contains("\ntemperature："));
}

}  // namespace
