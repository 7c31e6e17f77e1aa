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

namespace {

const QDateTime kNow(QDate(2024, 3, 7), QTime(14, 25, 0));

class UiPasswordBoxTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        gNumberInput = new NumberInput(nullptr);
        gNumCharInput = new NumCharInput(nullptr);
        SetOperatorPassword("1234");
        box = new PasswordBox(nullptr);
        gPasswordBox = box;
        box->SetClockForTest([] { return kNow; });
    }
    void TearDown() override
    {
        gPasswordBox = nullptr;
        delete box;
        UiTest::TearDown();
    }
    void SetOperatorPassword(const char* password)
    {
        const QByteArray hash = *password ? PasswordHash::Make(password) : QByteArray();
        std::memset(params.password, 0, sizeof params.password);
        std::memcpy(params.password, hash.constData(), size_t(hash.size()));
    }
    // Shows the dialog and submits the entry with its Confirm button.
    bool Submit(const QString& entry)
    {
        box->setResult(0);
        box->show();
        box->passwordEdit->setText(entry);
        Tap(box->confirmButton);
        return box->result() == QDialog::Accepted && !box->isVisible();
    }

    PasswordBox* box = nullptr;
};

struct EntryCase {
    const char* what;
    QString entry;
    int pswUsed;
    int levelBefore;
    int level;
};

TEST_F(UiPasswordBoxTest, EntryGivesTheLevelItStandsFor)
{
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
        box->hide();
    }
}

TEST_F(UiPasswordBoxTest, ServiceCodeComesFromItsSetting)
{
    AccessSettings::SetServiceCode("2468");
    EXPECT_TRUE(Submit("2468"));
    EXPECT_EQ(mainWindow.accessLevel, 2);
    mainWindow.accessLevel = 0;
    EXPECT_FALSE(Submit("7158"));
    EXPECT_EQ(mainWindow.accessLevel, 0);
}

TEST_F(UiPasswordBoxTest, EmptyOperatorPasswordLetsAnEmptyEntryIn)
{
    SetOperatorPassword("");
    EXPECT_TRUE(Submit(""));
    EXPECT_EQ(mainWindow.accessLevel, 1);
}

TEST_F(UiPasswordBoxTest, CancelKeepsTheLevel)
{
    mainWindow.accessLevel = 1;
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
    box->reject();
    EXPECT_FALSE(gNumberInput->isVisible());
    EXPECT_EQ(mainWindow.currentEdit, nullptr);
}

TEST_F(UiPasswordBoxTest, JapaneseTitleAndFieldAreWider)
{
    gLanguage = 3;
    PasswordBox japanese(nullptr);
    EXPECT_EQ(japanese.passwordEdit->geometry(), QRect(245, 70, 420, 50));
    gLanguage = 1;
    EXPECT_EQ(box->passwordEdit->geometry(), QRect(245, 70, 350, 50));
}

TEST_F(UiPasswordBoxTest, SmallScreenFrameIs420By240AndHoldsItsChildren)
{
    UseScreen(QSize(1024, 768));
    PasswordBox small(nullptr);
    small.show();
    EXPECT_EQ(small.geometry(), QRect(512 - 210, 384 - 120, 420, 240));
    for (QWidget* child : {static_cast<QWidget*>(small.passwordEdit), static_cast<QWidget*>(small.confirmButton),
                           static_cast<QWidget*>(small.cancelButton)})
        EXPECT_TRUE(small.rect().contains(child->geometry())) << child->metaObject()->className();
    EXPECT_FALSE(small.confirmButton->geometry().intersects(small.cancelButton->geometry()));
}

}  // namespace
