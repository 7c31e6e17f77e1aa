// The access-level dialog: who gets which level, and how it is driven.
#include "uitest.h"

#include "accesssettings.h"
#include "colorbutton.h"
#include "edit.h"
#include "langtext.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "passwordbox.h"
#include "passwordhash.h"
#include "qtprinters.h"

#include <QTest>
#include <QTimer>

#include <cstring>
#include <string>

namespace {

// Drives the access-level dialog through its buttons, its field and the shared keypad, and checks
// the level that ends up in mainWindow.accessLevel. The fixture stores an operator password in
// params, builds the dialog and fixes its clock at this moment, so that entries containing the
// date and hour have one known answer. Submit feeds an entry straight into the field, while the
// keypad tests type it and so cover the way the two widgets work together. The last tests build
// dialogs of their own, because screen size and language have to be set before construction.
const QDateTime kNow(QDate(2024, 3, 7), QTime(14, 25, 0));

// Gives a rectangle as "x,y wxh" for failure messages, for example "10,20 300x50".
std::string Text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class UiPasswordBoxTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The keyboards start without a parent; a tap on the field moves the keypad into the
        // dialog.
        gNumberInput = new NumberInput(nullptr);
        gNumCharInput = new NumCharInput(nullptr);
        SetOperatorPassword("1234");
        box = new PasswordBox(nullptr);
        gPasswordBox = box;
        box->SetClockForTest([] { return kNow; });
    }
    void TearDown() override
    {
        // Cleared before the delete, so that the global never points to a dead dialog. The base
        // class is torn down last, in reverse of SetUp.
        gPasswordBox = nullptr;
        delete box;
        UiTest::TearDown();
    }
    void SetOperatorPassword(const char* password)
    {
        // An empty password is stored as an empty field, not as the hash of an empty string.
        const QByteArray hash = *password ? PasswordHash::Make(password) : QByteArray();
        // Clears the whole array first, otherwise a shorter hash would leave the end of the
        // earlier one behind. The hash must fit into params.password, because its full length is
        // copied.
        std::memset(params.password, 0, sizeof params.password);
        std::memcpy(params.password, hash.constData(), size_t(hash.size()));
    }
    // Shows the dialog and submits the entry with its Confirm button.
    bool Submit(const QString& entry)
    {
        // The dialog is used again and again, and an Accepted left from an earlier entry would
        // count as success.
        box->setResult(0);
        box->show();
        box->passwordEdit->setText(entry);
        Tap(box->confirmButton);
        // Success needs both: a refused entry leaves the dialog open.
        return box->result() == QDialog::Accepted && !box->isVisible();
    }

    PasswordBox* box = nullptr;
};

struct EntryCase {
    const char* what;
    QString entry;
    int pswUsed;
    int levelBefore;
    // Level expected afterwards; anything but 0 also means that the entry was accepted.
    int level;
};

