// The two on-screen keyboards and where an edit opens them.
#include "uitest.h"

#include "colorbutton.h"
#include "edit.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "qtprinters.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {

// Checks where the two shared keyboards open, which widget becomes their parent, and what their
// keys do to the edit that was tapped. A tap on an edit moves the global keypad or character
// keyboard into a host widget and makes that edit the current one, which then receives the keys.
// An open keyboard is a child of its host and is deleted with it, so the tests that loop over
// several hosts detach it before the host goes. UiKeypadTest supplies a screen with two numeric
// edits, and UiCharacterKeyboardTest adds a text edit with the character keyboard open.
class UiKeyboardTest : public UiTest {};

struct PlacementCase {
    const char* what;
    int flags;
    QSize host;
    QRect edit;  // in its parent
    // In the host's coordinates; for an edit placed directly in the host these are the same as
    // those of `edit`.
    QPoint keyboardAt;
};

// The edit sits `depth` containers below the host; each container is
// placed at (10, 20) in the one above it.
Edit* EditInside(QWidget* host, int depth, const QRect& geometry, int flags)
{
    QWidget* parent = host;
    // Offsets add up: at depth 2 an edit at (30, 40) lies at (50, 80) in the host. Depth 0 puts
    // the edit straight into the host.
    for (int level = 0; level < depth; ++level) {
        auto* container = new QWidget(parent);
        container->setGeometry(10, 20, host->width() - 20, host->height() - 40);
        parent = container;
    }
    // Owned by its parent, like the containers, so the caller must not delete it or use it after
    // the host is gone.
    auto* edit = new Edit(flags, parent, 1);
    edit->setGeometry(geometry);
    return edit;
}

TEST_F(UiKeyboardTest, KeyboardOpensBesideTheTappedEditInsideItsHost)
{
    // Large layout: keypad 427 x 230, character keyboard 785 x 295, screen
    // 800 high, so a keyboard reaching y 751 goes above the edit.
    const PlacementCase cases[] = {
        {"below", 5, {1280, 800}, {100, 100, 150, 50}, {100, 155}},
        {"above: would reach the screen bottom", 5, {1280, 800}, {100, 600, 150, 50}, {100, 380}},
        {"right edge meets the host's", 5, {1280, 800}, {1000, 100, 150, 50}, {853, 155}},
        {"lifted to end at the host's bottom", 5, {800, 300}, {10, 100, 150, 50}, {10, 70}},
        {"character keyboard", 6, {1280, 800}, {100, 100, 150, 50}, {100, 155}},
    };
    // Below means 5 under the edit: 100 + 50 + 5 = 155. For the edit at 600 that would end at 655
    // + 230 = 885, so the keypad goes to 600 + 50 - 40 - 230 = 380. At x 1000 it would pass the
    // right edge and moves to 1280 - 427 = 853. In the host 300 high it is lifted to 300 - 230 =
    // 70.
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        host.resize(c.host);
        Edit* edit = EditInside(&host, 0, c.edit, c.flags);
        ShowActive(&host);
        Tap(edit);
        // Flag 2 selects the character keyboard. One cast is enough to give both branches a common
        // type.
        QWidget* keyboard = (c.flags & 2) ? static_cast<QWidget*>(gNumCharInput) : gNumberInput;
        ASSERT_TRUE(keyboard->isVisible());
        EXPECT_EQ(keyboard->parentWidget(), &host);
        EXPECT_EQ(keyboard->pos(), c.keyboardAt);
        keyboard->setParent(nullptr);  // outlives this host
    }
}

TEST_F(UiKeyboardTest, FlagsEightAndSixteenOpenTheKeyboardOneAndTwoLevelsUp)
{
    struct {
        int flags;
        int depth;
        QPoint at;
    } cases[] = {
        {9, 1, {10 + 30, 20 + 40 + 50 + 5}},
        {17, 2, {10 + 10 + 30, 20 + 20 + 40 + 50 + 5}},
        {25, 1, {10 + 30, 20 + 40 + 50 + 5}},  // 8 wins over 16
    };
    // Each sum is container offsets, edit offset, edit height and the gap of 5. 25 is 1 + 8 + 16
    // at depth 1, where only the one-level rule leads to the host.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        QWidget host;
        host.resize(1280, 800);
        Edit* edit = EditInside(&host, c.depth, QRect(30, 40, 150, 50), c.flags);
        ShowActive(&host);
        Tap(edit);
        EXPECT_EQ(gNumberInput->parentWidget(), &host);
        EXPECT_EQ(gNumberInput->pos(), c.at);
        gNumberInput->setParent(nullptr);
    }
}

