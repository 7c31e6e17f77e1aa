// Ranges of the touch edits and value editors, typed on the real keypad.
#include "uitest.h"

#include "colorbutton.h"
#include "edit.h"
#include "editbox.h"
#include "editparam.h"
#include "numberinput.h"
#include "qtprinters.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// Checks how a range acts on text and values, first through direct setter calls and then through
// taps on the on-screen keypad. The tables build a new editor for each row, feed it one input and
// compare what it shows, stores and emits. For the keypad tests BoxOnScreen puts an EditBox on a
// screen, opens the keypad on its value field and records valueChanged from then on. The rule
// running through the cases is that typed text which may still grow into the range is shown as it
// is, while the stored value stays within the range, and ending the entry raises what is too
// small.
class UiEditRangeTest : public UiTest {};

struct SlotRangeCase {
    int min, max;
    const char* text;
    const char* shown;
};

TEST_F(UiEditRangeTest, SlotRangeKeepsTypedTextWithinRange)
{
    const SlotRangeCase cases[] = {
        {0, 255, "300", "255"},  // above the maximum: clamped at once
        {0, 255, "", ""},        // not a number: left alone
        {0, 255, "12.", "12."},
        {0, 255, "x", "x"},
        {0, 255, "007", "7"},    // leading zeros dropped
        {0, 255, "-5", "0"},     // no digit can bring it up: the minimum
        {10, 5, "12", "10"},     // bounds given the wrong way round
        {10, 5, "4", "5"},
        {10, 50, "2", "2"},      // may still become 20..29
        {10, 50, "25", "25"},
        {10, 50, "6", "10"},     // every continuation lies above 50
        {19, 50, "1", "1"},      // 19 is the one continuation that reaches the range
        {19, 50, "19", "19"},
        {30, 9999, "6", "6"},
        {-1, 100, "500", "500"},  // -1: no range
    };
    // The rows 10, 5 act as 5..10: 12 comes down to 10, and 4 goes up to 5 because 40 and beyond
    // lie above 10. With 30..9999 a 6 may stay, since 60 is within reach.
    for (const SlotRangeCase& c : cases) {
        Edit edit(5, nullptr, 1);
        edit.setRange(c.min, c.max);
        edit.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown)) << c.min << ".." << c.max << " \"" << c.text << '"';
    }
}

TEST_F(UiEditRangeTest, SwappedRangeIsStoredInOrder)
{
    Edit edit(5, nullptr, 1);
    edit.setRange(10, 5);
    edit.setText("7");
    // The table rows with swapped bounds would pass just as well if the order were put right at
    // each comparison, so the stored members are read here.
    EXPECT_EQ(edit.rangeMin, 5);
    EXPECT_EQ(edit.rangeMax, 10);
}

TEST_F(UiEditRangeTest, TypedPrefixBelowMinimumIsRaisedWhenTheEditLosesFocus)
{
    QWidget screen;
    screen.resize(800, 600);
    auto* edit = new Edit(5, &screen, 1);
    edit->setRange(30, 9999);
    edit->setGeometry(10, 10, 100, 40);
    // Gives the focus somewhere to go; leaving the first edit is what ends its entry.
    auto* other = new Edit(5, &screen, 1);
    other->setGeometry(10, 300, 100, 40);
    ShowActive(&screen);

    Tap(edit);
    TapDigits("6");
    EXPECT_EQ(edit->text(), "6");
    Tap(other);
    EXPECT_EQ(edit->text(), "30");
}

// `stored` is expected in three places: the value, the text of the field and the argument of the
// signal.
struct CheckRangeCase {
    int min, max;
    bool allowZero;
    int value;
    int stored;
};

TEST_F(UiEditRangeTest, CheckRangeStoresOnlyValuesInRange)
{
    // allowZero excepts exactly 0 from the minimum: with 30..9999 a 0 then stays 0, but -1 still
    // becomes 30.
    const CheckRangeCase cases[] = {
        {30, 9999, false, 10000, 9999}, {30, 9999, false, 29, 30}, {30, 9999, false, 0, 30},
        {30, 9999, true, 0, 0},         {30, 9999, true, -1, 30},  {1, 100, false, 50, 50},
    };
    for (const CheckRangeCase& c : cases) {
        EditBox box(c.min, c.max, nullptr, "Exposure", "ms", 0, 1);
        box.setAllowZero(c.allowZero);
        // Attached after the set-up calls, so that the one signal counted comes from the setValue
        // under test.
        QSignalSpy changed(&box, SIGNAL(valueChanged(int)));
        box.setValue(c.value);
        EXPECT_EQ(box.value(), c.stored) << c.value << " in " << c.min << ".." << c.max;
        EXPECT_EQ(box.editParam->text(), QString::number(c.stored));
        // Must stop the test on failure, because at(0) on an empty spy is not valid.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toInt(), c.stored);
    }
}

