// Dialog frame, wait dialog, text viewer and the style sheets.
#include "uitest.h"

#include "c_type_com.h"
#include "ccomp_dialogframe.h"
#include "ccomp_diawait.h"
#include "edit.h"
#include "qtprinters.h"
#include "textshowwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextBrowser>
#include <QThread>

#include <atomic>

namespace {

class UiCommonComponentsTest : public UiTest {};

// The job ends almost immediately, so its completion may come before or after exec starts its
// event loop. Exec must end accepted either way.
TEST_F(UiCommonComponentsTest, WaitDialogWhoseJobReturnsAtOnceStillEndsExecAccepted)
{
    // Atomic because the job writes it from another thread while the test reads it here.
    std::atomic<bool> ran{false};
    CComp_DiaWait wait([&ran] { ran = true; });
    EXPECT_EQ(wait.exec(), QDialog::Accepted);
    EXPECT_TRUE(ran);
}

// Fixes the order that the previous test leaves to chance: waiting on the future makes the job
// finish before exec begins. If that early completion were lost, exec would never return and the
// test would hang.
TEST_F(UiCommonComponentsTest, WaitDialogEndsExecEvenWhenTheJobFinishedBeforeExecStarted)
{
    std::atomic<bool> ran{false};
    CComp_DiaWait wait([&ran] { ran = true; });
    wait.future.waitForFinished();  // the job is done and its close is queued
    ASSERT_TRUE(ran);
    EXPECT_EQ(wait.exec(), QDialog::Accepted);
}

TEST_F(UiCommonComponentsTest, WaitDialogRunsItsJobOffTheGuiThread)
{
    // Starts as true so that a job that never ran fails the check as well.
    std::atomic<bool> onGuiThread{true};
    QThread* gui = QThread::currentThread();
    CComp_DiaWait wait([&] { onGuiThread = QThread::currentThread() == gui; });
    wait.exec();
    EXPECT_FALSE(onGuiThread);
    EXPECT_EQ(wait.size(), QSize(64, 64));
}

TEST_F(UiCommonComponentsTest, DialogFrameClosesAcceptedWhenOkIsPressed)
{
    CComp_DialogFrame frame("Network");
    frame.show();
    // A search without a name returns a matching button of any caption, so the text check below
    // confirms that it is the OK button.
    auto* ok = frame.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QString::fromUtf8("确定"));
    // The press alone must close the frame; a full click would also pass if the frame reacted only
    // to the release.
    QTest::mousePress(ok, Qt::LeftButton);  // no release
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(frame.result(), QDialog::Accepted);
    EXPECT_EQ(frame.titleLabel->text(), "Network");
}