// The main window adopts the keyboards at start-up; when an edit of the main
// window itself opens one, it must open inside the window, not as a window
// of its own that takes the focus from the edit at the first key.
TEST_F(UiKeyboardTest, KeyboardThatIsAWindowOfTheHostOpensAsAPlainChild)
{
    QWidget host;
    host.resize(1280, 800);
    Edit* text = EditInside(&host, 0, QRect(100, 100, 150, 50), 6);
    Edit* number = EditInside(&host, 0, QRect(100, 400, 150, 50), 5);
    ShowActive(&host);
    // Makes both keyboards windows that still belong to the host, the state in which the taps
    // below must find them.
    for (QWidget* keyboard : {static_cast<QWidget*>(gNumCharInput), static_cast<QWidget*>(gNumberInput)})
        keyboard->setParent(&host, keyboard->windowFlags() | Qt::Window);
    for (Edit* edit : {text, number}) {
        Tap(edit);
        QWidget* keyboard = edit == text ? static_cast<QWidget*>(gNumCharInput) : gNumberInput;
        ASSERT_TRUE(keyboard->isVisible());
        EXPECT_FALSE(keyboard->isWindow());
        EXPECT_EQ(keyboard->parentWidget(), &host);
        // 455 for the numeric edit: the keypad ends at 685 there, high enough to stay below the
        // edit.
        EXPECT_EQ(keyboard->pos(), QPoint(100, edit->y() + 50 + 5));
        keyboard->setParent(nullptr);
    }
}

TEST_F(UiKeyboardTest, SmallKeypadNearTheScreenBottomEndsFortyPixelsAboveTheEditBottom)
{
    UseScreen(QSize(1024, 768));
    QWidget host;
    host.resize(1024, 768);
    Edit* edit = EditInside(&host, 0, QRect(100, 560, 100, 30), 5);
    ShowActive(&host);
    Tap(edit);
    EXPECT_EQ(gNumberInput->size(), QSize(345, 155));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The keypad ends at 550
    // and so starts at 395, whereas below the edit it would have run from 595 to 750.
    EXPECT_EQ(gNumberInput->geometry().bottom() + 1, 560 + 30 - 40);
}

// A plain numeric edit on a screen, tapped so the keypad is open for it.
class UiKeypadTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        screen.resize(1280, 800);
        edit = EditInside(&screen, 0, QRect(20, 20, 200, 50), 5);
        // Something for the first tap to clear, so that an empty text proves the tap emptied it.
        edit->setText("99");
        // Low enough on the screen that the keypad has to open above it.
        other = EditInside(&screen, 0, QRect(20, 600, 200, 50), 5);
        ShowActive(&screen);
    }

    QWidget screen;
    Edit* edit = nullptr;
    Edit* other = nullptr;
};

TEST_F(UiKeypadTest, TapEmptiesTheEditAndDigitsReplaceThenExtendIt)
{
    Tap(edit);
    EXPECT_EQ(edit->text(), "");
    // currentEdit decides where the keys write.
    EXPECT_EQ(mainWindow.currentEdit, edit);
    TapDigits("42");
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(edit->cursorPosition(), 2);
}

TEST_F(UiKeypadTest, BackspaceShortensTheTextAndArmsReplaceWhenEmpty)
{
    Tap(edit);
    TapDigits("42");
    Tap(gNumberInput->bsButton);
    EXPECT_EQ(edit->text(), "4");
    // Backspace leaves the cursor at 0 here, whereas a digit leaves it behind the text.
    EXPECT_EQ(edit->cursorPosition(), 0);
    EXPECT_FALSE(gNumberInput->replaceNext);
    Tap(gNumberInput->bsButton);
    EXPECT_EQ(edit->text(), "");
    // With the flag set the next digit replaces the text instead of extending it; it is set only
    // once the last character is gone.
    EXPECT_TRUE(gNumberInput->replaceNext);
    Tap(gNumberInput->bsButton);  // empty stays empty
    EXPECT_EQ(edit->text(), "");
    TapDigits("7");
    EXPECT_EQ(edit->text(), "7");
}

