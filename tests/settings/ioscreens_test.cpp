#include "mainwindowfixture.h"

#include "checkbox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "customionamewidget.h"
#include "globals.h"
#include "iofunctionnames.h"
#include "iowidget.h"
#include "langtext.h"
#include "systemparam.h"
#include "tablerows.h"
#include "uilayout.h"
#include "warnbox.h"
#include "wizardparawidget.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

namespace {

QString InputFunction(int function) { return gIoFunctionNames[14 + function][gLanguage]; }
QString OutputFunction(int function) { return gIoFunctionNames[function][gLanguage]; }

// Picks an item the way a finger does: a tap opens the drop-down, the
// finger scrolls the list if need be, slides onto the item and lifts there.
void Choose(QComboBox* combo, int index)
{
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible()) << "drop-down did not open";
    list->scrollTo(combo->model()->index(index, 0));  // a long list scrolls first
    const QRect item = list->visualRect(combo->model()->index(index, 0));
    ASSERT_TRUE(item.isValid()) << index;
    QMouseEvent slide(QEvent::MouseMove, item.center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &slide);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    ASSERT_FALSE(list->isVisible()) << index;
}

void Tap(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Per row in use a text of its step boxes in use: 'x' ticked, '.' free,
// '-' excluded by the ordering rule.
QStringList Matrix(IOWidget& plan)
{
    QStringList matrix;
    for (int r = 0; r < plan.stepCount; ++r) {
        QString line;
        for (int k = 0; k < plan.stepCount; ++k)
            line += plan.rows[r]->IsStepBoxChecked(k) ? 'x' : plan.rows[r]->IsStepBoxEnabled(k) ? '.' : '-';
        matrix << line;
    }
    return matrix;
}

// What a confirmed plan tells the settings screen, in order: the re-detect
// caption, "page" for the page redraw.
void ListenToConfirm(IOWidget& plan, QStringList& told)
{
    QObject::connect(&plan, &IOWidget::sigRedetectLabel, [&told](const QString& text) { told << text; });
    QObject::connect(&plan, &IOWidget::sigChangePage, [&told] { told << "page"; });
}

std::vector<int> StepRows(const IOWidget& plan)
{
    return std::vector<int>(std::begin(plan.stepRow), std::end(plan.stepRow));
}

// The plan screen over a stand-in for the settings screen, with the live
// and editing records of the multi-detection type, in English on the
// 1920 x 1080 screen unless a test says otherwise.
class IoScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillLangText();
        gLanguage = 1;
        LoadSharedPictures();
        UseScreen(QSize(1920, 1080));
        live.machineType = live.nextMachineType = 4;
        for (int i = 0; i < 8; ++i) {
            live.inputFunc[i] = i;       // input i is called "input function i"
            live.outputFunc[i] = 6 + i;  // output i "output function 6 + i"
        }
        gSystemParam = &live;
        gSystemParamEdit = &edit;
        gWarnBox = &warnBox;
    }
    void TearDown() override
    {
        gWarnBox = nullptr;
        gSystemParam = gSystemParamEdit = nullptr;
        SetScreenSizeForTest(QSize());
        gLanguage = 0;
    }

    void UseScreen(const QSize& size)
    {
        SetScreenSizeForTest(size);
        settings.setGeometry(QRect(QPoint(0, 0), size));
    }
    // The plan of `steps` steps with these stored step rows (the rest none).
    void StorePlan(int steps, std::vector<int> rows)
    {
        live.detectNum = steps;
        rows.resize(8, -1);
        std::copy(rows.begin(), rows.end(), live.stepIoRow);
    }
    // The plan screen as the settings screen makes it, shown.
    IOWidget& OpenPlan()
    {
        plan = std::make_unique<IOWidget>(&settings);
        settings.show();
        plan->show();
        return *plan;
    }
    void TapBox(int row, int step) { Tap(plan->rows[row]->stepBoxes[step]); }

    WidgetApplicationFirst app;
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    ModalAnswerer answerer;
    WarnBox warnBox;
    SystemParam live;
    SystemParam edit;
    QWidget settings;
    std::unique_ptr<IOWidget> plan;
};