TEST_F(UiPasswordBoxTest, EntryGivesTheLevelItStandsFor)
{
    // The fixed clock reads 7 March, 14:25, so the suffix is 030714. An hour back gives 030713 and
    // a day on 030814, and both are refused. With passwords on the suffix is required, with
    // passwords off it makes the entry wrong. The operator password works in either mode.
    const EntryCase cases[] = {
        {"bare service code, passwords off", "7158", 0, 0, 2},
        {"bare service code, passwords on", "7158", 1, 0, 0},
        {"service code + MMddhh, passwords on", "7158" "030714", 1, 0, 2},
        {"service code + previous hour", "7158" "030713", 1, 0, 0},
        {"service code + next day", "7158" "030814", 1, 0, 0},
        {"service code + MMddhh, passwords off", "7158" "030714", 0, 0, 0},
        {"operator password, passwords on", "1234", 1, 0, 1},
        {"operator password, passwords off", "1234", 0, 0, 1},
        {"wrong entry logs the operator out", "9999", 1, 1, 0},
        {"wrong entry drops the service level", "", 0, 2, 0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        params.isPswUsed = c.pswUsed;
        mainWindow.accessLevel = c.levelBefore;
        EXPECT_EQ(Submit(c.entry), c.level != 0);
        EXPECT_EQ(mainWindow.accessLevel, c.level);
        // A refused entry leaves the dialog on the screen, so it is closed before the next row.
        box->hide();
    }
}

TEST_F(UiPasswordBoxTest, ServiceCodeComesFromItsSetting)
{
    AccessSettings::SetServiceCode("2468");
    EXPECT_TRUE(Submit("2468"));
    EXPECT_EQ(mainWindow.accessLevel, 2);
    // Taken back to 0, so that the refusal below is not judged against the level just gained.
    mainWindow.accessLevel = 0;
    EXPECT_FALSE(Submit("7158"));
    EXPECT_EQ(mainWindow.accessLevel, 0);
}

TEST_F(UiPasswordBoxTest, EmptyOperatorPasswordLetsAnEmptyEntryIn)
{
    // The same empty entry is refused in the table above, where an operator password is set.
    SetOperatorPassword("");
    EXPECT_TRUE(Submit(""));
    EXPECT_EQ(mainWindow.accessLevel, 1);
}

TEST_F(UiPasswordBoxTest, CancelKeepsTheLevel)
{
    mainWindow.accessLevel = 1;
    // exec() blocks in its own event loop, so the tap is queued beforehand and runs once that loop
    // turns.
    QTimer::singleShot(0, box, [this] { Tap(box->cancelButton); });
    EXPECT_EQ(box->exec(), QDialog::Rejected);
    EXPECT_EQ(mainWindow.accessLevel, 1);
}

TEST_F(UiPasswordBoxTest, WrongEntryThenCancelLeavesLevelZero)
{
    mainWindow.accessLevel = 1;
    QTimer::singleShot(0, box, [this] {
        box->passwordEdit->setText("0000");
        Tap(box->confirmButton);
        EXPECT_TRUE(box->isVisible());
        Tap(box->cancelButton);
    });
    EXPECT_EQ(box->exec(), QDialog::Rejected);
    // The level fell to 0 with the wrong entry, and Cancel does not bring the earlier level back.
    EXPECT_EQ(mainWindow.accessLevel, 0);
}

TEST_F(UiPasswordBoxTest, KeypadConfirmSubmitsTheTypedEntry)
{
    ShowActive(box);
    Tap(box->passwordEdit);
    ASSERT_EQ(gNumberInput->parentWidget(), box);
    ASSERT_TRUE(gNumberInput->isVisible());
    TapDigits("1234");
    EXPECT_EQ(box->passwordEdit->text(), "1234");
    // The keypad's Confirm both ends the typing and submits the dialog; the dialog's own button is
    // not touched.
    Tap(gNumberInput->confirmButton);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), QDialog::Accepted);
    EXPECT_EQ(mainWindow.accessLevel, 1);
}

TEST_F(UiPasswordBoxTest, TapOnTheBackgroundChecksWhatWasTyped)
{
    ShowActive(box);
    Tap(box->passwordEdit);
    TapDigits("1234");
    // The point must lie on bare background; a control there would take the tap instead.
    Tap(box, QPoint(10, 10));
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(mainWindow.accessLevel, 1);
}

TEST_F(UiPasswordBoxTest, WrongEntryShowsItsHintUntilTheFieldIsUsedAgain)
{
    ShowActive(box);
    EXPECT_EQ(box->passwordEdit->placeholderText(), "Password:");
    box->passwordEdit->setText("55");
    Tap(box->confirmButton);
    EXPECT_TRUE(box->isVisible());
    // Emptying the field after a failure keeps the hint, while the setText("") further down brings
    // back the normal prompt, because text was entered in between.
    EXPECT_EQ(box->passwordEdit->text(), "");
    EXPECT_EQ(box->passwordEdit->placeholderText(), "The password is wrong");
    box->passwordEdit->setText("1");
    EXPECT_EQ(box->passwordEdit->placeholderText(), "");
    box->passwordEdit->setText("");
    EXPECT_EQ(box->passwordEdit->placeholderText(), "Password:");
}