TEST_F(UiKeypadTest, KeyOneHasIdZeroAndKeyZeroIdNine)
{
    Tap(edit);
    EXPECT_EQ(gNumberInput->buttonGroup->button(0)->text(), "1");
    // Apart from the 0 key the id is the digit less one. The leading zero of "01" stays because
    // this edit has no range.
    Tap(gNumberInput->buttonGroup->button(9));
    Tap(gNumberInput->buttonGroup->button(0));
    EXPECT_EQ(edit->text(), "01");
}

TEST_F(UiKeypadTest, ConfirmHidesTheKeypadAndTakesTheFocusFromTheEdit)
{
    Tap(edit);
    TapDigits("5");
    Tap(gNumberInput->confirmButton);
    EXPECT_FALSE(gNumberInput->isVisible());
    EXPECT_FALSE(edit->hasFocus());
    // With no current edit left, later keys have no target.
    EXPECT_EQ(mainWindow.currentEdit, nullptr);
    EXPECT_EQ(edit->text(), "5");
}

TEST_F(UiKeypadTest, KeysWithoutACurrentEditChangeNothing)
{
    Tap(edit);
    // Cleared by hand while the keypad stays open; the text is then still empty from the tap.
    mainWindow.currentEdit = nullptr;
    TapDigits("3");
    Tap(gNumberInput->bsButton);
    EXPECT_EQ(edit->text(), "");
}

TEST_F(UiKeypadTest, TappingAnotherEditMovesTheKeypadToIt)
{
    Tap(edit);
    TapDigits("1");
    other->setText("55");
    Tap(other);
    EXPECT_EQ(edit->text(), "1");
    EXPECT_EQ(other->text(), "");
    // Gives "8" and not "18": nothing typed into the first edit is carried over.
    TapDigits("8");
    EXPECT_EQ(other->text(), "8");
    EXPECT_EQ(gNumberInput->pos(), QPoint(20, 600 + 50 - 40 - 230));
}

TEST_F(UiKeypadTest, ReturnOpensAClosedKeyboardAndClosesAnOpenOne)
{
    // Focus alone must not open the keypad, which the ASSERT below makes sure of before Return is
    // pressed.
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    ASSERT_FALSE(gNumberInput->isVisible());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(gNumberInput->isVisible());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(gNumberInput->isVisible());
}

TEST_F(UiKeypadTest, PasswordEditIsEmptiedOnEveryTap)
{
    // Puts the focus elsewhere, so that the tap on the password edit also moves the focus into it.
    other->setFocus();
    edit->setEchoMode(QLineEdit::Password);
    edit->setText("secret");
    Tap(edit);
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->placeholderText(), "Password:");
    EXPECT_EQ(mainWindow.currentEdit, edit);
    EXPECT_TRUE(gNumberInput->isVisible());
    TapDigits("12");
    EXPECT_EQ(edit->text(), "12");
    Tap(other);
    // Coming back discards the "12" typed before, so a password is entered from the start each
    // time.
    Tap(edit);
    EXPECT_EQ(edit->text(), "");
}

TEST_F(UiKeyboardTest, KeypadDeletedWithItsHostIsRebuiltByTheNextEdit)
{
    {
        QWidget dialog;
        dialog.resize(800, 600);
        Edit* edit = EditInside(&dialog, 0, QRect(20, 20, 200, 50), 5);
        ShowActive(&dialog);
        Tap(edit);
        // If the keypad were not a child of the dialog, the end of this scope would not delete it
        // and the rest would prove nothing.
        ASSERT_EQ(gNumberInput->parentWidget(), &dialog);
    }
    // The global must read null and not point to the deleted keypad.
    EXPECT_EQ(gNumberInput, nullptr);

    QWidget screen;
    screen.resize(800, 600);
    Edit* edit = EditInside(&screen, 0, QRect(20, 20, 200, 50), 5);
    ShowActive(&screen);
    // Making the new edit is enough to bring the keypad back; no tap has happened yet.
    ASSERT_NE(gNumberInput, nullptr);
    Tap(edit);
    EXPECT_TRUE(gNumberInput->isVisible());
    TapDigits("31");
    EXPECT_EQ(edit->text(), "31");
}

