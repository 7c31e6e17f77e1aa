// Check box, IP address editor, date-time editor and setting the clock.
#include "uitest.h"

#include "checkbox.h"
#include "commandrunner.h"
#include "edit.h"
#include "editdatetime.h"
#include "editip.h"
#include "numberinput.h"
#include "qtprinters.h"
#include "recordingcommandrunner.h"

#include <QDateEdit>
#include <QLabel>
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

namespace {

class UiEditorsTest : public UiTest {};

TEST_F(UiEditorsTest, CheckBoxIsCheckedOnlyInTheCheckedState)
{
    CheckBox box(nullptr, "Spot Det");
    box.SetChecked(true);
    EXPECT_TRUE(box.IsChecked());
    EXPECT_EQ(box.checkState(), Qt::Checked);
    box.SetChecked(false);
    EXPECT_FALSE(box.IsChecked());
    // The half-checked state is entered through Qt's own setter; IsChecked must give false for it,
    // and SetChecked(true) must lead from it to the full check.
    box.setTristate(true);
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(box.IsChecked());
    box.SetChecked(true);
    EXPECT_EQ(box.checkState(), Qt::Checked);
}

TEST_F(UiEditorsTest, CheckedIndicatorShowsTheTickPicture)
{
    CheckBox box(nullptr, "Spot Det");
    box.resize(200, 40);
    box.show();
    const QImage unchecked = box.grab().toImage();
    box.SetChecked(true);
    const QImage checked = box.grab().toImage();
    // The tick is green; nothing green is drawn unchecked.
    auto greenPixels = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 40; ++x) {
                const QColor c = image.pixelColor(x, y);
                // The comparison adds 0 or 1, so n counts pixels: (40, 160, 60) counts, while a
                // gray (160, 160, 160) fails on red and blue.
                n += c.green() > 120 && c.red() < 80 && c.blue() < 120;
            }
        return n;
    };
    EXPECT_EQ(greenPixels(unchecked), 0);
    EXPECT_GT(greenPixels(checked), 20);
}

// Reads the edits themselves and not ip.text(), which gives 0 for an empty octet and would hide
// what the edit holds.
QStringList Octets(EditIP& ip)
{
    QStringList texts;
    for (Edit* octet : ip.octetEdits)
        texts << octet->text();
    return texts;
}

TEST_F(UiEditorsTest, IpAddressFillsTheOctetsFieldByField)
{
    struct {
        const char* address;
        QStringList octets;
    } cases[] = {
        {"192.168.1.10", {"192", "168", "1", "10"}},
        {"10.0.0", {"10", "0", "0", "9"}},      // octet 3 keeps its text
        {"1.2.3.4.5", {"1", "2", "3", "5"}},    // a fifth field starts octet 3 afresh
        {"300.1.1.1", {"255", "1", "1", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EditIP ip("IP", nullptr);
        // A known text beforehand shows whether setText reached octet 3: "10.0.0" leaves the 9,
        // the other addresses replace it.
        ip.octetEdits[3]->setText("9");
        ip.setText(c.address);
        EXPECT_EQ(Octets(ip), c.octets);
    }
}

TEST_F(UiEditorsTest, IpAddressTextGivesZeroForEmptyOrNonNumericOctets)
{
    EditIP ip("IP", nullptr);
    ip.octetEdits[0]->setText("192");
    // A trailing dot does not spoil the number: "168." still counts as 168, while the empty text
    // and "x" become 0.
    ip.octetEdits[1]->setText("168.");
    ip.octetEdits[2]->setText("");
    ip.octetEdits[3]->setText("x");
    EXPECT_EQ(ip.text(), "192.168.0.0");
    EXPECT_EQ(ip.composedText, "192.168.0.0");
}

TEST_F(UiEditorsTest, IpAddressReportsEveryCharacterWritten)
{
    EditIP ip("IP", nullptr);
    // The string form is matched at run time; with a signature that does not fit, the spy would
    // count nothing.
    QSignalSpy changed(&ip, SIGNAL(textchange(QString)));
    ip.setText("1.22.3.4");
    // Of the 8 characters, 5 are digits (1, 2, 2, 3, 4); each gives one signal and the 3 dots give
    // none.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(changed.last().at(0).toString(), "1.22.3.4");
}

// An IP address editor at (10, 100) on a shown screen.
class UiIpOnScreenTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        screen.resize(1280, 800);
        ip = new EditIP("IP", &screen);
        ip->setGeometry(10, 100, 700, 80);
        // Shown last, because a child added to a visible parent stays hidden until it is shown
        // itself. The window must be active for the focus checks.
        ShowActive(&screen);
    }
    QWidget screen;
    EditIP* ip = nullptr;
};

TEST_F(UiIpOnScreenTest, DotMovesOnToTheNextOctetStartingAtZero)
{
    ip->octetEdits[1]->setFocus();
    ip->octetEdits[1]->setText("168");
    QTest::keyClick(ip->octetEdits[1], '.');
    EXPECT_EQ(ip->octetEdits[2]->text(), "0");
    EXPECT_TRUE(ip->octetEdits[2]->hasFocus());
    // The first digit replaces the starting zero, so the octet reads "7" and not "07".
    QTest::keyClick(ip->octetEdits[2], '7');
    EXPECT_EQ(ip->octetEdits[2]->text(), "7");
    EXPECT_EQ(ip->text(), "0.168.7.0");
}

