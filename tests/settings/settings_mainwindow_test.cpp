// The settings screen inside the real main window: the service gate, the
// Records page on the window's operation record, and the main screen
// handed back when the screen is left.

#include "settingswindowfixture.h"

#include "cameraglobals.h"
#include "cammerwidget.h"
#include "combobox.h"
#include "editbox.h"
#include "colorbutton.h"
#include "drawroiwidget.h"
#include "indexbutton.h"
#include "iowidget.h"
#include "customionamewidget.h"
#include "langtext.h"
#include "uilayout.h"
#include "mojuwizard.h"
#include "systemparam.h"
#include "tablerows.h"
#include "widgetchangecamera.h"
#include "wizardparawidget.h"

#include <QHeaderView>
#include <QListWidget>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>

#include <functional>
#include <ostream>
#include <string>

namespace {

class SettingsInWindowTest : public SettingsWindowTest {
protected:
    void SetUp() override
    {
        SettingsWindowTest::SetUp();
        StartWindow();
    }
    void Tick()
    {
        window->Run();
        window->runTimer->stop();
    }
    // Taps the row of the day list that reads `day`.
    void TapDay(const QString& day)
    {
        const QList<QListWidgetItem*> items = settings->recordDayList->findItems(day, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << day.toStdString();
        QTest::mouseClick(settings->recordDayList->viewport(), Qt::LeftButton, {},
                          settings->recordDayList->visualItemRect(items[0]).center());
    }
    QStringList Days() const
    {
        QStringList days;
        for (int i = 0; i < settings->recordDayList->count(); ++i)
            days << settings->recordDayList->item(i)->text();
        return days;
    }
    QStringList TableColumn(int column) const
    {
        QStringList texts;
        const QAbstractItemModel* model = settings->recordTable->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }
    // A day file of the record folder with these (time, remark) rows.
    void WriteDay(const QString& day, const QList<QPair<QString, QString>>& rows)
    {
        const QString file = work.filePath("RECORD/" + day + ".db");
        ASSERT_TRUE(ExecOnFile(file, "CREATE TABLE RECORD (recordtime TEXT, recordpassword TEXT, remarks TEXT)"));
        for (const auto& [time, remark] : rows)
            ASSERT_TRUE(ExecOnFile(file, "INSERT INTO RECORD VALUES (?, ?, ?)", {time, "Unlogged", remark}));
    }
};

TEST_F(SettingsInWindowTest, TheServiceGateKeepsThePageWhenRefusedAndAsksOncePerVisit)
{
    window->SlotSystemPara();
    ASSERT_TRUE(settings->isVisible());
    ASSERT_EQ(settings->currentPage, 0);

    // Refused (the password dialog closed without the service code).
    Tap(settings->navButtons[3]);
    EXPECT_EQ(settings->currentPage, 0);
    Tap(settings->navButtons[4]);
    EXPECT_EQ(settings->currentPage, 0);
    EXPECT_EQ(answerer.texts, QStringList({"PasswordBox", "PasswordBox"}));
    EXPECT_TRUE(settings->filterSizeBox->isVisible());

    // The service code.
    answerer.beforeAnswer = [this](QDialog*) { window->accessLevel = 2; };
    answerer.answers = {QDialog::Accepted};
    Tap(settings->navButtons[3]);
    EXPECT_EQ(settings->currentPage, 3);
    EXPECT_TRUE(settings->machineTypeCombo->isVisible());
    answerer.beforeAnswer = nullptr;
    // The page already shown and the other gated page ask nothing more.
    Tap(settings->navButtons[3]);
    Tap(settings->navButtons[4]);
    EXPECT_EQ(settings->currentPage, 4);
    EXPECT_EQ(answerer.texts.size(), 3);

    // Leaving from a gated page: the service level ends, and the next
    // visit opens on the System page without a question.
    Tap(settings->navButtons[5]);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(window->accessLevel, 0);
    window->SlotSystemPara();
    ASSERT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->currentPage, 0);
    EXPECT_TRUE(settings->delayBoxes[0]->isVisible());
    EXPECT_FALSE(settings->machineTypeCombo->isVisible());
    EXPECT_EQ(answerer.texts.size(), 3);
    // Gated again.
    Tap(settings->navButtons[3]);
    EXPECT_EQ(settings->currentPage, 0);
    EXPECT_EQ(answerer.texts.size(), 4);
}

TEST_F(SettingsInWindowTest, TheRecordsPageListsTodayThenTheDayFilesNewestFirst)
{
    WriteDay("2024-04-30", {{"08.00.00", "thirtieth"}});
    WriteDay("2024-05-01", {{"08.00.00", "early"}, {"10.30.00", "late"}, {"09.15.00", "middle"}});
    window->SlotSystemPara();
    window->accessLevel = 2;
    Tap(settings->navButtons[4]);
    ASSERT_EQ(settings->currentPage, 4);
    Tap(settings->recordButton);
    ASSERT_EQ(settings->currentPage, 5);
    EXPECT_TRUE(settings->recordTable->isVisible());
    EXPECT_EQ(Days(), QStringList({"2026-12-18", "2024-05-01", "2024-04-30"}));

    // Today comes from the window's own record, which it keeps writing.
    EXPECT_EQ(TableColumn(2), QStringList({LangText(150).arg(gCameraCount)}));
    window->InsertRecord("written while the page is open");
    TapDay("2026-12-18");
    EXPECT_EQ(TableColumn(2).size(), 2);
    EXPECT_TRUE(TableColumn(2).contains("written while the page is open"));

    // An earlier day, newest record first.
    TapDay("2024-05-01");
    EXPECT_EQ(TableColumn(0), QStringList({"10.30.00", "09.15.00", "08.00.00"}));
    EXPECT_EQ(TableColumn(2), QStringList({"late", "middle", "early"}));
    EXPECT_EQ(settings->recordModel->headerData(2, Qt::Horizontal).toString(), "Operation content");
    EXPECT_FALSE(settings->recordTable->verticalHeader()->isVisible());
    TapDay("2024-04-30");
    EXPECT_EQ(TableColumn(2), QStringList({"thirtieth"}));

    // Opened again from the Advanced page: the list is made anew, on today.
    WriteDay("2024-05-02", {{"07.00.00", "second"}});
    Tap(settings->navButtons[4]);
    Tap(settings->recordButton);
    EXPECT_EQ(Days(), QStringList({"2026-12-18", "2024-05-02", "2024-05-01", "2024-04-30"}));
    EXPECT_EQ(settings->recordDayList->currentRow(), 0);
    EXPECT_EQ(TableColumn(2).size(), 2);
}

TEST_F(SettingsInWindowTest, ADayThatCannotBeReadShowsAnEmptyTableAndIsLeftAsItIs)
{
    WriteDay("2024-05-01", {{"08.00.00", "readable"}});
    work.write("RECORD/2024-04-29.db", "this is not a database");
    QDir().mkpath(work.filePath("RECORD/2024-04-28.db"));
    WriteDay("2024-04-27", {{"08.00.00", "gone"}});
    window->SlotSystemPara();
    window->accessLevel = 2;
    Tap(settings->navButtons[4]);
    Tap(settings->recordButton);
    ASSERT_EQ(Days(), QStringList({"2026-12-18", "2024-05-01", "2024-04-29", "2024-04-28", "2024-04-27"}));

    TapDay("2024-04-29");
    EXPECT_TRUE(TableColumn(2).isEmpty());
    EXPECT_EQ(work.read("RECORD/2024-04-29.db"), "this is not a database");
    TapDay("2024-04-28");
    EXPECT_TRUE(TableColumn(2).isEmpty());
    // Removed after the list was made: not made again as an empty file.
    QFile::remove(work.filePath("RECORD/2024-04-27.db"));
    TapDay("2024-04-27");
    EXPECT_TRUE(TableColumn(2).isEmpty());
    EXPECT_FALSE(QFile::exists(work.filePath("RECORD/2024-04-27.db")));
    // The next day reads as before.
    TapDay("2024-05-01");
    EXPECT_EQ(TableColumn(2), QStringList({"readable"}));
}

TEST_F(SettingsInWindowTest, TheStatusBarNamesGroupsFromTheScreensGroupList)
{
    QDir().mkpath(work.filePath("paraGroup/Mould-3"));
    settings->ParaGroupUpdateList();
    EXPECT_EQ(window->ParameterGroupName(0), "Mould-3");
    EXPECT_EQ(window->ParameterGroupName(1), "default");
    EXPECT_EQ(window->ParameterGroupName(2), "");
    EXPECT_EQ(window->ParameterGroupName(-1), "");
}

// The settings button of the side menu opens the screen, Confirm leaves
// it, and the main screen's commands then work as before it was opened.
TEST_F(SettingsInWindowTest, LeavingTheScreenGivesEverySideMenuCommandBack)
{
    gSystemParam->showSnapshot = 1;
    gSystemParam->prodDetectEnabled = 1;
    IndexButton* menu = window->indexButton;
    menu->show();
    ASSERT_TRUE(menu->settingsButton->isVisible());
    Tap(menu->settingsButton);
    ASSERT_TRUE(settings->isVisible());
    EXPECT_FALSE(menu->isVisible());

    // While the screen is open the commands do nothing.
    window->showCamera = 0;
    window->SlotReturn();
    EXPECT_EQ(window->showCamera, 0);
    window->SlotManualTrig1();
    Tick();
    EXPECT_EQ(window->displayState, 0);

    Tap(settings->navButtons[5]);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(window->displayState, 0);

    // A tap on a camera view brings the menu back.
    ASSERT_NE(window->View(0), nullptr);
    Tap(window->View(0));
    ASSERT_TRUE(menu->isVisible());
    ASSERT_TRUE(menu->viewsButton->isVisible());

    window->showCamera = 0;
    Tap(menu->viewsButton);
    EXPECT_EQ(window->showCamera, gCameraCount);

    Tap(menu->startStopButton);
    EXPECT_EQ(answerer.texts, QStringList({LangText(140)}));
    Tap(menu->resampleButton);
    EXPECT_EQ(answerer.texts.size(), 2);

    // A manual trigger runs the step, and its OK result is shown.
    window->manualTrigStep = gDetectStepCount;
    Tap(menu->moldSnapshotButton);
    Tick();
    EXPECT_EQ(window->displayState, 1);
    window->displayState = 0;

    Tap(menu->areaButton);
    EXPECT_EQ(window->displayState, 3);
    EXPECT_TRUE(window->drawRoiWidget->isVisible());
}

// On the IO page of the multi-detection type: "Custom IO" opens the IO plan
// over the settings screen, whose Confirm shows the page again; "IO name"
// leaves the settings screen for the names screen, whose Confirm brings it
// back.
TEST_F(SettingsInWindowTest, TheIoPageOpensThePlanAndTheNamesScreenAndEachLeadsBack)
{
    gSystemParam->machineType = gSystemParam->nextMachineType = 4;
    *gSystemParamEdit = *gSystemParam;
    window->SlotSystemPara();
    answerer.beforeAnswer = [this](QDialog*) { window->accessLevel = 2; };
    answerer.answers = {QDialog::Accepted};
    Tap(settings->navButtons[3]);
    answerer.beforeAnswer = nullptr;
    ASSERT_EQ(settings->currentPage, 3);
    ASSERT_TRUE(settings->customIoButton->isVisible());
    ASSERT_TRUE(settings->ioNameButton->isVisible());

    IOWidget* plan = settings->ioWidget;
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->parentWidget(), settings);
    EXPECT_FALSE(plan->isVisible());
    Tap(settings->customIoButton);
    EXPECT_TRUE(plan->isVisible());
    EXPECT_TRUE(settings->isVisible());
    Tap(plan->confirmButton);
    EXPECT_FALSE(plan->isVisible());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->currentPage, 3);

    auto* names = static_cast<CustomIONameWidget*>(window->customIoNameWidget);
    Tap(settings->ioNameButton);
    EXPECT_FALSE(settings->isVisible());
    ASSERT_TRUE(names->isVisible());
    Tap(names->confirmButton);
    EXPECT_FALSE(names->isVisible());
    EXPECT_TRUE(settings->isVisible());
}