TEST_F(UiEditRangeTest, DecimalBoxShowsTenthsAndStepsInTenths)
{
    EditBox box(0, 2000, nullptr, "Delay", "s", 2, 10);
    // The value is a whole number of tenths: 1234 shows as 123.4, and the plus-five button makes
    // it 1239, shown as 123.9.
    box.setValue(1234);
    EXPECT_EQ(box.editParam->text(), "123.4");
    EXPECT_EQ(box.minusFiveButton->text(), "- 0.5");
    EXPECT_EQ(box.minusOneButton->text(), "- 0.1");
    EXPECT_EQ(box.plusOneButton->text(), "+ 0.1");
    EXPECT_EQ(box.plusFiveButton->text(), "+ 0.5");
    Tap(box.plusFiveButton);
    EXPECT_EQ(box.value(), 1239);
    EXPECT_EQ(box.editParam->text(), "123.9");
    Tap(box.minusOneButton);
    EXPECT_EQ(box.editParam->text(), "123.8");
}

// A value editor on a screen whose value field has been tapped, so the
// keypad is open for it.
struct BoxOnScreen {
    BoxOnScreen(int min, int max, bool allowZero)
    {
        screen.resize(1200, 700);
        box = new EditBox(min, max, &screen, "Exposure", "ms", 0, 1);
        box->setAllowZero(allowZero);
        // The start value equals the minimum, so a test that has to tell "kept" from "raised to
        // the minimum" sets another value first.
        box->setValue(min);
        box->move(20, 20);
        ShowActive(&screen);
        Tap(box->editParam);
        // Created last, so that signals from setting up the box and from the opening tap are not
        // recorded.
        spy.reset(new QSignalSpy(box, SIGNAL(valueChanged(int))));
    }
    // Keeps the order of emission, so the last element is the value the receivers were left with.
    std::vector<int> Emitted() const
    {
        std::vector<int> values;
        for (const QList<QVariant>& args : *spy)
            values.push_back(args.at(0).toInt());
        return values;
    }

    // Owns the box as its Qt parent. Members are destroyed in reverse order, so the spy goes
    // before the box it watches.
    QWidget screen;
    EditBox* box;
    std::unique_ptr<QSignalSpy> spy;
};

class UiKeypadEntryTest : public UiTest {};

struct TypingCase {
    int min, max;
    bool allowZero;
    const char* digits;
    // One entry for each character of `digits`: the loop runs over this vector and indexes the
    // string with the same counter, so a longer vector would read past its end.
    std::vector<const char*> shownAfterEachDigit;
    int storedAfterConfirm;
};

TEST_F(UiKeypadEntryTest, TypedDigitsGiveTheNumberTypedAndNoValueOutsideTheRangeIsEmitted)
{
    // With 0..255 the keys 3, 0, 0 show 3, then 30, then 255, since 300 is above the maximum. In
    // the last row the second 0 and the 7 replace the leading zero, and Confirm raises 7 to 30.
    const TypingCase cases[] = {
        {30, 9999, false, "600", {"6", "60", "600"}, 600},
        {10, 50, false, "25", {"2", "25"}, 25},
        {0, 255, false, "300", {"3", "30", "255"}, 255},
        {1, 100, false, "0", {"0"}, 1},  // a 0 never reaches an exposure of 1..100
        {30, 9999, false, "6", {"6"}, 30},
        {10, 50, false, "6", {"10"}, 10},
        {19, 50, false, "19", {"1", "19"}, 19},  // the continuation meets the minimum exactly
        {19, 50, false, "2", {"2"}, 19},  // 2 on its way to 20..29, raised at Confirm
        {30, 9999, true, "0", {"0"}, 0},
        {30, 9999, false, "007", {"0", "0", "7"}, 30},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " typing " << c.digits);
        BoxOnScreen on(c.min, c.max, c.allowZero);
        ASSERT_TRUE(gNumberInput->isVisible());
        // The opening tap has emptied the field, although the box still holds its minimum.
        EXPECT_EQ(on.box->editParam->text(), "");
        for (size_t i = 0; i < c.shownAfterEachDigit.size(); ++i) {
            Tap(KeypadKey(c.digits[i]));
            EXPECT_EQ(on.box->editParam->text(), QString::fromLatin1(c.shownAfterEachDigit[i])) << "after digit " << i;
        }
        Tap(gNumberInput->confirmButton);
        EXPECT_FALSE(gNumberInput->isVisible());
        EXPECT_EQ(on.box->value(), c.storedAfterConfirm);
        EXPECT_EQ(on.box->editParam->text(), QString::number(c.storedAfterConfirm));
        const std::vector<int> emitted = on.Emitted();
        // Checks the steps in between too: on the way to 600 the field shows 6, but no signal may
        // carry a 6.
        for (int v : emitted)
            EXPECT_TRUE((v >= c.min && v <= c.max) || (c.allowZero && v == 0)) << "emitted " << v;
        // back() needs an element. A signal is demanded even when the value ends where it began,
        // as with 6 typed into 30..9999.
        ASSERT_FALSE(emitted.empty());
        EXPECT_EQ(emitted.back(), c.storedAfterConfirm);
    }
}

