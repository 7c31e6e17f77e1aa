// The camera renumbering screen in the real main window: the numbers
// chosen per camera view, the serials stored in those slots of "SN.db", the
// refusal of a number given twice and the shutdown it ends with.
#include "mainwindowfixture.h"

#include "cameraglobals.h"
#include "camerasimulation.h"
#include "cammerwidget.h"
#include "colorbutton.h"
#include "combobox.h"
#include "editbox.h"
#include "globals.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "recordremarks.h"
#include "systemparam.h"
#include "tablerows.h"
#include "uilayout.h"
#include "widgetchangecamera.h"
#include "wizardparawidget.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QRegularExpression>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Records the machine commands (not the copies of the input-device table
// the camera supervision takes) and whether "RECORD.db" was still open when
// each ran.
class DatabaseWatchingRunner : public RecordingCommandRunner {
public:
    int Execute(const QString& program, const QStringList& arguments) override
    {
        if (program == "cp" && arguments.value(0) == "-f" && arguments.value(1).endsWith("/devices"))
            return 0;
        recordDbOpen << QSqlDatabase::database(QStringLiteral("dbRecord"), false).isOpen();
        return RecordingCommandRunner::Execute(program, arguments);
    }
    QList<bool> recordDbOpen;
};

class RenumberTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        MainWindowTest::TearDown();
        MoJuWizard::SetScreenSizeForTest(QSize());
    }

    // Builds the window with one simulated camera per serial; the slots
    // of "SN.db" hold `stored` first.
    void BuildWith(const QStringList& serials, const QStringList& stored = {})
    {
        if (!stored.isEmpty())
            WriteRows(stored);
        for (const QString& serial : serials)
            AddCamera(true, serial.toStdString());
        Build();
        window->show();
        window->runTimer->stop();
        screen = window->widgetChangeCamera;
        ASSERT_TRUE(screen);
        ASSERT_EQ(gCameraCount, serials.size());
        for (int i = 0; i < gCameraCount; ++i)
            ASSERT_EQ(QString(window->View(i)->serial), serials[i]);
        // Only what the screen sets off from here on.
        watching.commands.clear();
        watching.recordDbOpen.clear();
        answerer.texts.clear();
    }

    void WriteRows(const QStringList& rows)
    {
        for (int slot = 0; slot < 8; ++slot)
            ASSERT_TRUE(ExecOnFile(work.filePath("SN.db"), "update sysparam set value = ? where name = ?",
                                   {slot < rows.size() ? rows[slot] : QString("0"), QString("serialNB%1").arg(slot)}));
    }

    // serialNB0 .. serialNB7 as stored in the file.
    QStringList Rows() const
    {
        QStringList rows;
        for (int slot = 0; slot < 8; ++slot) {
            const QSqlRecord row = NamedRow(work.filePath("SN.db"), "sysparam", QString("serialNB%1").arg(slot));
            rows << (row.isEmpty() ? QString("<missing>") : row.value("value").toString());
        }
        return rows;
    }

    // Chooses the numbers as a finger would: through the combos' index.
    void Choose(const std::vector<int>& numbers)
    {
        for (size_t i = 0; i < numbers.size(); ++i)
            screen->numberCombos[i]->setCurrentIndex(numbers[i]);
    }

    QStringList SerialRecords() const
    {
        return RecordRemarks(work.filePath("RECORD.db")).filter(QRegularExpression("^Save SN "));
    }

    DatabaseWatchingRunner watching;
    WidgetChangeCamera* screen = nullptr;
};

TEST_F(RenumberTest, EachViewHasALineWithTheNumbersOfAllViewsStartingAtItsOwn)
{
    gLanguage = 1;
    BuildWith({"SERIAL-AAA-01", "SERIAL-BBB-02", "SERIAL-CCC-03"});
    EXPECT_EQ(screen->parentWidget(), window.get());
    EXPECT_FALSE(screen->isVisible());
    EXPECT_TRUE(window->rect().contains(screen->geometry()));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ComboBox* combo = screen->numberCombos[i];
        if (i >= 3) {
            EXPECT_EQ(combo, nullptr);
            continue;
        }
        ASSERT_TRUE(combo);
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(2), "NO.3");
        EXPECT_EQ(combo->itemData(2).toInt(), 2);
        EXPECT_EQ(combo->currentIndex(), i);
        EXPECT_EQ(gCameraOrder[i], i);
    }
    // Confirm and Return below the eighth line, whatever the number of views.
    EXPECT_GT(screen->okButton->y(),
              screen->numberCombos[2]->geometry().bottom() + 5 * screen->numberCombos[2]->height());
}

struct RenumberCase {
    const char* name;
    QStringList serials;
    std::vector<int> numbers;
    std::vector<int> answers;  // to the two shutdown questions
    QStringList rows;
    QStringList command;  // empty: nothing runs
};

class RenumberConfirmTest : public RenumberTest, public ::testing::WithParamInterface<RenumberCase> {};