TEST_F(IoScreensTest, TapsOnTheStepBoxesLeaveOnlyTheBoxesTheOrderingRuleAllows)
{
    // Taps: "row,step" toggles that box, "R" is the Reset button.
    const struct {
        int steps;
        QStringList taps;
        QStringList matrix;
        std::vector<int> stepRows;
    } cases[] = {
        {3, {"1,1"}, {".--", ".x.", "--."}, {-1, 1, -1}},
        {3, {"1,1", "1,1"}, {"...", "...", "..."}, {-1, -1, -1}},
        // Unticking frees only what no other ticked box still excludes.
        {3, {"1,1", "2,2", "1,1"}, {"..-", "..-", "..x"}, {-1, -1, 2}},
        {4, {"0,0", "2,2", "0,0"}, {"..--", "..--", "..x.", "---."}, {-1, -1, 2, -1}},
        // A row takes several steps.
        {4, {"1,1", "1,2"}, {".---", ".xx.", "---.", "---."}, {-1, 1, 1, -1}},
        // An excluded box does not tick; the next row down takes the last step.
        {4, {"1,1", "0,2", "2,3"}, {".---", ".x.-", "--.x", "----"}, {-1, 1, -1, 2}},
        {4, {"0,0", "1,1", "2,2", "3,3"}, {"x---", "-x--", "--x-", "---x"}, {0, 1, 2, 3}},
        {4, {"0,0", "1,2", "R"}, {"....", "....", "....", "...."}, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        StorePlan(c.steps, {});
        IOWidget& screen = OpenPlan();
        for (const QString& tap : c.taps) {
            if (tap == "R") {
                Tap(screen.resetButton);
                continue;
            }
            const QStringList at = tap.split(',');
            TapBox(at[0].toInt(), at[1].toInt());
        }
        const QString sequence = c.taps.join(' ');
        EXPECT_EQ(Matrix(screen), c.matrix) << sequence.toStdString();
        std::vector<int> expected = c.stepRows;
        expected.resize(8, -1);
        EXPECT_EQ(StepRows(screen), expected) << sequence.toStdString();
    }
}

TEST_F(IoScreensTest, AStoredPlanIsTickedAndOnlyItsStepsAndRowsAreShown)
{
    StorePlan(3, {0, 1, 2});
    IOWidget& screen = OpenPlan();
    EXPECT_EQ(Matrix(screen), QStringList({"x--", "-x-", "--x"}));
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(screen.rows[r]->isVisible(), r < 3) << r;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(screen.rows[r]->stepBoxes[k]->isVisible(), r < 3 && k < 3) << r << "," << k;
    }
    // A plan of three steps triggers from the first three inputs only.
    EXPECT_EQ(ComboItemTexts(screen.rows[0]->triggerCombo),
              QStringList({InputFunction(0), InputFunction(1), InputFunction(2)}));
    EXPECT_EQ(screen.stepCountCombo->currentText(), LangText(502));
}

TEST_F(IoScreensTest, StoredRowsOutsideThePlanOrAgainstItsOrderCountAsNoRow)
{
    const struct {
        const char* what;
        int steps;
        std::vector<int> stored;
        QStringList matrix;
        std::vector<int> stepRows;
    } cases[] = {
        {"rows outside 0..7", 3, {9, -5, 0}, {"..x", "---", "---"}, {-1, -1, 0}},
        // Step 2's row 5 is not in a plan of three rows, step 3 not in its
        // steps: ticking their hidden boxes would lock the last step out.
        {"row and step outside the plan", 3, {0, 1, 5, 2}, {"x--", "-x.", "--."}, {0, 1, -1}},
        {"later row with an earlier step", 2, {1, 0}, {"--", "x."}, {1, -1}},
    };
    for (const auto& c : cases) {
        StorePlan(c.steps, c.stored);
        IOWidget& screen = OpenPlan();
        EXPECT_EQ(Matrix(screen), c.matrix) << c.what;
        std::vector<int> expected = c.stepRows;
        expected.resize(8, -1);
        EXPECT_EQ(StepRows(screen), expected) << c.what;
    }
}

TEST_F(IoScreensTest, ATriggerChangeRunsDownTheRows)
{
    StorePlan(4, {0, 1, 2, 3});
    const int stored[8] = {0, 1, 1, 3, 0, 0, 0, 0};
    std::copy(std::begin(stored), std::end(stored), live.rowTrigIn);
    IOWidget& screen = OpenPlan();
    EXPECT_EQ(ComboItemTexts(screen.rows[2]->triggerCombo),
              QStringList({InputFunction(1), InputFunction(2), InputFunction(3)}));
    EXPECT_EQ(screen.rows[3]->triggerCombo->currentText(), InputFunction(3));

    Choose(screen.rows[0]->triggerCombo, 2);

    const int expected[4] = {2, 2, 2, 3};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(screen.rows[r]->trigger, expected[r]) << r;
        EXPECT_EQ(screen.rows[r]->triggerCombo->currentText(), InputFunction(expected[r])) << r;
    }
    // Every row below offers inputs from the new trigger on.
    for (int r = 1; r < 4; ++r)
        EXPECT_EQ(ComboItemTexts(screen.rows[r]->triggerCombo), QStringList({InputFunction(2), InputFunction(3)})) << r;

    Tap(screen.confirmButton);
    EXPECT_EQ(std::vector<int>(edit.rowTrigIn, edit.rowTrigIn + 4), std::vector<int>(expected, expected + 4));
}

