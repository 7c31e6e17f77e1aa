#include "colorbutton.h"
#include "combobox.h"
#include "globals.h"
#include "indexbutton.h"
#include "iocontroller.h"
#include "iostatuswidget.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "systemparam.h"
#include "temperaturechartwidget.h"
#include "tempworkdir.h"
#include "visionlib.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QTest>
#include <QTimer>

#include <QPair>

#include <algorithm>
#include <memory>

namespace {

// Stands in for the main window: the slots the menu's buttons go to.
class MenuHost : public QWidget, public MainWindowBase {
    Q_OBJECT
public:
    // Names in the order the slots ran, so a test can compare the whole click sequence at once.
    QStringList called;
    // Returned for whatever index the status bar asks for, so a test sets the displayed group name
    // here.
    QString group;
    QString ParameterGroupName(int) const override { return group; }

public slots:
    void SlotReturn() { called << "SlotReturn"; }
    void SlotStartStop() { called << "SlotStartStop"; }
    void SlotSystemPara() { called << "SlotSystemPara"; }
    void SlotReTrain() { called << "SlotReTrain"; }
    void SlotAdjustArea() { called << "SlotAdjustArea"; }
    void SlotShowStatisticsWidget() { called << "SlotShowStatisticsWidget"; }
    void SlotHelp() { called << "SlotHelp"; }
    void SlotMuliManualTrig() { called << "SlotMuliManualTrig"; }
    void SlotManualTrig1() { called << "SlotManualTrig1"; }
    void SlotManualTrig0() { called << "SlotManualTrig0"; }
};

// Member order matters: the application object comes first because the host is a QWidget, which
// cannot be constructed without one, and the working folder is in place before the parameters are
// constructed. Destruction runs the other way round.
class MainScreenTest : public ::testing::Test {
protected:
    WidgetApplicationFirst appFirst;