TEST_P(RenumberConfirmTest, ConfirmStoresEachSerialInItsChosenSlotThenShutsDown)
{
    const RenumberCase& c = GetParam();
    gLanguage = 1;
    BuildWith(c.serials, c.serials);
    // Reached as the operator does: from the settings screen, whose
    // shutdown the Confirm runs.
    auto* settings = static_cast<WizardParaWidget*>(window->wizardParaWidget);
    // Settings with nothing for Confirm to change, so that it asks nothing.
    gSystemParam->showAllParams = 1;
    *gSystemParamEdit = *gSystemParam;
    window->SlotSystemPara();
    ASSERT_TRUE(settings->isVisible());
    settings->reorderButton->click();
    EXPECT_FALSE(settings->isVisible());
    ASSERT_TRUE(screen->isVisible());
    Choose(c.numbers);
    for (int answer : c.answers)
        answerer.answers.push_back(answer);
    bool recordOpenAtRestartQuestion = false;
    answerer.beforeAnswer = [&](QDialog*) {
        if (answerer.texts.last() == LangText(293))
            recordOpenAtRestartQuestion = QSqlDatabase::database("dbRecord", false).isOpen();
    };

    QTest::mouseClick(screen->okButton, Qt::LeftButton);

    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(Rows(), c.rows);
    QStringList records;
    for (int slot = 0; slot < c.serials.size(); ++slot)
        records << QString("Save SN %1: %2").arg(slot + 1).arg(c.rows[slot]);
    EXPECT_EQ(SerialRecords(), records);
    EXPECT_EQ(watching.commands, c.command);
    if (c.command.isEmpty()) {
        EXPECT_EQ(answerer.texts, QStringList{LangText(291)});
        EXPECT_TRUE(QSqlDatabase::database("dbRecord", false).isOpen());
        return;
    }
    EXPECT_EQ(answerer.texts, (QStringList{LangText(291), LangText(293)}));
    // The cycle may still record while the second question is up; the
    // databases close just before the command.
    EXPECT_TRUE(recordOpenAtRestartQuestion);
    EXPECT_EQ(watching.recordDbOpen, QList<bool>{false});
    EXPECT_TRUE(RecordRemarks(work.filePath("RECORD.db")).contains(LangText(292)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenumberConfirmTest,
    ::testing::Values(RenumberCase{"TwoSwappedPowerOff",
                                   {"SERIAL-AAA-01", "SERIAL-BBB-02"},
                                   {1, 0},
                                   {QDialog::Accepted, QDialog::Rejected},
                                   {"SERIAL-BBB-02", "SERIAL-AAA-01", "0", "0", "0", "0", "0", "0"},
                                   {"init 0"}},
                      RenumberCase{"ThreeRotatedRestart",
                                   {"SERIAL-AAA-01", "SERIAL-BBB-02", "SERIAL-CCC-03"},
                                   {2, 0, 1},
                                   {QDialog::Accepted, QDialog::Accepted},
                                   {"SERIAL-BBB-02", "SERIAL-CCC-03", "SERIAL-AAA-01", "0", "0", "0", "0", "0"},
                                   {"reboot"}},
                      RenumberCase{"OneCameraPowerOffDeclined",
                                   {"SERIAL-AAA-01"},
                                   {0},
                                   {QDialog::Rejected},
                                   {"SERIAL-AAA-01", "0", "0", "0", "0", "0", "0", "0"},
                                   {}}),
    [](const ::testing::TestParamInfo<RenumberCase>& info) { return std::string(info.param.name); });

struct DuplicateCase {
    const char* name;
    QStringList serials;
    std::vector<int> numbers;
    int repeated;  // 1-based, as the message names it
};

class RenumberDuplicateTest : public RenumberTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(RenumberDuplicateTest, ANumberGivenTwiceIsNamedAndNothingIsStored)
{
    const DuplicateCase& c = GetParam();
    gLanguage = 1;
    BuildWith(c.serials, c.serials);
    const QStringList before = Rows();
    screen->show();
    Choose(c.numbers);

    QTest::mouseClick(screen->okButton, Qt::LeftButton);

    EXPECT_EQ(answerer.texts, QStringList{QString("%1 repeating, please revise!").arg(c.repeated)});
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(SerialRecords().isEmpty());
    EXPECT_TRUE(watching.commands.isEmpty());
    // Mended, it goes through.
    answerer.texts.clear();
    std::vector<int> distinct(c.serials.size());
    for (size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = int(distinct.size() - 1 - i);
    Choose(distinct);
    QTest::mouseClick(screen->okButton, Qt::LeftButton);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(answerer.texts, QStringList{LangText(291)});
    EXPECT_EQ(Rows()[0], c.serials.last());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenumberDuplicateTest,
    ::testing::Values(
        DuplicateCase{"BothFirst", {"SERIAL-AAA-01", "SERIAL-BBB-02"}, {0, 0}, 1},
        DuplicateCase{"LastTwoThird", {"SERIAL-AAA-01", "SERIAL-BBB-02", "SERIAL-CCC-03"}, {0, 2, 2}, 3},
        DuplicateCase{"AllSecondNamesTheFirstPair", {"SERIAL-AAA-01", "SERIAL-BBB-02", "SERIAL-CCC-03"}, {1, 1, 1}, 2}),
    [](const ::testing::TestParamInfo<DuplicateCase>& info) { return std::string(info.param.name); });

// Return leaves without storing or asking anything, back to the settings
// screen the renumbering was opened from; the choice is kept for the next
// visit.
TEST_F(RenumberTest, ReturnStoresNothingAndGoesBackToTheSettingsScreen)
{
    gLanguage = 1;
    BuildWith({"SERIAL-AAA-01", "SERIAL-BBB-02"}, {"SERIAL-AAA-01", "SERIAL-BBB-02"});
    screen->show();
    Choose({1, 1});
    QTest::mouseClick(screen->returnButton, Qt::LeftButton);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_TRUE(window->wizardParaWidget->isVisible());
    EXPECT_TRUE(answerer.texts.isEmpty());
    EXPECT_EQ(Rows()[1], "SERIAL-BBB-02");
    EXPECT_TRUE(watching.commands.isEmpty());
    EXPECT_EQ(gCameraOrder[0], 1);
    EXPECT_EQ(screen->numberCombos[0]->currentIndex(), 1);
}

// The renumbering ends with the settings screen's own shutdown, which offers
// the settings screen's unconfirmed edits for saving before it asks about
// the restart.
TEST_F(RenumberTest, ConfirmOffersTheSettingsEditsForSavingBeforeTheShutdown)
{
    gLanguage = 1;
    BuildWith({"SERIAL-AAA-01", "SERIAL-BBB-02"}, {"SERIAL-AAA-01", "SERIAL-BBB-02"});
    auto* settings = static_cast<WizardParaWidget*>(window->wizardParaWidget);
    gSystemParam->showAllParams = 1;
    *gSystemParamEdit = *gSystemParam;
    window->SlotSystemPara();
    settings->filterSizeBox->AddOne();  // an edit not yet confirmed
    settings->reorderButton->click();
    ASSERT_TRUE(screen->isVisible());
    Choose({1, 0});
    answerer.answers = {QDialog::Accepted, QDialog::Rejected, QDialog::Rejected};
    QTest::mouseClick(screen->okButton, Qt::LeftButton);
    EXPECT_EQ(answerer.texts, (QStringList{LangText(291), LangText(234), LangText(293)}));
    EXPECT_EQ(watching.commands, QStringList{"init 0"});
}

// Eight cameras on each screen size in every language: the screen lies
// inside the window and every caption ends before its number, whatever
// the fonts make of it.
TEST_F(RenumberTest, EveryCaptionEndsBeforeItsNumberOnEverySizeAndLanguage)
{
    QStringList serials;
    for (int i = 0; i < 8; ++i)
        serials << QString("SERIAL-%1-0000").arg(i);
    for (const QSize& size : {QSize(1920, 1080), QSize(1280, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        MoJuWizard::SetScreenSizeForTest(size);
        window.reset();
        CameraSimulation::Reset();
        for (const QString& name : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(name);
        gNoCameraDemoMode = 0;
        gLanguage = 1;
        BuildWith(serials);
        for (int language = 0; language < kLanguages; ++language) {
            SCOPED_TRACE(language);
            gLanguage = language;
            WidgetChangeCamera renumber(window.get());
            renumber.show();
            renumber.raise();
            EXPECT_TRUE(window->rect().contains(renumber.geometry()));
            const QImage shot = renumber.grab().toImage();
            for (int i = 0; i < 8; ++i) {
                const QRect combo = renumber.numberCombos[i]->geometry();
                int captionPixels = 0;
                int touching = 0;
                for (int y = combo.top(); y <= combo.bottom(); ++y)
                    for (int x = 0; x < combo.left(); ++x) {
                        const QColor c = shot.pixelColor(x, y);
                        if (c.red() > 150 && c.green() > 150 && c.blue() < 100) {
                            ++captionPixels;
                            touching += x >= combo.left() - 3;
                        }
                    }
                EXPECT_GT(captionPixels, 0) << "line " << i;
                EXPECT_EQ(touching, 0) << "line " << i;
            }
            for (QWidget* button :
                 {static_cast<QWidget*>(renumber.okButton), static_cast<QWidget*>(renumber.returnButton)})
                EXPECT_TRUE(renumber.rect().contains(button->geometry()));
            if (qEnvironmentVariableIsSet("MOULD_SCREENSHOT_DIR"))
                window->grab().save(QString("%1/renumber-%2-%3.png")
                                        .arg(qEnvironmentVariable("MOULD_SCREENSHOT_DIR"))
                                        .arg(size.width())
                                        .arg(language));
        }
    }
}

}  // namespace
