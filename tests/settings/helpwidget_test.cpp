// The help viewer: its pages from the language's folder, paging, the alarm
// page and the ways the main window opens it.
#include "mainwindowfixture.h"

#include "colorbutton.h"
#include "drawroiwidget.h"
#include "globals.h"
#include "helpwidget.h"
#include "indexbutton.h"
#include "langtext.h"
#include "tempworkdir.h"
#include "uilayout.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

// Page n of a test folder is filled with red 4n, so that the picture on the
// screen tells which page is shown.
QImage PagePicture(int n, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(4 * n, 200, 90));
    return image;
}

// The page under the middle of the widget, -1 for anything else.
int ShownPage(QWidget* widget)
{
    const QColor c = widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() / 2);
    return c.green() == 200 && c.blue() == 90 && c.red() % 4 == 0 ? c.red() / 4 : -1;
}

class HelpPagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillLangText();
        gLanguage = 1;
        SetScreenSizeForTest(QSize(1280, 800));
        LoadSharedPictures();
        gHelpPage = 0;
    }
    void TearDown() override
    {
        gHelpPage = 0;
        gLanguage = 0;
    }

    // Writes pages 0 .. count-1 into `folder`, named so that their file
    // names sort in page order, and makes the viewer.
    void Make(int count, const QString& folder = QStringLiteral("help-en"))
    {
        QDir().mkpath(folder);
        // Written last to first: the order comes from the names alone.
        for (int n = count - 1; n >= 0; --n)
            PagePicture(n, QSize(1280, 800))
                .save(QStringLiteral("%1/page%2.png").arg(folder).arg(n, 2, 10, QChar('0')));
        viewer = std::make_unique<HelpWidget>(nullptr);
        viewer->show();
    }

    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    WidgetApplicationFirst app;
    TempWorkDir work;
    std::unique_ptr<HelpWidget> viewer;
};

TEST_F(HelpPagingTest, SevenPagesWrapBothWaysAndAlarmShowsTheSeventh)
{
    Make(7);
    ASSERT_EQ(viewer->pageCount, 7);
    EXPECT_EQ(ShownPage(viewer.get()), 0);
    Click(viewer->lastButton);  // "pre step" on the first page: the last
    EXPECT_EQ(gHelpPage, 6);
    EXPECT_EQ(ShownPage(viewer.get()), 6);
    Click(viewer->nextButton);  // "next step" on the last page: the first
    EXPECT_EQ(gHelpPage, 0);
    Click(viewer->nextButton);
    Click(viewer->nextButton);
    EXPECT_EQ(ShownPage(viewer.get()), 2);
    Click(viewer->alarmButton);
    EXPECT_EQ(gHelpPage, HelpWidget::kAlarmPage);
    EXPECT_EQ(ShownPage(viewer.get()), 6);
    Click(viewer->returnButton);
    EXPECT_FALSE(viewer->isVisible());
    // The page survives hiding.
    viewer->show();
    EXPECT_EQ(ShownPage(viewer.get()), 6);
}

TEST_F(HelpPagingTest, SixtyFilesGiveTheFirstFiftyByNameAndPagingWrapsAfterTheFiftieth)
{
    Make(60);
    ASSERT_EQ(viewer->pageCount, 50);
    gHelpPage = 49;
    viewer->update();
    EXPECT_EQ(ShownPage(viewer.get()), 49);
    Click(viewer->nextButton);
    EXPECT_EQ(gHelpPage, 0);
    Click(viewer->lastButton);
    EXPECT_EQ(gHelpPage, 49);
    EXPECT_EQ(ShownPage(viewer.get()), 49);
}