TEST_F(UiIpOnScreenTest, OctetKeypadOpensInTheEditorsParent)
{
    Tap(ip->octetEdits[0]);
    EXPECT_EQ(gNumberInput->parentWidget(), &screen);
    TapDigits("300");
    // The octet is limited to 255, as with setText, so the keys 3, 0, 0 do not leave 300.
    EXPECT_EQ(ip->octetEdits[0]->text(), "255");
}

TEST_F(UiEditorsTest, DateAndTimeStandBesideTheCaptionOnlyOnTheLargeScreen)
{
    {
        // Lives in its own block, so it is gone before UseScreen changes the layout for widgets
        // built afterwards.
        EditDateTime large("Time", nullptr);
        large.show();
        EXPECT_EQ(large.dateEdit->y(), large.timeEdit->y());
        EXPECT_GT(large.dateEdit->x(), large.label->x());
        EXPECT_EQ(large.dateEdit->size(), QSize(330, 60));
        // Centres may differ by up to 2 pixels, which leaves room for rounding when heights
        // differ.
        EXPECT_LT(qAbs(large.label->geometry().center().y() - large.dateEdit->geometry().center().y()), 3);
    }
    UseScreen(QSize(1024, 768));
    EditDateTime small("Time", nullptr);
    small.show();
    EXPECT_GT(small.dateEdit->y(), small.label->geometry().bottom());
    EXPECT_EQ(small.dateEdit->y(), small.timeEdit->y());
    EXPECT_EQ(small.dateEdit->size(), QSize(200, 40));
}

// Answers each program with its own exit code.
class ClockCommands : public RecordingCommandRunner {
public:
    int Execute(const QString& program, const QStringList& arguments) override
    {
        RecordingCommandRunner::Execute(program, arguments);
        // A program without an entry succeeds with 0, so a test names just the one that is to
        // fail.
        return exitCodes.value(program, 0);
    }
    QMap<QString, int> exitCodes;
};

class UiApplySystemTimeTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        editor.reset(new EditDateTime("Time", nullptr));
        // One-digit month, day, minute and second make the expected text prove the zero padding:
        // 2024-03-07 14:05:09.
        editor->dateEdit->setDate(QDate(2024, 3, 7));
        editor->timeEdit->setTime(QTime(14, 5, 9));
    }
    // Declared before the editor, so it is constructed first and destroyed last. The editor is not
    // handed it, yet its commands are recorded here.
    ClockCommands runner;
    std::unique_ptr<EditDateTime> editor;
};

TEST_F(UiApplySystemTimeTest, SetsTheSystemClockThenTheHardwareClock)
{
    EXPECT_TRUE(editor->ApplySystemTime());
    // The order matters: hwclock --systohc copies the system time to the hardware clock, so date
    // must have set it before.
    EXPECT_EQ(runner.commands, QStringList({"date -s 2024-03-07 14:05:09", "hwclock --systohc"}));
}

TEST_F(UiApplySystemTimeTest, ReportsFailureAndLeavesTheHardwareClockWhenDateFailsOrTimesOut)
{
    for (int code : {1, CommandRunner::kTimedOut, -1}) {
        SCOPED_TRACE(code);
        // One runner serves all rounds; without clearing, the second round would also find the
        // first round's commands.
        runner.commands.clear();
        runner.exitCodes["date"] = code;
        EXPECT_FALSE(editor->ApplySystemTime());
        // No hwclock entry may follow, since it would store a system time that was not set.
        EXPECT_EQ(runner.commands, QStringList({"date -s 2024-03-07 14:05:09"}));
    }
}

TEST_F(UiApplySystemTimeTest, ReportsFailureWhenTheHardwareClockIsNotSet)
{
    // An ordinary failing exit status as well as the runner's own codes.
    for (int code : {1, 2, CommandRunner::kTimedOut, CommandRunner::kNotStarted}) {
        SCOPED_TRACE(code);
        runner.commands.clear();
        // date has no entry and gives 0, so each round gets as far as hwclock.
        runner.exitCodes["hwclock"] = code;
        EXPECT_FALSE(editor->ApplySystemTime());
        EXPECT_EQ(runner.commands, QStringList({"date -s 2024-03-07 14:05:09", "hwclock --systohc"}));
    }
}

// The time limit the clock commands rely on, with harmless programs.
TEST(UiCommandRunnerLimitTest, ProgramPastItsTimeLimitIsEndedAndReportedAsTimedOut)
{
    // No fixture here, hence no ClockCommands object: these programs really run.
    CommandRunner& real = CommandRunner::Instance();
    EXPECT_EQ(real.ExecuteWithin("sleep", {"30"}, 200), CommandRunner::kTimedOut);
    EXPECT_EQ(real.ExecuteWithin("true", {}, 10000), 0);
    EXPECT_EQ(real.ExecuteWithin("false", {}, 10000), 1);
    // A program that cannot start has its own code, distinct from an exit status such as the 1 of
    // "false".
    EXPECT_EQ(real.ExecuteWithin("/nonexistent/program", {}, 10000), CommandRunner::kNotStarted);
}

}  // namespace
