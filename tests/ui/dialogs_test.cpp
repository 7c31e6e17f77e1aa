// Message and question boxes, picture buttons, the combo box.
#include "uitest.h"

#include "choosebox.h"
#include "choosecalinumwidget.h"
#include "colorbutton.h"
#include "combobox.h"
#include "editdatetime.h"
#include "globals.h"
#include "langtext.h"
#include "modifytimewidget.h"
#include "qtprinters.h"
#include "uilayout.h"
#include "warnbox.h"

#include <QImage>
#include <algorithm>
#include <QListView>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

class UiDialogsTest : public UiTest {};

// Runs two settings with the screen marked dark. With 30 seconds the timer must run at 30 * 1000 =
// 30000 ms once the box is shown; with 0 it must stay stopped. The screen-off flag must be cleared
// in both cases.
TEST_F(UiDialogsTest, MessageOnADarkScreenSwitchesTheBacklightOnAndRestartsTheScreenOffTimer)
{
    struct {
        int screenOffSeconds;
        bool timerRuns;
    } cases[] = {{30, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenOffSeconds);
        // A new timer for each case, so the second one does not start with the first one's timer
        // already running.
        QTimer lcdTimer;
        mainWindow.lcdTimer = &lcdTimer;
        mainWindow.screenOff = 1;
        params.screenOffTime = c.screenOffSeconds;
        WarnBox box;
        box.setText("Camera lost");
        box.show();
        EXPECT_EQ(mainWindow.screenOff, 0);
        EXPECT_EQ(lcdTimer.isActive(), c.timerRuns);
        if (c.timerRuns) {
            EXPECT_EQ(lcdTimer.interval(), 30000);
        }
    }
}

TEST_F(UiDialogsTest, MessageOnALitScreenLeavesTheScreenOffTimerAlone)
{
    QTimer lcdTimer;
    // 5000 ms differs from the 30000 ms that the setting below would give, so a restart by the box
    // would be noticed.
    lcdTimer.start(5000);
    mainWindow.lcdTimer = &lcdTimer;
    params.screenOffTime = 30;
    WarnBox box;
    box.show();
    EXPECT_EQ(lcdTimer.interval(), 5000);
}