// Coming back from one of its own screens the settings screen shows the
// page it was left on with its unconfirmed edits; a new visit from the main
// window starts from the live record again.
struct ChildScreenCase {
    const char* name;
    // The page the screen is left on.
    int page;
    // Opens the child screen from that page and comes back from it.
    std::function<void(SettingsInWindowTest&, WizardParaWidget*, MoJuWizard*)> visit;
};

void PrintTo(const ChildScreenCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsChildScreenTest : public SettingsInWindowTest,
                                public ::testing::WithParamInterface<ChildScreenCase> {};

TEST_P(SettingsChildScreenTest, ComingBackKeepsTheUnconfirmedEditsAndANewVisitDropsThem)
{
    // Standard type live, multi-detection chosen on the IO page but not
    // confirmed, and a filter size changed on the System page.
    gSystemParam->machineType = gSystemParam->nextMachineType = 0;
    gSystemParam->showAllParams = 0;
    *gSystemParamEdit = *gSystemParam;
    window->SlotSystemPara();
    const int filterSize = settings->filterSizeBox->value();
    settings->filterSizeBox->AddOne();
    answerer.beforeAnswer = [this](QDialog*) { window->accessLevel = 2; };
    answerer.answers = {QDialog::Accepted};
    Tap(settings->navButtons[3]);
    answerer.beforeAnswer = nullptr;
    ASSERT_EQ(settings->currentPage, 3);
    settings->machineTypeCombo->setCurrentIndex(4);
    const ChildScreenCase& c = GetParam();
    if (c.page == 1)
        settings->SlotToCamera();
    else
        settings->DoChangePage();
    ASSERT_EQ(settings->currentPage, c.page);

    c.visit(*this, settings, window.get());
    ASSERT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->currentPage, c.page);
    EXPECT_EQ(settings->machineTypeCombo->currentIndex(), 4);
    EXPECT_EQ(settings->filterSizeBox->value(), filterSize + 1);
    EXPECT_EQ(gSystemParam->nextMachineType, 0);

    // Left without Confirm and opened again: the live record's values.
    settings->hide();
    window->SlotSystemPara();
    ASSERT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->currentPage, 0);
    EXPECT_EQ(settings->machineTypeCombo->currentIndex(), 0);
    EXPECT_EQ(settings->filterSizeBox->value(), filterSize);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SettingsChildScreenTest,
    ::testing::Values(
        ChildScreenCase{"IoPlan", 3,
                        [](SettingsInWindowTest&, WizardParaWidget* s, MoJuWizard*) {
                            s->customIoButton->click();
                            ASSERT_TRUE(s->ioWidget->isVisible());
                            s->ioWidget->confirmButton->click();
                        }},
        ChildScreenCase{"IoNames", 3,
                        [](SettingsInWindowTest&, WizardParaWidget* s, MoJuWizard* w) {
                            s->ioNameButton->click();
                            ASSERT_FALSE(s->isVisible());
                            auto* names = static_cast<CustomIONameWidget*>(w->customIoNameWidget);
                            ASSERT_TRUE(names->isVisible());
                            names->confirmButton->click();
                        }},
        ChildScreenCase{"CameraRenumberingReturned", 1,
                        [](SettingsInWindowTest&, WizardParaWidget* s, MoJuWizard* w) {
                            s->reorderButton->click();
                            ASSERT_FALSE(s->isVisible());
                            ASSERT_TRUE(w->widgetChangeCamera->isVisible());
                            w->widgetChangeCamera->returnButton->click();
                        }}),
    [](const ::testing::TestParamInfo<ChildScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