TEST_F(UiKeypadEntryTest, ValueBelowMinimumIsNeitherStoredNorEmittedWhileTyping)
{
    BoxOnScreen on(30, 9999, false);
    // Moves the value off the minimum, otherwise a 6 raised to 30 too early would go unnoticed.
    // The spy is already running, so the count of 0 covers this call as well.
    on.box->setInputValue(500);
    TapDigits("6");
    EXPECT_EQ(on.box->editParam->text(), "6");
    EXPECT_EQ(on.box->value(), 500);
    EXPECT_EQ(on.spy->count(), 0);
}

TEST_F(UiKeypadEntryTest, BackspaceTakesTheLastDigitOffTheTypedValue)
{
    BoxOnScreen on(30, 9999, false);
    TapDigits("600");
    Tap(gNumberInput->bsButton);
    EXPECT_EQ(on.box->editParam->text(), "60");
    EXPECT_EQ(on.box->value(), 60);
    TapDigits("5");
    EXPECT_EQ(on.box->value(), 605);
    // The first tap turns 605 into 60, which is stored; the second leaves 6, which is not.
    Tap(gNumberInput->bsButton);
    Tap(gNumberInput->bsButton);
    EXPECT_EQ(on.box->editParam->text(), "6");
    EXPECT_EQ(on.box->value(), 60);  // 6 is below the minimum: shown, not stored
    Tap(gNumberInput->bsButton);
    EXPECT_EQ(on.box->editParam->text(), "");
    // The armed flag makes the next digit start a new number.
    EXPECT_TRUE(gNumberInput->replaceNext);
    TapDigits("7");
    EXPECT_EQ(on.box->editParam->text(), "7");
}

TEST_F(UiKeypadEntryTest, ConfirmWithNothingTypedShowsTheStoredValueAgain)
{
    BoxOnScreen on(30, 9999, false);
    on.box->setInputValue(450);
    // Setting the value during an open entry does not write it into the field; that happens at
    // Confirm.
    EXPECT_EQ(on.box->editParam->text(), "");
    Tap(gNumberInput->confirmButton);
    EXPECT_EQ(on.box->editParam->text(), "450");
    EXPECT_EQ(on.box->value(), 450);
}

TEST_F(UiKeypadEntryTest, ClosingTheKeypadAnyOtherWayEndsTheEntry)
{
    BoxOnScreen on(30, 9999, false);
    TapDigits("6");
    gNumberInput->hide();  // as the main window does on a press that reaches it
    // The box held 30 from the start, so it is the text going from 6 to 30 that shows the entry
    // was ended.
    EXPECT_EQ(on.box->editParam->text(), "30");
    EXPECT_EQ(on.box->value(), 30);
}

TEST_F(UiKeypadEntryTest, ReturnEndsTheEntry)
{
    BoxOnScreen on(30, 9999, false);
    on.box->setInputValue(500);
    TapDigits("6");
    QTest::keyClick(on.box->editParam, Qt::Key_Return);
    EXPECT_FALSE(gNumberInput->isVisible());
    // The typed 6 counts and is raised to 30; the earlier 500 does not come back.
    EXPECT_EQ(on.box->value(), 30);
}

}  // namespace