// The character keyboard opened for a text edit.
class UiCharacterKeyboardTest : public UiKeypadTest {
protected:
    void SetUp() override
    {
        UiKeypadTest::SetUp();
        textEdit = EditInside(&screen, 0, QRect(300, 20, 200, 50), 6);
        textEdit->setText("cam");
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        textEdit->show();
        Tap(textEdit);
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the
        // keyboard without a check of their own.
        ASSERT_TRUE(gNumCharInput->isVisible());
    }
    QString Key(int id) const { return gNumCharInput->buttonGroup->button(id)->text(); }

    Edit* textEdit = nullptr;
};

TEST_F(UiCharacterKeyboardTest, KeysAppendTheirCharacterToTheText)
{
    Tap(gNumCharInput->buttonGroup->button(11));  // q
    Tap(gNumCharInput->buttonGroup->button(10));  // _
    Tap(gNumCharInput->buttonGroup->button(0));   // 1
    // "cam" is still there: unlike a numeric edit, a text edit is not emptied by the tap.
    EXPECT_EQ(textEdit->text(), "camq_1");
    Tap(gNumCharInput->bsButton);
    EXPECT_EQ(textEdit->text(), "camq_");
}

TEST_F(UiCharacterKeyboardTest, SymbolAndCapsKeysSwitchTheLowerRows)
{
    struct Step {
        // Null for the first step, which checks the state right after opening.
        QAbstractButton* press;
        const char* rowTwoFirst;
        const char* rowFourLast;
        const char* symbolCaption;
        const char* capsCaption;
    };
    // The symbol key names the set it switches to, the caps key the case in force. Caps pressed
    // while symbols show goes to capitals, and the symbol key comes back to lower case.
    const Step steps[] = {
        {nullptr, "q", "m", "symbol", "Lower"},
        {gNumCharInput->capsButton, "Q", "M", "symbol", "Capital"},
        {gNumCharInput->symbolButton, "-", "\"", "character", "Lower"},
        {gNumCharInput->symbolButton, "q", "m", "symbol", "Lower"},  // back to lower case, not upper
        {gNumCharInput->symbolButton, "-", "\"", "character", "Lower"},
        {gNumCharInput->capsButton, "Q", "M", "symbol", "Capital"},
        {gNumCharInput->capsButton, "q", "m", "symbol", "Lower"},
    };
    int n = 0;
    // The steps build on each other, so their order matters.
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        if (step.press)
            Tap(step.press);
        // Ids 11 to 36 are the 26 letter places, from q to m.
        EXPECT_EQ(Key(11), step.rowTwoFirst);
        EXPECT_EQ(Key(36), step.rowFourLast);
        EXPECT_EQ(gNumCharInput->symbolButton->text(), step.symbolCaption);
        EXPECT_EQ(gNumCharInput->capsButton->text(), step.capsCaption);
        EXPECT_EQ(Key(0), "1");  // the first row never changes
    }
}

TEST_F(UiCharacterKeyboardTest, ShownAgainItStartsWithLowerCaseLetters)
{
    Tap(gNumCharInput->symbolButton);
    Tap(gNumCharInput->confirmButton);
    EXPECT_FALSE(gNumCharInput->isVisible());
    EXPECT_TRUE(textEdit->hasFocus());  // Confirm leaves the focus alone
    // The focus is still in the text edit after Confirm, so it has to leave before a tap can enter
    // that edit anew.
    Tap(edit);
    Tap(textEdit);
    EXPECT_EQ(Key(11), "q");
    EXPECT_EQ(gNumCharInput->symbolButton->text(), "symbol");
}

}  // namespace