// The viewer draws the buttons' gray bar over every page, the small one on
// a small screen.
TEST_F(HelpPagingTest, TheButtonsLieOnAGrayBarOverThePage)
{
    for (const QSize& screen : {QSize(1280, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(screen.width());
        SetScreenSizeForTest(screen);
        Make(1);
        const QSize bar = screen.width() <= 1024 ? QSize(470, 55) : QSize(630, 70);
        const QImage shot = viewer->grab().toImage();
        EXPECT_EQ(shot.pixelColor(bar.width() - 3, bar.height() - 2), QColor(Qt::gray));
        EXPECT_NE(shot.pixelColor(bar.width() + 3, bar.height() + 3), QColor(Qt::gray));
        EXPECT_EQ(viewer->returnButton->geometry().right(), screen.width() <= 1024 ? 464 : 624);
    }
}

// No page: the buttons do nothing harmful and nothing is painted as a page.
TEST_F(HelpPagingTest, WithoutPagesPagingKeepsThePageAndPaintsNoPicture)
{
    Make(0);
    ASSERT_EQ(viewer->pageCount, 0);
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(viewer->nextButton), static_cast<QAbstractButton*>(viewer->lastButton)})
        Click(b);
    EXPECT_EQ(gHelpPage, 0);
    Click(viewer->alarmButton);
    EXPECT_EQ(gHelpPage, HelpWidget::kAlarmPage);  // asked for; shown once pages exist
    EXPECT_EQ(viewer->CurrentPage(), -1);
    EXPECT_EQ(ShownPage(viewer.get()), -1);
    Click(viewer->returnButton);
    EXPECT_FALSE(viewer->isVisible());
}

// The editor asks for the alarm page of a book of three: the last page is
// shown, and paging goes on from there.
TEST_F(HelpPagingTest, PageSixAskedWithThreePagesShowsTheLastAndPagesOnFromIt)
{
    Make(3);
    viewer->hide();
    gHelpPage = HelpWidget::kAlarmPage;
    viewer->show();
    EXPECT_EQ(ShownPage(viewer.get()), 2);
    EXPECT_EQ(gHelpPage, 2);
    Click(viewer->nextButton);
    EXPECT_EQ(gHelpPage, 0);
    Click(viewer->alarmButton);
    EXPECT_EQ(gHelpPage, 2);
    Click(viewer->lastButton);
    EXPECT_EQ(gHelpPage, 1);
    // Asked again while shown: still no page beyond the book.
    gHelpPage = HelpWidget::kAlarmPage;
    Click(viewer->lastButton);
    EXPECT_EQ(gHelpPage, 1);
}

// What is not a PNG picture is no page: a damaged file would otherwise
// shift the alarm help off the seventh place.
TEST_F(HelpPagingTest, FilesThatAreNoPicturesAreNoPages)
{
    work.write("help-en/page00a.png", "not a picture");
    work.write("help-en/readme.txt", "seven pages");
    Make(7);
    EXPECT_EQ(viewer->pageCount, 7);
    Click(viewer->alarmButton);
    EXPECT_EQ(ShownPage(viewer.get()), 6);
}

// Simplified Chinese reads "./help/", every other language "./help-en/".
TEST_F(HelpPagingTest, TheLanguageChoosesTheFolder)
{
    QDir().mkpath("help");
    QDir().mkpath("help-en");
    PagePicture(10, QSize(1280, 800)).save("help/01.png");
    PagePicture(20, QSize(1280, 800)).save("help-en/01.png");
    for (int language = 0; language < kLanguages; ++language) {
        SCOPED_TRACE(language);
        gLanguage = language;
        HelpWidget viewer(nullptr);
        viewer.show();
        EXPECT_EQ(ShownPage(&viewer), language == 0 ? 10 : 20);
        EXPECT_EQ(viewer.returnButton->text(), gLangText[58][language]);
    }
}