// A row's trigger list runs from the trigger of the row above to the last
// input of the plan; from at or past the last input it holds that input
// alone, chosen. A trigger past the list is pulled back to the last input,
// one below it (stored so) leaves nothing chosen.
TEST_F(IoScreensTest, ARowsTriggerListRunsFromItsStartToTheLastInputOfThePlan)
{
    StorePlan(4, {0, 1, 2, 3});
    IOWidget& screen = OpenPlan();
    IOCheckComBO& row = *screen.rows[1];
    const struct {
        const char* name;
        int steps, start, triggerBefore;
        std::vector<int> inputs;  // the list
        int trigger, chosen;      // chosen: the list's current item
    } cases[] = {
        {"from the start", 4, 0, 2, {0, 1, 2, 3}, 2, 2},
        {"a trigger just past the plan", 4, 0, 4, {0, 1, 2, 3}, 3, 3},
        {"a trigger far past the plan", 4, 0, 6, {0, 1, 2, 3}, 3, 3},
        {"a trigger below the list", 4, 2, 1, {2, 3}, 1, -1},
        {"from the last input", 4, 3, 3, {3}, 3, 0},
        {"from the last input, trigger past it", 4, 3, 5, {3}, 3, 0},
        {"from just past the last input", 4, 4, 0, {3}, 3, 0},
        {"from far past the last input", 3, 6, 7, {2}, 2, 0},
        {"two steps, from past them", 2, 2, 0, {1}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row.trigger = c.triggerBefore;
        QStringList expected;
        for (int input : c.inputs)
            expected << InputFunction(input);
        row.SetupRow(c.steps, c.start);
        EXPECT_EQ(ComboItemTexts(row.triggerCombo), expected);
        EXPECT_EQ(row.firstTrigger, c.inputs.front());
        EXPECT_EQ(row.trigger, c.trigger);
        EXPECT_EQ(row.triggerCombo->currentIndex(), c.chosen);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(!row.stepBoxes[k]->isHidden(), k < c.steps) << k;
    }
}

TEST_F(IoScreensTest, FewerStepsDropTheRowsAndStepsOutsideThePlan)
{
    StorePlan(8, {0, 0, 1, 4, 5, 5, 6, 7});
    IOWidget& screen = OpenPlan();
    ASSERT_EQ(Matrix(screen)[0], "xx------");

    Choose(screen.stepCountCombo, 2);  // "4 times"

    EXPECT_EQ(screen.stepCount, 4);
    // Step 3 was row 4's: it goes with that row; steps 4 to 7 go with the plan.
    EXPECT_EQ(StepRows(screen), std::vector<int>({0, 0, 1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(Matrix(screen), QStringList({"xx--", "--x.", "---.", "---."}));
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(screen.rows[r]->isVisible(), r < 4) << r;
    EXPECT_FALSE(screen.rows[0]->stepBoxes[4]->isVisible());
    // The last step drives the clamp output, the others their own.
    EXPECT_EQ(screen.rows[2]->stepBoxes[3]->text(), OutputFunction(live.outputFunc[0]));
    EXPECT_EQ(screen.rows[2]->stepBoxes[2]->text(), OutputFunction(live.outputFunc[3]));
}

TEST_F(IoScreensTest, ConfirmIsRefusedWhileTheLastStepHasNoRow)
{
    StorePlan(4, {0, 1, 2});
    const SystemParam liveBefore = live;
    edit.detectNum = 7;
    const SystemParam editBefore = edit;
    IOWidget& screen = OpenPlan();
    QStringList told;
    ListenToConfirm(screen, told);
    answerer.answers = {QDialog::Accepted};

    Tap(screen.confirmButton);

    EXPECT_EQ(answerer.texts, QStringList{LangText(512)});
    EXPECT_TRUE(screen.isVisible());
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(std::memcmp(&edit, &editBefore, sizeof edit), 0);
    EXPECT_EQ(std::memcmp(&live, &liveBefore, sizeof live), 0);
}

TEST_F(IoScreensTest, ConfirmWritesThePlanIntoTheEditingRecordOnlyAndTellsTheSettingsScreen)
{
    // The editing record is the live one's copy: the settings screen edits
    // only the type chosen for the next start. The re-check label follows
    // the type in effect.
    const struct {
        int liveType;
        int nextType;
        QStringList told;
    } cases[] = {
        {4, 4, {LangText(511).arg(LangText(480)), "page"}},  // "re-detect 4th"
        {4, 0, {LangText(511).arg(LangText(480)), "page"}},
        {0, 4, {"page"}},
    };
    for (const auto& c : cases) {
        StorePlan(4, {0, 1, 2});
        live.machineType = c.liveType;
        live.nextMachineType = 4;
        edit = live;
        edit.nextMachineType = c.nextType;
        const SystemParam liveBefore = live;
        IOWidget& screen = OpenPlan();
        QStringList told;
        ListenToConfirm(screen, told);
        TapBox(3, 3);
        Choose(screen.rows[1]->cutModeCombo, 2);

        Tap(screen.confirmButton);

        EXPECT_TRUE(answerer.texts.isEmpty());
        EXPECT_FALSE(screen.isVisible());
        EXPECT_EQ(told, c.told) << c.liveType << c.nextType;
        EXPECT_EQ(edit.detectNum, 4);
        EXPECT_EQ(std::vector<int>(edit.stepIoRow, edit.stepIoRow + 8), std::vector<int>({0, 1, 2, 3, -1, -1, -1, -1}));
        EXPECT_EQ(std::vector<int>(edit.rowCutMode, edit.rowCutMode + 4), std::vector<int>({0, 2, 0, 0}));
        EXPECT_EQ(std::memcmp(&live, &liveBefore, sizeof live), 0);
    }
}

TEST_F(IoScreensTest, UnconfirmedEditsOutlastLeavingTheScreen)
{
    StorePlan(3, {0, 1, 2});
    IOWidget& screen = OpenPlan();
    TapBox(2, 2);  // untick the last step
    screen.hide();
    StorePlan(5, {0, 1, 2, 3, 4});  // the live record changes meanwhile

    screen.show();

    EXPECT_EQ(screen.stepCount, 3);
    EXPECT_EQ(Matrix(screen), QStringList({"x--", "-x.", "--."}));
    EXPECT_EQ(screen.stepRow[2], -1);
}

TEST_F(IoScreensTest, AnExcludedBoxShowsItsNameInGreyAFreeOneInYellow)
{
    StorePlan(3, {});
    IOWidget& screen = OpenPlan();
    TapBox(1, 1);
    const auto colours = [](QWidget* box) {
        const QImage image = box->grab().toImage();
        int yellow = 0, grey = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                yellow += c.red() > 200 && c.green() > 200 && c.blue() < 80;
                grey += std::abs(c.red() - 160) < 20 && std::abs(c.green() - 160) < 20 && std::abs(c.blue() - 164) < 20;
            }
        return std::make_pair(yellow, grey);
    };
    const auto excluded = colours(screen.rows[0]->stepBoxes[1]);
    const auto free = colours(screen.rows[0]->stepBoxes[0]);
    EXPECT_EQ(excluded.first, 0);
    EXPECT_GT(excluded.second, 20);
    EXPECT_GT(free.first, 20);
}

TEST_F(IoScreensTest, NamesChosenOnTheNameScreenLabelThePlan)
{
    StorePlan(4, {0, 1, 2, 3});
    const int triggers[8] = {0, 1, 2, 3, 3, 3, 3, 3};
    std::copy(std::begin(triggers), std::end(triggers), live.rowTrigIn);
    for (QString& name : gIoNames)
        name = "unchanged";
    const SystemParam liveBefore = live;
    QWidget mainWindow;
    mainWindow.resize(1920, 1080);
    settings.setParent(&mainWindow);
    IOWidget& screen = OpenPlan();
    CustomIONameWidget names(&mainWindow, &settings, &screen);
    names.LoadNames();
    mainWindow.show();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(names.inputCombos[i]->currentIndex(), live.inputFunc[i]);
        EXPECT_EQ(names.outputCombos[i]->currentIndex(), live.outputFunc[i]);
    }
    settings.hide();  // as the settings screen's "IO name" button does
    names.show();

    Choose(names.inputCombos[1], 15);   // input 1 becomes "Neu C O"
    Choose(names.outputCombos[0], 13);  // the clamp output "Mac mov"
    Choose(names.outputCombos[2], 1);   // step 1's output "Al thim"
    Tap(names.confirmButton);

    EXPECT_FALSE(names.isVisible());
    EXPECT_TRUE(settings.isVisible());
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(screen.rows[r]->stepBoxes[3]->text(), OutputFunction(13)) << r;
        EXPECT_EQ(screen.rows[r]->stepBoxes[1]->text(), OutputFunction(1)) << r;
        EXPECT_EQ(screen.rows[r]->stepBoxes[0]->text(), OutputFunction(live.outputFunc[1])) << r;
    }
    EXPECT_EQ(screen.rows[0]->triggerCombo->itemText(1), InputFunction(15));
    EXPECT_EQ(screen.rows[1]->triggerCombo->currentText(), InputFunction(15));
    EXPECT_EQ(edit.inputFunc[1], 15);
    EXPECT_EQ(edit.outputFunc[0], 13);
    EXPECT_EQ(edit.outputFunc[2], 1);
    EXPECT_EQ(edit.inputFunc[0], live.inputFunc[0]);
    // The live record and the IO names wait for the settings screen's Confirm.
    EXPECT_EQ(std::memcmp(&live, &liveBefore, sizeof live), 0);
    for (const QString& name : gIoNames)
        EXPECT_EQ(name, "unchanged");
    settings.setParent(nullptr);
}

TEST_F(IoScreensTest, BothScreensFitSmallerScreensInEveryLanguage)
{
    const QSize screens[] = {{1920, 1080}, {1280, 800}, {1024, 768}};
    for (const QSize& size : screens) {
        for (int language = 0; language < 4; ++language) {
            gLanguage = language;
            UseScreen(size);
            StorePlan(8, {});
            IOWidget& screen = OpenPlan();
            const std::string what = std::to_string(size.width()) + " language " + std::to_string(language);
            EXPECT_TRUE(settings.rect().contains(screen.geometry())) << what;
            for (QWidget* control : screen.findChildren<QWidget*>()) {
                if (!control->isVisibleTo(&screen) || qobject_cast<QAbstractItemView*>(control->parentWidget()))
                    continue;
                const QRect inPlan(control->mapTo(&screen, QPoint(0, 0)), control->size());
                EXPECT_TRUE(screen.rect().contains(inPlan)) << what << " " << control->metaObject()->className();
            }
            // Every name shows whole, in a control a finger can hit.
            const auto fits = [&](QWidget* control, const QString& text, int room) {
                EXPECT_GE(control->height(), 40) << what;
                EXPECT_LE(QFontMetrics(control->font()).horizontalAdvance(text), room) << what << " " << text.toStdString();
            };
            for (int k = 0; k < 8; ++k) {
                CheckBox* box = screen.rows[7]->stepBoxes[k];
                fits(box, box->text(), box->width() - screen.boxIndicator);
            }
            for (QComboBox* combo : {static_cast<QComboBox*>(screen.rows[0]->triggerCombo),
                                     static_cast<QComboBox*>(screen.rows[0]->cutModeCombo),
                                     static_cast<QComboBox*>(screen.stepCountCombo)})
                for (const QString& item : ComboItemTexts(combo))
                    fits(combo, item, combo->width() - 20);
            if (size.width() == 1920) {
                EXPECT_EQ(screen.geometry(), QRect(60, 65, 1800, 950));
            }

            QWidget mainWindow;
            mainWindow.resize(size);
            CustomIONameWidget names(&mainWindow, &settings, &screen);
            mainWindow.show();
            names.show();
            EXPECT_TRUE(mainWindow.rect().contains(names.geometry())) << what;
            EXPECT_GE(names.inputCombos[0]->height(), 60) << what;
        }
    }
}

// The main window makes the name screen hidden, with the names of the
// loaded record selected.
class NameScreenOfTheMainWindowTest : public MainWindowTest {};

TEST_F(NameScreenOfTheMainWindowTest, IsMadeHiddenWithTheStoredNamesSelected)
{
    const QString param = work.filePath("PARAM.db");
    ASSERT_TRUE(ExecOnFile(param, "DELETE FROM sysparam WHERE name = ?", {"system10"}));
    ASSERT_TRUE(ExecOnFile(param, "INSERT INTO sysparam (name, value) VALUES (?, ?)",
                           {"system10", "3 1 4 1 5 9 2 6 5 3 5 8 9 7 9 3 0 0 0 0"}));
    Build();
    CustomIONameWidget* names = window->customIoNameWidget;
    EXPECT_FALSE(names->isVisible());
    EXPECT_EQ(names->parentWidget(), window.get());
    EXPECT_EQ(names->settingsScreen, window->wizardParaWidget);
    const int inputs[8] = {3, 1, 4, 1, 5, 9, 2, 6};
    const int outputs[8] = {5, 3, 5, 8, 9, 7, 9, 3};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(names->inputCombos[i]->currentIndex(), inputs[i]) << i;
        EXPECT_EQ(names->outputCombos[i]->currentIndex(), outputs[i]) << i;
    }
}

}  // namespace