TEST_F(UiDialogsTest, WarnBoxConfirmReadsConfirmInEveryLanguageAndEndsExec)
{
    gLanguage = 0;
    WarnBox box;
    EXPECT_EQ(box.confirmButton->text(), "Confirm");
    // exec blocks in an event loop of its own. The zero timer queues the tap, which then runs
    // inside that loop; a tap made before exec would come too early to end it.
    QTimer::singleShot(0, &box, [&box] { Tap(box.confirmButton); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}

TEST_F(UiDialogsTest, ChooseBoxYesAcceptsAndAnythingElseDoesNot)
{
    gLanguage = 0;
    ChooseBox box;
    EXPECT_EQ(box.yesButton->text(), gLangText[122][0]);
    EXPECT_EQ(box.noButton->text(), gLangText[123][0]);
    EXPECT_FALSE(box.isVisible());

    // One box goes through exec three times, so the acceptance from the first run must not carry
    // over into the later two.
    QTimer::singleShot(0, &box, [&box] { Tap(box.yesButton); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    QTimer::singleShot(0, &box, [&box] { Tap(box.noButton); });
    EXPECT_NE(box.exec(), QDialog::Accepted);
    // Closing the box without choosing a button must not count as a yes.
    QTimer::singleShot(0, &box, [&box] { box.close(); });
    EXPECT_NE(box.exec(), QDialog::Accepted);
}

TEST_F(UiDialogsTest, BoxesAreCentredInBothLayouts)
{
    {
        WarnBox large;
        ChooseBox question;
        large.show();
        question.show();
        // The centre of a 1280x800 screen is (640, 400). Taking off half of 750x370 puts the top
        // left corner at (265, 215).
        EXPECT_EQ(large.geometry(), QRect(640 - 375, 400 - 185, 750, 370));
        EXPECT_EQ(question.yesButton->geometry(), QRect(100, 220, 220, 100));
        EXPECT_EQ(question.noButton->geometry(), QRect(430, 220, 220, 100));
    }
    // The boxes of the first layout have gone out of scope by now; the new ones are built after
    // the switch.
    UseScreen(QSize(1024, 768));
    WarnBox small;
    ChooseBox question;
    small.show();
    // Same rule on the small screen: (512, 384) less half of 420x180 gives (302, 294).
    EXPECT_EQ(small.geometry(), QRect(512 - 210, 384 - 90, 420, 180));
    EXPECT_EQ(question.yesButton->geometry(), QRect(30, 105, 140, 60));
    EXPECT_EQ(question.noButton->geometry(), QRect(240, 105, 140, 60));
}

bool RowHasRed(const QImage& image, int y)
{
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // The limits accept a range of strong reds instead of one exact colour, because smoothed
        // text has mixed shades at its edges.
        if (c.red() > 180 && c.green() < 80 && c.blue() < 80)
            return true;
    }
    return false;
}

// Lines of red message text visible between the two rows.
int RedTextLines(const QImage& image, int fromY, int toY)
{
    int lines = 0;
    bool inLine = false;
    for (int y = fromY; y < toY; ++y) {
        const bool red = RowHasRed(image, y);
        // Counts only the change from a row without red to one with red. Red in rows 10 to 20 and
        // 30 to 40 gives 2. Text lines with no clear row between them would count as one.
        if (red && !inLine)
            ++lines;
        inLine = red;
    }
    return lines;
}

TEST_F(UiDialogsTest, SmallMessageIsNotCoveredByItsButton)
{
    UseScreen(QSize(1024, 768));
    WarnBox box;
    box.setText("The password is wrong\nThere is not U disk, whether to\ninsert one then try again?");
    box.show();
    const QImage picture = box.grab().toImage();
    const QRect button = box.confirmButton->geometry();
    // The message has three lines. Rows are scanned only down to the button's top edge, so a line
    // that ran behind the button would be missing from the count.
    EXPECT_EQ(RedTextLines(picture, 0, button.top()), 3);
}

TEST_F(UiDialogsTest, ALongQuestionStaysInsideTheBoxAboveItsButtons)
{
    // Three line breaks make four lines, the number expected below on both screens.
    const QString question =
        "The camera was unavailable, \r\n please check the connection! \r\nWhether to eliminate the SN of \r\n camera?";
    for (const QSize screen : {QSize(1280, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(screen.width());
        UseScreen(screen);
        ChooseBox box;
        box.setText(question);
        box.show();
        const QImage picture = box.grab().toImage();
        // No text on the border rows, all four lines above the buttons.
        for (int y = 0; y < 6; ++y)
            EXPECT_FALSE(RowHasRed(picture, y)) << y;
        EXPECT_EQ(RedTextLines(picture, 0, box.yesButton->geometry().top()), 4);
    }
}

TEST_F(UiDialogsTest, PictureButtonLooksTheSameWhilePressed)
{
    QPixmap own(40, 40);
    // One solid colour makes the check at (40, 30), the middle of the 80x60 button, independent of
    // how the picture is scaled.
    own.fill(Qt::magenta);
    ColorButton picture(own, nullptr);
    picture.resize(80, 60);
    const QImage up = picture.grab().toImage();
    // setDown changes the pressed look without a mouse event, so no click is involved.
    picture.setDown(true);
    EXPECT_EQ(picture.grab().toImage(), up);
    EXPECT_EQ(up.pixelColor(40, 30), QColor(Qt::magenta));

    // The counterpart: a button made from a text must look different while down.
    ColorButton text("OK", nullptr, 3);
    text.resize(80, 60);
    const QImage textUp = text.grab().toImage();
    text.setDown(true);
    EXPECT_NE(text.grab().toImage(), textUp);  // the down picture
}

// Draws each button with and without its caption and takes the differing columns as the extent of
// the text. Two columns must stay free on each side: at width 90 the caption may cover columns 2
// to 87 of 0 to 89.
TEST_F(UiDialogsTest, ALongCaptionShrinksToStayInsideItsButton)
{
    SetScreenSizeForTest(QSize(1280, 800));
    for (int width : {240, 90}) {
        SCOPED_TRACE(width);
        ColorButton button("Gray Switch", nullptr, 3);
        button.resize(width, 45);
        const QImage captioned = button.grab().toImage();
        button.setText(QString());
        const QImage bare = button.grab().toImage();
        // The caption's pixels: where the two pictures differ.
        int left = width, right = -1;
        for (int y = 0; y < captioned.height(); ++y)
            for (int x = 0; x < width; ++x)
                if (captioned.pixel(x, y) != bare.pixel(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // left starts at the width and right at -1, so a caption that drew nothing fails here. The
        // two margin checks alone would let it pass.
        ASSERT_LE(left, right);
        EXPECT_GE(left, 2);
        EXPECT_LE(right, width - 3);
    }
    SetScreenSizeForTest(QSize());
}

TEST_F(UiDialogsTest, SecondComboItemHeightReplacesTheFirst)
{
    ComboBox combo(nullptr);
    SetComboItemHeight(&combo, 50);
    SetComboItemHeight(&combo, 30);
    // Comparing the whole sheet also proves that no 50px rule from the first call is left.
    EXPECT_EQ(combo.styleSheet(),
              "QComboBox QAbstractItemView::item{height:30px;}QComboBox::tab-bar{border-width:0px;}");
}

TEST_F(UiDialogsTest, ComboBoxReportsEveryPressAndTakesNoFocus)
{
    ComboBox combo(nullptr);
    combo.addItems({"a", "b"});
    combo.resize(200, 50);
    QSignalSpy clicked(&combo, SIGNAL(clicked()));
    QTest::mousePress(&combo, Qt::LeftButton);
    // Closes the popup that a press opens, so the second press starts from the same state as the
    // first.
    combo.hidePopup();
    QTest::mousePress(&combo, Qt::LeftButton);
    combo.hidePopup();
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(combo.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(combo.view(), combo.listView);
}

TEST_F(UiDialogsTest, TimeDialogOffersConfirmAndCancelAroundTheDateTimeEditor)
{
    ModifyTimeWidget dialog;
    EXPECT_EQ(dialog.yesButton->text(), "Confirm");
    EXPECT_EQ(dialog.noButton->text(), "Cancel");
    dialog.show();
    EXPECT_EQ(dialog.dateTimeEdit->pos(), QPoint(0, 50));
    // The editor must lie fully inside the dialog, and its area must not reach the confirm button.
    EXPECT_TRUE(dialog.rect().contains(dialog.dateTimeEdit->geometry()));
    EXPECT_FALSE(dialog.dateTimeEdit->geometry().intersects(dialog.yesButton->geometry()));
}

TEST_F(UiDialogsTest, CalibrationDialogOffersFourNineOrTwentyFivePointsClearOfItsButtons)
{
    for (const QSize& screen : {QSize(1280, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(screen.width());
        UseScreen(screen);
        ChooseCaliNumWidget dialog;
        dialog.show();
        // An assertion, because the item checks below make sense only with exactly three entries.
        // Their texts are compared with the blanks around the numbers.
        ASSERT_EQ(dialog.pointCountCombo->count(), 3);
        EXPECT_EQ(dialog.pointCountCombo->itemText(0), " 4 ");
        EXPECT_EQ(dialog.pointCountCombo->itemText(1), " 9 ");
        EXPECT_EQ(dialog.pointCountCombo->itemText(2), " 25 ");
        EXPECT_FALSE(dialog.pointCountCombo->geometry().intersects(dialog.yesButton->geometry()));
        EXPECT_FALSE(dialog.pointCountCombo->geometry().intersects(dialog.noButton->geometry()));
    }
}

}  // namespace