// A page made for another screen size is fitted into the screen from the
// top left corner, never cut off.
TEST_F(HelpPagingTest, APageOfAnotherSizeIsFittedIntoTheScreen)
{
    QDir().mkpath("help-en");
    QImage page = PagePicture(5, QSize(1920, 1080));
    page.setPixelColor(1919, 1079, Qt::red);
    page.save("help-en/01.png");
    SetScreenSizeForTest(QSize(1024, 768));
    HelpWidget viewer(nullptr);
    viewer.show();
    const QImage shot = viewer.grab().toImage();
    // 1920 x 1080 into 1024 wide: 576 high.
    EXPECT_EQ(shot.pixelColor(1000, 500), QColor(20, 200, 90));
    EXPECT_EQ(shot.pixelColor(500, 700), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(1023, 575).red(), 255);
}

// The pages of the screen's size are taken where the book has them; the
// book's own pages are fitted into any other size.
TEST_F(HelpPagingTest, ThePagesOfTheScreensSizeAreTakenWhereTheBookHasThem)
{
    Make(3);
    QDir().mkpath("help-en/1920x1080");
    for (int n = 0; n < 2; ++n)
        PagePicture(20 + n, QSize(1920, 1080)).save(QStringLiteral("help-en/1920x1080/page%1.png").arg(n));
    const struct {
        QSize screen;
        int pages;
        int firstPage;
    } cases[] = {{QSize(1920, 1080), 2, 20}, {QSize(1280, 800), 3, 0}, {QSize(1024, 768), 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.width());
        SetScreenSizeForTest(c.screen);
        HelpWidget viewer(nullptr);
        viewer.show();
        EXPECT_EQ(viewer.pageCount, c.pages);
        EXPECT_EQ(ShownPage(&viewer), c.firstPage);
        EXPECT_EQ(viewer.pages[0].size(), c.firstPage == 20 ? c.screen : QSize(1280, 800));
    }
}

// The shipped books hold pages of each panel size, and each page fills the
// screen of its size in every language: no black band at its right or
// bottom, the buttons on the page's title band.
TEST(ShippedHelpPagesTest, EveryPageFillsEachScreenSizeInEveryLanguage)
{
    WidgetApplicationFirst app;
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    FillLangText();
    LoadSharedPictures();
    for (const QSize& size : {QSize(1920, 1080), QSize(1280, 800), QSize(1024, 768)}) {
        SetScreenSizeForTest(size);
        for (int language = 0; language < kLanguages; ++language) {
            SCOPED_TRACE(QString("%1 %2").arg(size.width()).arg(language).toStdString());
            gLanguage = language;
            HelpWidget viewer(nullptr);
            ASSERT_GE(viewer.pageCount, 7);
            viewer.show();
            for (int page = 0; page < viewer.pageCount; ++page) {
                gHelpPage = page;
                EXPECT_EQ(viewer.pages[page].size(), size) << page;
                const QImage shot = viewer.grab().toImage();
                for (const QPoint& edge : {QPoint(size.width() - 2, size.height() / 2),
                                           QPoint(size.width() / 2, size.height() - 2),
                                           QPoint(size.width() - 2, size.height() - 2)})
                    EXPECT_NE(shot.pixelColor(edge), QColor(Qt::black)) << page << " at " << edge.x() << ", " << edge.y();
                // Right of the buttons' bar: the page's own title band.
                const QRect bar(QPoint(0, 0), viewer.returnButton->geometry().bottomRight() + QPoint(5, 5));
                EXPECT_NE(shot.pixelColor(bar.right() + 4, bar.height() / 2), QColor(Qt::gray)) << page;
                if (qEnvironmentVariableIsSet("MOULD_SCREENSHOT_DIR") && (page == 0 || page == HelpWidget::kAlarmPage))
                    shot.save(QString("%1/help-%2-%3-%4.png")
                                  .arg(qEnvironmentVariable("MOULD_SCREENSHOT_DIR"))
                                  .arg(size.width())
                                  .arg(language)
                                  .arg(page + 1));
            }
        }
    }
    gHelpPage = 0;
    gLanguage = 0;
}