    void SetUp() override
    {
        FillLangText();
        gLanguage = 1;
        LoadSharedPictures();
        gShowW = 1280;
        gShowH = 800;
        gSystemParam = &param;
        host.resize(gShowW, gShowH);
        gMainWindowBase = &host;
        // The locks belong to the process, not to a test, so only the first test that finds none
        // creates them.
        if (!gIoMutex)
            CreateProcessLocks();
    }
    void TearDown() override
    {
        // These globals point at members of this fixture, or at a controller local to a test body,
        // so they must not outlive the test.
        gMainWindowBase = nullptr;
        gSystemParam = nullptr;
        gIoController = nullptr;
        gStatisticsOn = 0;
    }

    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    SystemParam param;
    MenuHost host;
};

TEST_F(MainScreenTest, EveryMenuButtonReachesItsMainWindowCommand)
{
    // Has to be set before the menu is constructed, since the statistics button is made only then
    // and its pointer is null otherwise.
    gStatisticsOn = 1;
    param.statisticsEnabled = 1;
    param.showSnapshot = 1;
    param.prodDetectEnabled = 1;
    IndexButton menu(&host);
    host.show();
    menu.show();
    for (ColorButton* b : {menu.viewsButton, menu.startStopButton, menu.settingsButton, menu.resampleButton,
                           menu.areaButton, menu.statisticsButton, menu.helpButton, menu.moldSnapshotButton,
                           menu.productSnapshotButton}) {
        ASSERT_TRUE(b->isVisible()) << b->text().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // SlotMuliManualTrig is absent because its button, snapshotButton, is not clicked: it shows
    // only for machine type 4.
    EXPECT_EQ(host.called, QStringList({"SlotReturn", "SlotStartStop", "SlotSystemPara", "SlotReTrain", "SlotAdjustArea",
                                        "SlotShowStatisticsWidget", "SlotHelp", "SlotManualTrig1", "SlotManualTrig0"}));
}

TEST_F(MainScreenTest, ButtonPlacesFollowTheStatisticsButtonMadeAtStart)
{
    // Rows are 84 pixels apart starting at 110. Five buttons stand above help without statistics,
    // 110 + 5 * 84 = 530, and six with it, 110 + 6 * 84 = 614.
    const struct {
        int statisticsAtStart;
        int helpY;
    } cases[] = {{0, 530}, {1, 614}};
    gShowH = 1080;  // the screen the column is laid out for
    for (const auto& c : cases) {
        gStatisticsOn = c.statisticsAtStart;
        param.statisticsEnabled = 1;  // switched on later: no button without one made at start
        IndexButton menu(&host);
        EXPECT_EQ(menu.statisticsButton != nullptr, c.statisticsAtStart == 1);
        EXPECT_EQ(menu.helpButton->y(), c.helpY);
        EXPECT_EQ(menu.moldSnapshotButton->y(), c.helpY + 84);
        EXPECT_EQ(menu.temperatureButton->y(), c.helpY + 252);
        // With a width of 1280 the menu spans x 1030 to 1269, which leaves 10 pixels free at the
        // right edge.
        EXPECT_EQ(menu.geometry(), QRect(gShowW - 250, 0, 240, gShowH));
    }
}

TEST_F(MainScreenTest, OnALowerScreenTheWholeColumnStaysOnTheScreen)
{
    param.showSnapshot = 1;
    param.prodDetectEnabled = 1;
    param.showTemperatureChart = 1;
    param.statisticsEnabled = 1;
    for (int height : {1080, 800, 768, 600}) {
        for (int statistics : {0, 1}) {
            SCOPED_TRACE(height);
            SCOPED_TRACE(statistics);
            gShowH = height;
            gStatisticsOn = statistics;
            IndexButton menu(&host);
            std::vector<QWidget*> column = {menu.viewsButton, menu.startStopButton, menu.settingsButton,
                                            menu.resampleButton, menu.areaButton};
            // Without statistics the pointer is null and the column is one button shorter; the
            // spacing checks below then run from the area button straight to help.
            if (menu.statisticsButton)
                column.push_back(menu.statisticsButton);
            for (QWidget* w : {static_cast<QWidget*>(menu.helpButton), static_cast<QWidget*>(menu.moldSnapshotButton),
                               static_cast<QWidget*>(menu.productSnapshotButton),
                               static_cast<QWidget*>(menu.temperatureButton)})
                column.push_back(w);
            EXPECT_EQ(column.front()->y(), 110);
            // QRect::bottom() is the last row inside the rectangle, so a button ending exactly at
            // the screen edge gives height - 1.
            EXPECT_LE(column.back()->geometry().bottom(), height - 1);
            // A difference of 2 means one free row, because bottom() still belongs to the upper
            // button. On the 1080 screen a button from 110 is 83 high and ends at 192, row 193 is
            // free and the next one starts at 194.
            for (size_t i = 1; i < column.size(); ++i)
                EXPECT_EQ(column[i]->y() - column[i - 1]->geometry().bottom(), 2) << i;  // one pixel between
            // The step list shares the mold button's row. The two do not collide because the list
            // shows for machine type 4 and the mold button for type 0.
            EXPECT_EQ(menu.stepCombo->geometry().top(), menu.moldSnapshotButton->y());
            EXPECT_EQ(menu.stepCombo->height(), menu.moldSnapshotButton->height());
        }
    }
    gStatisticsOn = 0;
}

TEST_F(MainScreenTest, SnapshotButtonsFollowTheMachineType)
{
    // For type 0 the mold button follows `show` alone, while the product button needs both `show`
    // and `prod`. Type 4 replaces the two with one snapshot button and the step list, and these
    // depend on `show`.
    const struct {
        int type, show, prod;
        bool product, mold, multi;
    } cases[] = {
        {0, 1, 1, true, true, false}, {0, 1, 0, false, true, false}, {0, 0, 1, false, false, false},
        {4, 1, 1, false, false, true}, {4, 0, 1, false, false, false},
    };
    for (const auto& c : cases) {
        param.machineType = c.type;
        param.showSnapshot = c.show;
        param.prodDetectEnabled = c.prod;
        param.detectNum = 5;
        IndexButton menu(&host);
        // A child widget counts as visible only when its parent is shown too, so the host must be
        // shown before isVisible() can be true.
        host.show();
        menu.show();
        EXPECT_EQ(menu.productSnapshotButton->isVisible(), c.product) << c.type << c.show << c.prod;
        EXPECT_EQ(menu.moldSnapshotButton->isVisible(), c.mold) << c.type << c.show << c.prod;
        EXPECT_EQ(menu.snapshotButton->isVisible(), c.multi) << c.type << c.show << c.prod;
        EXPECT_EQ(menu.stepCombo->isVisible(), c.multi) << c.type << c.show << c.prod;
        // The list is filled from detectNum even for type 0, where it stays hidden; entry 4 is the
        // fifth step.
        EXPECT_EQ(menu.stepCombo->count(), 5);
        EXPECT_EQ(menu.stepCombo->itemText(4), "5th");
    }
}

TEST_F(MainScreenTest, TheTemperatureButtonMakesTheChartScreenOnceAndShowsIt)
{
    param.showTemperatureChart = 1;
    IndexButton menu(&host);
    host.show();
    menu.show();
    ASSERT_TRUE(menu.temperatureButton->isVisible());
    // Holds only while no chart screen is left over from earlier in the process, as the first
    // click is expected to create it.
    ASSERT_EQ(gTemperatureChartWidget, nullptr);
    QTest::mouseClick(menu.temperatureButton, Qt::LeftButton);
    ASSERT_NE(gTemperatureChartWidget, nullptr);
    TemperatureChartWidget* first = gTemperatureChartWidget;
    EXPECT_TRUE(first->isVisible());
    // Hiding keeps the object, so the second click must show the same pointer again instead of
    // making another screen.
    first->hide();
    QTest::mouseClick(menu.temperatureButton, Qt::LeftButton);
    EXPECT_EQ(gTemperatureChartWidget, first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(MainScreenTest, APressOnTheLogoCollapsesTheMenuAndShowMenuBringsItBack)
{
    IndexButton menu(&host);
    host.show();
    EXPECT_FALSE(menu.isVisible());  // hidden until first shown
    menu.show();
    ASSERT_TRUE(menu.expanded);
    // The point lies above the first button, which starts at y 110, so the press is on the menu's
    // own surface.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_FALSE(menu.expanded);
    EXPECT_FALSE(menu.isVisible());
    menu.ShowMenu();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(menu.viewsButton->isVisible());
    // Two minutes is far longer than the test runs, so the timer cannot fire by itself. The
    // timeout slot is called directly and must both hide the menu and stop the timer.
    menu.hideTimer->start(120000);
    menu.SlotShowHideTimeout();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(menu.hideTimer->isActive());
}

// Colour of the picture drawn for one IO state, at its centre.
QColor Centre(const QImage& image, int x, int y, int w, int h) { return image.pixelColor(x + w / 2, y + h / 2); }

TEST_F(MainScreenTest, StatusBarShowsTheInputLevelsAndTheOutputWordAsDriven)
{
    IOController io;
    gIoController = &io;
    {
        // The input word is shared with other threads and is written under its mutex; bit 1 makes
        // input 1 active and leaves input 0 off.
        QMutexLocker locker(gIoMutex);
        gIoInputs = 1u << 1;
    }
    io.InputEdge(0);
    io.SetOutput(2, 1);
    // The large layout as drawn for its 1920-pixel screen.
    gShowW = 1920;
    gShowH = 1080;
    host.resize(gShowW, gShowH);
    IOStatusWidget bar(&host);
    EXPECT_EQ(bar.geometry(), QRect(0, 1080 - 180, 1920, 180));
    const QImage image = bar.grab().toImage();
    // Lamps are 80 pixels square with 5 below them, so their top is at 180 - 85 = 95 inside the
    // bar.
    const int w = 80, h = 80, y = 180 - (h + 5);
    // The expected colours come from the pictures themselves, scaled to lamp size as on the bar:
    // picture 0 is the lit lamp, picture 1 the unlit one.
    const QColor on = Centre(gPixmap[0]->toImage().scaled(w, h), 0, 0, w, h);
    const QColor off = Centre(gPixmap[1]->toImage().scaled(w, h), 0, 0, w, h);
    // If both pictures had the same centre colour, the comparisons below could not tell on from
    // off.
    ASSERT_NE(on, off);
    EXPECT_EQ(Centre(image, 7, y, w, h), off);                  // input 0
    EXPECT_EQ(Centre(image, 7 + (w + 5), y, w, h), on);         // input 1
    // Four input lamps 85 apart, less the gap after the last, then 20 of space: 7 + 340 - 5 + 20 =
    // 362. Output 2 is two steps further on, at 532.
    const int outputsX = 7 + 4 * (w + 5) - 5 + 20;
    EXPECT_EQ(Centre(image, outputsX, y, w, h), off);           // output 0
    EXPECT_EQ(Centre(image, outputsX + 2 * (w + 5), y, w, h), on);  // output 2
}

// Left and right end of the green clock text on the status bar.
QPair<int, int> GreenExtent(const QImage& image)
{
    // Start values that any match replaces; with no green at all the right end stays -1, which the
    // caller tests for.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 100 && c.blue() < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    return {left, right};
}

TEST_F(MainScreenTest, TheClockAndCycleTimeStayWholeOnAScreenNarrowerThanTheLayout)
{
    // Made for wide panels, the large layout puts the clock where 1280 px
    // would cut off the cycle time; the bar shrinks with the screen and the
    // clock stays whole, in proportion.
    gShowW = 1920;
    host.resize(1920, gShowH);
    // This bar is a temporary, destroyed at the end of the statement, so the narrow one below has
    // the host to itself.
    const QPair<int, int> wide = GreenExtent(IOStatusWidget(&host).grab().toImage());
    gShowW = 1280;
    host.resize(1280, gShowH);
    IOStatusWidget bar(&host);
    const QImage image = bar.grab().toImage();
    const QPair<int, int> narrow = GreenExtent(image);
    ASSERT_GE(wide.second, 0);
    EXPECT_LT(narrow.second, image.width() - 4);
    // The width must shrink no more than the screen does, with 5 percent allowed for rounding: a
    // text 600 wide on 1920 should be about 400 on 1280, and 380 still passes.
    EXPECT_GE(narrow.second - narrow.first, (wide.second - wide.first) * 1280 / 1920 * 95 / 100);
}

// Group, login and clock share the baseline where they fit; otherwise the
// group takes a line of its own above the others. Never one over another
// or past the bar's edge.
TEST_F(MainScreenTest, TheGroupTakesALineOfItsOwnWhereTheTextsDoNotFitOnOne)
{
    // Passwords in use bring up the login text, the second of the three texts expected below.
    param.isPswUsed = 1;
    struct Case {
        QSize screen;
        const char* group;
        int ejectorPulse;  // 1: twelve lamps, else eight
        int language;
        bool ownLine;
    };
    const Case cases[] = {
        {{1920, 1080}, "G1", 0, 1, false},
        {{1920, 1080}, "MOULD-7731-B2", 1, 3, true},
        {{1280, 800}, "MOULD-7731-B2", 1, 3, true},
        {{1024, 768}, "MOULD-7731-B2", 1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width() << " " << c.group);
        gShowW = c.screen.width();
        gShowH = c.screen.height();
        host.resize(c.screen);
        host.group = QString::fromLatin1(c.group);
        param.ejectorPulseOnNg = c.ejectorPulse;
        gLanguage = c.language;
        IOStatusWidget bar(&host);
        std::vector<IOStatusWidget::Piece> texts;
        // Ends up as the first column to the right of the last lamp; right() itself is still
        // inside the lamp, hence the + 1.
        int lampsEnd = 0;
        for (const IOStatusWidget::Piece& piece : bar.Layout()) {
            if (piece.kind == IOStatusWidget::Piece::Text)
                texts.push_back(piece);
            else
                lampsEnd = std::max(lampsEnd, piece.box.right() + 1);
        }
        // The texts are taken by position below, so Layout() must list them as group, login,
        // clock.
        ASSERT_EQ(texts.size(), 3u);
        const IOStatusWidget::Piece &group = texts[0], &login = texts[1], &clock = texts[2];
        // y grows downwards, so a group on its own line has the smaller baseline.
        EXPECT_EQ(group.origin.y() < login.origin.y(), c.ownLine);
        // Right of the lamps, at most 150 pixels: the line moves left
        // towards them where its end would pass the bar's.
        EXPECT_GE(group.origin.x(), lampsEnd + 10);
        EXPECT_LE(group.origin.x(), lampsEnd + 150);
        // The fixed baseline applies only to the full 1920 layout; on narrower screens the bar is
        // scaled and only the relations between the texts are checked.
        if (c.screen.width() == 1920)
            EXPECT_EQ(clock.origin.y(), 155);
        EXPECT_EQ(login.origin.y(), clock.origin.y());
        EXPECT_LT(login.box.right(), clock.box.left());
        EXPECT_FALSE(group.box.intersects(login.box) || group.box.intersects(clock.box));
        for (const IOStatusWidget::Piece& text : texts)
            EXPECT_TRUE(bar.rect().contains(text.box)) << text.text.toStdString();
    }
    gLanguage = 1;
}

TEST_F(MainScreenTest, MultiDetectionShowsTheTriggerInputsAndTheOutputsInUse)
{
    param.machineType = 4;
    param.outputNum = 5;
    // -1 marks a step without a trigger input. Inputs 2 and 5 come from this list in ascending
    // order, while input 1 is shown although no step names it. An outputNum of 5 gives outputs 0
    // to 5, so it acts as the highest index rather than a count.
    const int triggers[8] = {2, 6, 5, -1, -1, -1, -1, -1};
    for (int s = 0; s < 8; ++s)
        param.stepTrigInput[s] = triggers[s];
    EXPECT_EQ(IOStatusWidget::ShownInputs(), QList<int>({1, 2, 5}));  // 6 is above the outputs in use
    EXPECT_EQ(IOStatusWidget::ShownOutputs(), QList<int>({0, 1, 2, 3, 4, 5}));
}

TEST_F(MainScreenTest, ATapOnTheStatusBarLogsOutAndTheLoginTextTurnsRed)
{
    param.isPswUsed = 1;
    host.accessLevel = 2;
    IOStatusWidget bar(&host);
    auto countColour = [](const QImage& image, auto isColour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += isColour(image.pixelColor(x, y));
        return n;
    };
    auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    // Other parts of the bar may already be red, so the change is measured against a count taken
    // before the tap.
    const int redBefore = countColour(bar.grab().toImage(), red);
    // With no position given the click lands in the middle of the bar, and the access level must
    // drop from 2 to 0.
    QTest::mouseClick(&bar, Qt::LeftButton);
    EXPECT_EQ(host.accessLevel, 0);
    EXPECT_GT(countColour(bar.grab().toImage(), red), redBefore + 50);
}

TEST_F(MainScreenTest, TheParameterGroupIsNamedUnlessItIsTheDefault)
{
    // Builds a new bar for each name and counts its strongly red pixels. The zero expected for an
    // unnamed group also requires that nothing else on the bar is that red, so passwords stay off
    // here.
    auto redPixels = [&](const QString& group) {
        host.group = group;
        IOStatusWidget bar(&host);
        const QImage image = bar.grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return n;
    };
    EXPECT_EQ(redPixels("default"), 0);
    EXPECT_EQ(redPixels(""), 0);
    EXPECT_GT(redPixels("mould7"), 100);
}

}  // namespace

#include "sidemenu_test.moc"