TEST_F(UiPasswordBoxTest, HidingTheDialogClosesTheKeypadAndClearsTheCurrentEdit)
{
    ShowActive(box);
    Tap(box->passwordEdit);
    ASSERT_TRUE(gNumberInput->isVisible());
    // Closes the dialog from code, with no tap on the keypad, which must go all the same.
    box->reject();
    EXPECT_FALSE(gNumberInput->isVisible());
    EXPECT_EQ(mainWindow.currentEdit, nullptr);
}

// On every screen size and in every language the dialog lies on the screen
// with its controls inside it, and the keypad opened from the field covers
// neither the field nor the dialog's Confirm and Cancel.
TEST_F(UiPasswordBoxTest, KeypadOpensBetweenTheFieldAndTheButtonsOnEveryScreen)
{
    for (const QSize screen : {QSize(1920, 1080), QSize(1280, 800), QSize(1024, 768)}) {
        for (int language : {1, 3}) {
            SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height() << " language " << language);
            UseScreen(screen);
            // Set before the dialog is built, since its layout depends on the language.
            gLanguage = language;
            // The keypad is rebuilt for this screen's size. From the second round on the pointer
            // may be null, as the previous dialog took its child keypad along; delete accepts
            // that.
            delete gNumberInput;
            gNumberInput = new NumberInput(nullptr);
            PasswordBox dialog(nullptr);
            gPasswordBox = &dialog;
            ShowActive(&dialog);
            EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(dialog.geometry()));
            // These rectangles are in the dialog's coordinates. The keypad's geometry is
            // comparable only as long as the dialog is its parent, hence the ASSERT on
            // parentWidget below.
            const QRect confirm = dialog.confirmButton->geometry();
            const QRect cancel = dialog.cancelButton->geometry();
            const QRect field = dialog.passwordEdit->geometry();
            for (const QRect& control : {confirm, cancel, field})
                EXPECT_TRUE(dialog.rect().contains(control)) << Text(control);
            EXPECT_FALSE(confirm.intersects(cancel));
            EXPECT_FALSE(field.intersects(confirm) || field.intersects(cancel));

            Tap(dialog.passwordEdit);
            ASSERT_TRUE(gNumberInput->isVisible());
            ASSERT_EQ(gNumberInput->parentWidget(), &dialog);
            const QRect keypad = gNumberInput->geometry();
            // Inside the white border as well.
            EXPECT_TRUE(dialog.rect().adjusted(5, 5, -5, -5).contains(keypad)) << Text(keypad);
            EXPECT_FALSE(keypad.intersects(confirm)) << Text(keypad) << " covers Confirm " << Text(confirm);
            EXPECT_FALSE(keypad.intersects(cancel)) << Text(keypad) << " covers Cancel " << Text(cancel);
            EXPECT_FALSE(keypad.intersects(field)) << Text(keypad) << " covers the field " << Text(field);
            // A finger on Cancel reaches it while the keypad is up.
            EXPECT_EQ(dialog.childAt(cancel.center()), dialog.cancelButton);
            // childAt gives the topmost visible child at the point, so a keypad lying over the
            // button would be returned in its place.
            EXPECT_EQ(dialog.childAt(confirm.center()), dialog.confirmButton);
            Tap(dialog.cancelButton);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            // Must happen before the local dialog goes out of scope, or the global would be left
            // pointing to it.
            gPasswordBox = box;
        }
    }
}

TEST_F(UiPasswordBoxTest, JapaneseFieldIsWiderAndStillInsideTheDialog)
{
    // Taken from the fixture's dialog, which was built before the language changes.
    const int english = box->passwordEdit->width();
    gLanguage = 3;
    PasswordBox japanese(nullptr);
    EXPECT_GT(japanese.passwordEdit->width(), english);
    EXPECT_TRUE(japanese.rect().contains(japanese.passwordEdit->geometry()));
}

}  // namespace