// ---- in the main window ---------------------------------------------------

// The two pictures show the same pixels; the first that differs is named.
void ExpectSamePicture(const QImage& a, const QImage& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ADD_FAILURE() << "first difference at " << x << ", " << y;
                return;
            }
}

class HelpInMainWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        gHelpPage = 0;
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        gHelpPage = 0;
    }
};

// The shipped pages: a book in both folders, the alarm help seventh.
TEST_F(HelpInMainWindowTest, TheShippedBooksHaveTheAlarmHelpSeventh)
{
    for (const char* folder : {"help", "help-en"}) {
        SCOPED_TRACE(folder);
        const QStringList files = QDir(work.filePath(folder)).entryList({"*.png"}, QDir::Files, QDir::Name);
        ASSERT_GE(files.size(), 7);
        EXPECT_TRUE(files[HelpWidget::kAlarmPage].contains("alarm")) << files.join(' ').toStdString();
    }
}

// The side menu's help opens the viewer over the whole window on the page
// last shown; Return leaves it for the main screen.
TEST_F(HelpInMainWindowTest, TheSideMenuOpensTheViewerOverTheWindowAndReturnLeavesIt)
{
    gLanguage = 1;
    Build();
    window->show();
    window->runTimer->stop();
    HelpWidget* viewer = window->helpWidget;
    ASSERT_GE(viewer->pageCount, 7);
    EXPECT_EQ(viewer->parentWidget(), window.get());
    IndexButton* menu = window->indexButton;
    menu->show();
    menu->ShowMenu();
    QTest::mouseClick(menu->helpButton, Qt::LeftButton);
    ASSERT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->geometry(), window->rect());
    EXPECT_EQ(viewer->CurrentPage(), 0);
    // Nothing of the window lies over it: the window shows what it paints.
    ExpectSamePicture(window->grab().toImage(), viewer->grab().toImage());
    QTest::mouseClick(viewer->nextButton, Qt::LeftButton);
    EXPECT_EQ(gHelpPage, 1);
    QTest::mouseClick(viewer->returnButton, Qt::LeftButton);
    EXPECT_FALSE(viewer->isVisible());
    // Opened again, it starts where it was left.
    QTest::mouseClick(menu->helpButton, Qt::LeftButton);
    EXPECT_EQ(gHelpPage, 1);
}

// The alarm panel's help shows the alarm page above the panel; Return goes
// back to the panel, and the side menu later opens on that page too.
TEST_F(HelpInMainWindowTest, TheAlarmPanelsHelpOpensTheAlarmPageAndReturnGoesBackToThePanel)
{
    gLanguage = 1;
    Build();
    window->show();
    window->runTimer->stop();
    HelpWidget* viewer = window->helpWidget;
    // An NG of the mould step raises the alarm, which opens the panel.
    MoJuWizard::SetVerdictForTest([](int, int) { return false; });
    window->SlotManualTrig1();
    window->Run();
    window->runTimer->stop();
    ASSERT_EQ(window->displayState, 2);
    ASSERT_TRUE(window->drawRoiWidget->isVisible());
    ASSERT_TRUE(window->drawRoiWidget->helpButton->isVisible());
    QTest::mouseClick(window->drawRoiWidget->helpButton, Qt::LeftButton);
    ASSERT_TRUE(viewer->isVisible());
    EXPECT_EQ(gHelpPage, HelpWidget::kAlarmPage);
    EXPECT_EQ(viewer->CurrentPage(), HelpWidget::kAlarmPage);
    // Above the panel and everything else of the window.
    ExpectSamePicture(window->grab().toImage(), viewer->grab().toImage());
    QTest::mouseClick(viewer->returnButton, Qt::LeftButton);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_TRUE(window->drawRoiWidget->isVisible());
    window->SlotHelp();
    EXPECT_EQ(viewer->CurrentPage(), HelpWidget::kAlarmPage);
}

}  // namespace