TEST_F(UiCommonComponentsTest, TitleWidgetsStandLeftOfOkInTheOrderAdded)
{
    CComp_DialogFrame frame("Network");
    auto* first = new QPushButton("Cancel");
    auto* second = new QPushButton("Help");
    frame.addTitleWidget(first);
    frame.addTitleWidget(second);
    QHBoxLayout* bar = frame.titleLayout;
    // Five entries: the title label, a spacer, the two added widgets and OK. The spacer keeps the
    // title on the left and the rest on the right.
    ASSERT_EQ(bar->count(), 5);
    EXPECT_EQ(bar->itemAt(0)->widget(), frame.titleLabel);
    EXPECT_NE(bar->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(bar->itemAt(2)->widget(), first);
    EXPECT_EQ(bar->itemAt(3)->widget(), second);
    // Reading the caption as a property avoids a cast to the button's type.
    EXPECT_EQ(bar->itemAt(4)->widget()->property("text").toString(), QString::fromUtf8("确定"));
}

// Delivers a mouse event directly to the widget. sendEvent returns after the handler has run, so
// the caller can check the effect at once. In Qt a move has no causing button, so held buttons are
// passed only in `buttons`.
void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_F(UiCommonComponentsTest, DialogFrameFollowsADragAndStopsAtTheRelease)
{
    CComp_DialogFrame frame("Network");
    frame.move(100, 50);
    frame.show();
    const QPoint start = frame.pos();
    // The points are relative to the frame. The pointer goes from (300, 400) to (340, 430), so the
    // frame must shift by (40, 30).
    SendMouse(&frame, QEvent::MouseButtonPress, QPoint(300, 400), Qt::LeftButton);
    SendMouse(&frame, QEvent::MouseMove, QPoint(340, 430), Qt::LeftButton);
    EXPECT_EQ(frame.pos(), start + QPoint(40, 30));
    SendMouse(&frame, QEvent::MouseButtonRelease, QPoint(340, 430), Qt::NoButton);
    const QPoint dropped = frame.pos();
    // A move with no button held, after the release, must leave the frame where it was dropped.
    SendMouse(&frame, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton);
    EXPECT_EQ(frame.pos(), dropped);
}

TEST_F(UiCommonComponentsTest, StylesAppendTheCallersTextAndTheirPicturesAreCompiledIn)
{
    QComboBox combo;
    // Parented to the combo box, so it is destroyed along with it.
    auto* delegate = new QStyledItemDelegate(&combo);
    CComp_DialogFrame::setComboBoxStyle(&combo, delegate, "QComboBox{margin:1px;}");
    EXPECT_EQ(combo.itemDelegate(), delegate);
    EXPECT_TRUE(combo.styleSheet().startsWith("QComboBox{color:white;font-size:22px;"));
    // Between style rules of equal weight the later one wins, so the caller's text has to stand
    // last to override the built-in rules.
    EXPECT_TRUE(combo.styleSheet().endsWith("QComboBox{margin:1px;}"));

    QWidget dialog;
    CComp_DialogFrame::setDialogStyle(&dialog, "QLabel{color:red;}");
    EXPECT_TRUE(dialog.styleSheet().startsWith("QDialog{background-color:rgb(110,110,110);"));
    EXPECT_TRUE(dialog.styleSheet().endsWith("QLabel{color:red;}"));
    EXPECT_TRUE(CComp_DialogFrame::scrollBarStyle().contains("min-height:80px"));

    // Paths starting with ":/" are Qt resources. A picture missing from the resources loads as a
    // null pixmap without an error, so each one is tested here.
    for (const char* picture : {":/img/Resources/RightTriangle.png", ":/img/Resources/DownTriangle.png",
                                ":/img/Resources/RadioBox1.png", ":/img/Resources/RadioBox2.png"})
        EXPECT_FALSE(QPixmap(picture).isNull()) << picture;
}

TEST_F(UiCommonComponentsTest, TextViewerCloseButtonReportsOnceAndHidesKeepingTheText)
{
    TextShowWidget viewer;
    viewer.show();
    viewer.textBrowser->append("ping 10.0.0.1");
    // The spy is set up after show and before the tap, so it counts only what the tap causes.
    QSignalSpy hidden(&viewer, SIGNAL(sigHideWidget()));
    auto* close = viewer.findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->geometry(), QRect(500, 0, 60, 60));
    EXPECT_FALSE(close->icon().isNull());
    Tap(close);
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_FALSE(viewer.isVisible());
    viewer.show();
    EXPECT_EQ(viewer.textBrowser->toPlainText(), "ping 10.0.0.1");
}

TEST_F(UiCommonComponentsTest, TouchEditGetsTheRoundedLineEditStyle)
{
    const QString expected =
        "QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px solid #DCE4EC;}"
        "QLineEdit:focus{border:2px solid #3498DB;}";
    // The last argument selects the style: 1 gives exactly the expected sheet, 0 leaves the style
    // sheet empty.
    Edit edit(5, nullptr, 1);
    EXPECT_EQ(edit.styleSheet(), expected);
    Edit plain(5, nullptr, 0);
    EXPECT_EQ(plain.styleSheet(), "");
}

}  // namespace
