/*
 * Drives the settings screen through a shared fixture and checks its layout, captions, loaded
 * values, visible controls and painted title bar. The usual path is that a test fills the `live`
 * record, `Build` makes the screen for a given screen size and `Open` or `Reopen` shows it; the
 * expectations then read the widgets, the `edit` record or a grabbed picture. Order matters: what
 * shapes the screen at construction, such as the live machine type, has to be set before `Build`,
 * while values loaded on showing may still change between `Build` and `Open`. Some tests also
 * depend on the global language and on files in the working directory.
 */
#include "settingsfixture.h"

#include "checkbox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "edit.h"
#include "editbox.h"
#include "editparam.h"
#include "globals.h"
#include "langtext.h"
#include "recordingcommandrunner.h"
#include "settingslayout.h"
#include "uilayout.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSqlDatabase>
#include <QTableView>
#include <QTimer>

namespace {

// Reads the accessible name rather than the label's text, because the text may hold a line break
// where the caption was fitted in two lines. Expected captions can so be written as one plain
// string.
QString Caption(const EditBox* box)
{
    return box->nameLabel->accessibleName();
}

// Same reading for a check box, which has no separate name label and carries the name itself.
QString Caption(const CheckBox* box)
{
    return box->accessibleName();
}

// ---- captions ------------------------------------------------------------------

// One line at the largest size that fits while that stays near the font's
// size; two lines where they allow a larger font; never below the smallest.
TEST(SettingsCaptionFont, OneLineNearItsSizeElseTwoLinesElseTheSmallestSize)
{
    // Qt needs an application object before fonts can be measured, and this test has no fixture to
    // make one.
    EnsureWidgetApplication();
    const QString text = QStringLiteral("Temperature alarm");
    // Boxes are sized from measurements of the same font the function gets, so the expected sizes
    // hold whatever the font's real metrics are.
    const auto width = [&](const QString& t, int px) {
        return QFontMetrics(KitFont(QStringLiteral("wqy-microhei"), px)).horizontalAdvance(t);
    };
    const auto height = [](int px) { return QFontMetrics(KitFont(QStringLiteral("wqy-microhei"), px)).height(); };
    // `box` is the room offered, `px` and `wrap` the result wanted. With a base of 27, a box as
    // wide as the text at 25 gives one line at 25, since that is still near 27. A box as wide as
    // "Temperature" but two lines high keeps 27 and wraps. The last case fits at 8, yet gives 10,
    // because the smallest size wins over the size asked for.
    const struct {
        const char* what;
        int basePx;
        QSize box;
        int px;
        bool wrap;
    } cases[] = {
        {"fits at its size", 27, QSize(width(text, 27), height(27)), 27, false},
        {"one line a little smaller", 27, QSize(width(text, 25), height(27)), 25, false},
        {"two lines at its size", 27, QSize(width(QStringLiteral("Temperature"), 27) + 2, 2 * height(27)), 27, true},
        {"too small a box", 27, QSize(5, 5), 10, false},
        {"asked below the smallest", 8, QSize(width(text, 8), height(8)), 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true so that the four cases expecting false fail if the function leaves the
        // flag unwritten.
        bool wrap = true;
        const QFont font = CaptionFont(KitFont(QStringLiteral("wqy-microhei"), c.basePx), text, c.box, 10, wrap);
        EXPECT_EQ(font.pixelSize(), c.px);
        EXPECT_EQ(wrap, c.wrap);
    }
}

// ---- layout -------------------------------------------------------------------

TEST_F(SettingsScreenTest, LayoutFollowsTheScreenWidthAndTheLiveMachineTypeAtConstruction)
{
    // The type and step count go into the live record before construction; the remaining members
    // are what the finished screen must show.
    struct Case {
        QSize screenSize;
        int machineType, liveSteps;
        bool small;
        QRect frame;
        QStringList delayCaptions;
        const char *reDetect, *product;
    };
    const QStringList two = {"Proc DLY", "Mold DLY"};
    const QStringList eight = {"1st DLY", "2nd DLY", "3rd DLY", "4th DLY", "5th DLY", "6th DLY", "7th DLY", "8th DLY"};
    // Small: as high as the screen allows and across it but for 12 pixels
    // at each side (1000 at most). Large on a 1025 x 768 screen: the
    // 1800 x 950 design shrunk to fit.
    const int shrunkHeight = qRound(950 * (1025 / 1800.0));
    // Worked frames: 1024 x 768 less 12 at each side and 24 above and below gives 1000 x 720, and
    // 800 x 600 gives 776 x 552. At 1025 wide the shrunk height is 950 * 1025 / 1800, rounded to
    // 541, so the top is 384 - 270 = 114. On 1920 x 1080 the full design is centred at 60, 65. The
    // case with five live steps still expects eight delay captions, while its re-detect caption
    // names the fifth step.
    const Case cases[] = {
        {{1024, 768}, 0, 2, true, {12, 24, 1000, 720}, two, "Re-Mold", "Enable detection prod"},
        {{1024, 768}, 4, 8, true, {12, 24, 1000, 720}, eight, "re-detect 8th", "Enable the 1st detection"},
        {{1025, 768}, 3, 2, false, {0, 384 - shrunkHeight / 2, 1025, shrunkHeight}, two, "Re-Mold",
         "Enable detection prod"},
        {{1920, 1080}, 4, 5, false, {60, 65, 1800, 950}, eight, "re-detect 5th", "Enable the 1st detection"},
        {{800, 600}, 0, 2, true, {12, 24, 776, 552}, two, "Re-Mold", "Enable detection prod"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2 type %3").arg(c.screenSize.width()).arg(c.screenSize.height()).arg(c.machineType).toStdString());
        live.machineType = c.machineType;
        live.detectNum = c.liveSteps;
        Build(c.screenSize);
        EXPECT_EQ(screen->layout.small, c.small);
        EXPECT_EQ(screen->geometry(), c.frame);
        // A type with two delays leaves the other entries of the array null, so they are skipped
        // before the caption is read.
        QStringList captions;
        for (EditBox* box : screen->delayBoxes)
            if (box)
                captions << Caption(box);
        EXPECT_EQ(captions, c.delayCaptions);
        EXPECT_EQ(Caption(screen->reDetectBox), c.reDetect);
        EXPECT_EQ(Caption(screen->prodDetectCheck), c.product);
        // Navigation row along the bottom.
        EXPECT_EQ(screen->navButtons[5]->geometry().bottom(),
                  c.small ? c.frame.height() - 6 : qRound(935 * screen->layout.scale) - 1);
    }
}

// The screen is built for eight steps and then opened with five, which separates what construction
// fixes from what opening adjusts: three delay boxes disappear and the rows below take the places
// listed.
TEST_F(SettingsScreenTest, MultiDetectionRowsFollowTheEditedStepCount)
{
    live.machineType = 4;
    live.detectNum = 8;
    struct Case {
        QSize screenSize;
        int x, reDetectY, filterY, areaY;
    };
    // Small: x 30 of the design, stretched across the 1000-pixel frame.
    for (const Case& c : {Case{{1024, 768}, 43, 273, 343, 378}, Case{{1920, 1080}, 20, 420, 533, 593}}) {
        SCOPED_TRACE(c.screenSize.width());
        Build(c.screenSize);
        // Changed after `Build` and before `Open`; set any earlier, the screen would be
        // constructed for five steps and the "re-detect 8th" caption below would not hold.
        live.detectNum = 5;  // what the editing copy carries when opened
        Open();
        // The boxes are used without a null check here, which relies on the multi-detection type
        // having built them all; hidden ones add 0 to the sum.
        int shownDelays = 0;
        for (EditBox* box : screen->delayBoxes)
            shownDelays += box->isVisible();
        EXPECT_EQ(shownDelays, 5);
        EXPECT_EQ(screen->reDetectBox->pos(), QPoint(c.x, c.reDetectY));
        EXPECT_EQ(screen->filterSizeBox->pos(), QPoint(c.x, c.filterY));
        EXPECT_EQ(screen->alarmAreaBox->pos(), QPoint(c.x, c.areaY));
        // The caption names the last step of the type at construction until
        // the IO plan says otherwise.
        EXPECT_EQ(Caption(screen->reDetectBox), "re-detect 8th");
        // Text 481 is the word for the fifth step, and it fills the placeholder of text 511 to
        // give "re-detect 5th".
        screen->SetRedetectLabel(LangText(511).arg(LangText(476 + 5)));
        EXPECT_EQ(Caption(screen->reDetectBox), "re-detect 5th");
        // Back to eight steps, because the next round builds its screen from the same live record.
        live.detectNum = 8;
    }
}

// Every page in every language on the screens of both layouts (800 x 600
// the lowest a small frame gets): each shown control
// inside the frame and above the navigation row, none over another, and
// each caption whole in its box at a readable size.
TEST_F(SettingsScreenTest, EveryPageFitsItsFrameInEveryLanguage)
{
    // Four sizes, two types and four languages make 32 screens, each walked through five pages.
    for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1280, 800), QSize(1920, 1080)})
        for (int type : {0, 4})
            for (int language = 0; language < 4; ++language) {
                SCOPED_TRACE(QString("%1x%2 type %3 language %4")
                                 .arg(size.width()).arg(size.height()).arg(type).arg(language).toStdString());
                // The language and the record are set before `Build`, so that both construction
                // and opening work with them.
                gLanguage = language;
                live.machineType = type;
                live.detectNum = type == 4 ? 8 : 2;
                live.nextMachineType = type == 4 ? 4 : 1;  // the mould side or the two IO buttons shown
                // Factory parameters on with "show all" off brings up the fullest pages: the
                // factory controls appear and the filter boxes of the System page stay, which they
                // would not with both switches on.
                live.showFactoryParams = 1;
                live.showAllParams = 0;
                Build(size);
                Open();
                // Number 2 is left out because its button opens a dialog instead of a page.
                for (int page : {0, 1, 3, 4, 5}) {
                    SCOPED_TRACE(page);
                    // The page is set directly, since a tap on button 3 or 4 is refused when no
                    // service gate is present.
                    screen->currentPage = page;
                    screen->DoChangePage();
                    const int navTop = screen->navButtons[0]->y();
                    // Geometry is relative to a control's parent, so comparing it with the
                    // screen's rectangle and with the other controls assumes they share the screen
                    // as parent.
                    std::vector<std::pair<std::string, QRect>> shown;
                    for (const auto& [name, control] : Controls())
                        if (control->isVisible())
                            shown.push_back({name, control->geometry()});
                    for (size_t i = 0; i < shown.size(); ++i) {
                        const auto& [name, rect] = shown[i];
                        EXPECT_TRUE(screen->rect().contains(rect)) << name;
                        // The prefix test exempts the navigation buttons themselves, which form
                        // the row and cannot end above it. They still take part in the overlap
                        // check.
                        if (name.rfind("nav", 0) != 0) {
                            EXPECT_LT(rect.bottom(), navTop) << name;
                        }
                        // Starting at i + 1 compares each pair once and keeps a control from being
                        // compared with itself.
                        for (size_t j = i + 1; j < shown.size(); ++j)
                            EXPECT_FALSE(rect.intersects(shown[j].second)) << name << " and " << shown[j].first;
                    }
                }
                // Captions are checked once per screen, after the page loop, and for hidden
                // controls as well, because a caption has to fit whether or not its page is the
                // one showing.
                for (const auto& [name, control] : Controls()) {
                    QString text;
                    QFont font;
                    int room = 0;
                    int height = 0;
                    if (auto* box = qobject_cast<CheckBox*>(control)) {
                        text = box->text();
                        font = box->font();
                        // The text of a check box gets less than the full width: 16 pixels on the
                        // small layout, or 32 scaled design pixels on the large one, and another 4
                        // are taken off. On a small screen a box 200 wide leaves 180 for the
                        // caption.
                        room = box->width() - (screen->layout.small ? 16 : screen->layout.Px(32)) - 4;
                        height = box->height();
                    } else if (auto* value = qobject_cast<EditBox*>(control)) {
                        // An edit box shows its caption in a label of its own, so the label's size
                        // and font count, not those of the whole box.
                        text = value->nameLabel->text();
                        font = value->nameLabel->font();
                        room = value->nameLabel->width();
                        height = value->nameLabel->height();
                    } else {
                        // Other kinds of control have no caption that this check can read.
                        continue;
                    }
                    const QStringList lines = text.split('\n');
                    EXPECT_LE(lines.size(), 2) << name;
                    EXPECT_GE(font.pixelSize(), 10) << name;
                    // Font height includes space above and below the letters, so 8 pixels of
                    // excess are accepted: two lines of a font 20 high pass in a box of 32, but
                    // not in one of 31.
                    EXPECT_LE(lines.size() * QFontMetrics(font).height(), height + 8) << name;
                    for (const QString& line : lines)
                        EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), room) << name << " " << line.toStdString();
                }
            }
}

// ---- loading ------------------------------------------------------------------

TEST_F(SettingsScreenTest, LoadingClampsEveryStoredValueIntoItsBox)
{
    // Member pointers name the record field and the box that shows it, so one loop can serve boxes
    // that have nothing else in common.
    struct Case {
        const char* name;
        int SystemParam::*field;
        EditBox* WizardParaWidget::*box;
        int stored, shown;
        const char* text;
    };
    // Two units occur here. A pre-cut of 150 tenths is clamped to 100 and reads "10", while the
    // input time-out is whole seconds and reads as stored. For the screen-off time 0 is kept as
    // its own setting, but 15 is raised to 30.
    const Case cases[] = {
        {"filter size above its maximum", &SystemParam::filterSize, &WizardParaWidget::filterSizeBox, 50, 10, "10"},
        {"filter size below its minimum", &SystemParam::filterSize, &WizardParaWidget::filterSizeBox, 0, 1, "1"},
        {"screen off below 30", &SystemParam::screenOffTime, &WizardParaWidget::screenOffBox, 15, 30, "30"},
        {"screen off never", &SystemParam::screenOffTime, &WizardParaWidget::screenOffBox, 0, 0, "0"},
        {"screen off within", &SystemParam::screenOffTime, &WizardParaWidget::screenOffBox, 45, 45, "45"},
        {"re-checks", &SystemParam::reCheckCount, &WizardParaWidget::reDetectBox, 11, 10, "10"},
        {"offset", &SystemParam::maxOffset, &WizardParaWidget::offsetBox, 9000, 8000, "8000"},
        {"speed", &SystemParam::grabSpeed, &WizardParaWidget::speedBox, 40, 32, "32"},
        {"pre-cut, tenths shown as seconds", &SystemParam::preCut, &WizardParaWidget::preCutBox, 150, 100, "10"},
        {"input time-out, seconds", &SystemParam::inputTimeout, &WizardParaWidget::inputTimeoutBox, 12000, 10000,
         "10000"},
    };
    // One screen serves the whole table. Values of earlier cases stay in the live record, which
    // does no harm because each round looks at its own box.
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dot binds tighter than `.*`, so this reads as the live record's member selected by
        // `c.field`.
        live.*c.field = c.stored;
        Reopen();
        EXPECT_EQ((screen->*c.box)->value(), c.shown);
        EXPECT_EQ((screen->*c.box)->editParam->text(), c.text);
    }

    // The delays are tenths shown as seconds.
    live.trigInDelay[1] = 37;
    // 37 tenths have to read "3.7".
    Reopen();
    EXPECT_EQ(screen->delayBoxes[1]->editParam->text(), "3.7");

    // A camera box puts its clamped value into the editing copy.
    live.exposeTime[0] = 0;
    // Two cameras get the same value below the minimum, to tell the camera being shown from the
    // others.
    live.exposeTime[1] = 0;
    Reopen();
    EXPECT_EQ(screen->exposureBox->value(), 1);
    // Camera 0 is the one shown after opening, so its 0 becomes 1 in the editing copy. Camera 1
    // keeps its 0 there, and the live record is not touched by loading.
    EXPECT_EQ(edit.exposeTime[0], 1);
    EXPECT_EQ(edit.exposeTime[1], 0);
    EXPECT_EQ(live.exposeTime[0], 0);
}

TEST_F(SettingsScreenTest, LoadingSetsFlagsAndCombosFromTheirFields)
{
    Build();
    // This field is not a plain flag: -1 leaves the box unticked, and 0, set further down, ticks
    // it.
    live.motionCorrect = -1;
    live.spotEnabled = 7;  // any non-zero value is on
    // The two types differ on purpose, because the combo has to follow the chosen next type and
    // not the one in effect.
    live.nextMachineType = 2;
    live.machineType = 0;
    live.moldSide = 3;  // both moulds, as 2
    live.serialPort = 9;  // no such port: no entry rather than a wrong one
    live.outputInitState[2] = 1;
    Open();
    EXPECT_FALSE(screen->motionCorrectCheck->IsChecked());
    EXPECT_TRUE(screen->spotCheck->IsChecked());
    EXPECT_EQ(screen->machineTypeCombo->currentText(), LangText(386));
    EXPECT_EQ(screen->moldSideCombo->currentText(), LangText(383));
    // Index -1 is Qt's state for a combo with no current entry.
    EXPECT_EQ(screen->comPortCombo->currentIndex(), -1);
    EXPECT_EQ(screen->outputInitCombos[2]->currentText(), LangText(211));
    EXPECT_EQ(screen->outputInitCombos[1]->currentText(), LangText(204));

    // The opposite states on the same screen, so that a box left over from the first showing is
    // noticed. Port 3 counts from zero and selects the fourth entry, whose text begins with two
    // spaces.
    live.motionCorrect = 0;
    live.spotEnabled = 0;
    live.serialPort = 3;
    Reopen();
    EXPECT_TRUE(screen->motionCorrectCheck->IsChecked());
    EXPECT_FALSE(screen->spotCheck->IsChecked());
    EXPECT_EQ(screen->comPortCombo->currentText(), "  COM4");
}

TEST_F(SettingsScreenTest, EveryShowDropsWhatWasNotConfirmed)
{
    live.filterSize = 4;
    live.paraGroupIndex = 0;
    Build();
    Open();
    // Goes through the plus button like a user's edit, taking the box from 4 to 5 without
    // confirming.
    Tap(screen->filterSizeBox->plusOneButton);
    EXPECT_EQ(screen->filterSizeBox->value(), 5);
    screen->semiAutoCheck->SetChecked(true);
    screen->newPasswordEdit->setText("1234");
    screen->confirmPasswordEdit->setText("1234");
    screen->currentCamera = 2;
    screen->currentPage = 1;
    screen->DoChangePage();

    // Showing the screen again must undo the edits above in one go: values, flags, password texts,
    // chosen camera and page.
    Reopen();
    EXPECT_EQ(screen->filterSizeBox->value(), 4);
    EXPECT_FALSE(screen->semiAutoCheck->IsChecked());
    EXPECT_TRUE(screen->newPasswordEdit->text().isEmpty());
    EXPECT_TRUE(screen->confirmPasswordEdit->text().isEmpty());
    EXPECT_EQ(screen->currentCamera, 0);
    EXPECT_EQ(screen->simpleDisplay, 0);
    // Leaving returns to the System page.
    EXPECT_EQ(screen->currentPage, 0);
    EXPECT_TRUE(screen->filterSizeBox->isVisible());
    EXPECT_EQ(screen->languageCombo->currentIndex(), gLanguage);
}

TEST_F(SettingsScreenTest, TheGroupListHoldsTheGroupFoldersAndShowsTheLiveGroup)
{
    // Made in the order 7, 3 so that the sorted list cannot be mistaken for the order of creation;
    // the plain file beside them must not become a group.
    QDir().mkpath("paraGroup/Mould-7");
    QDir().mkpath("paraGroup/Mould-3");
    work.write("paraGroup/notes.txt", "not a group");
    // The index counts in the sorted list from zero, so 1 stands for "Mould-7".
    live.paraGroupIndex = 1;
    Build();
    Open();
    QStringList groups;
    for (int i = 0; i < screen->paraGroupCombo->count(); ++i)
        groups << screen->paraGroupCombo->itemText(i);
    EXPECT_EQ(groups, QStringList({"Mould-3", "Mould-7", "default"}));
    EXPECT_EQ(screen->paraGroupCombo->currentText(), "Mould-7");
    EXPECT_EQ(screen->paraGroupNameEdit->text(), "Mould-7");
}

// ---- visibility ---------------------------------------------------------------

std::set<std::string> Names(std::initializer_list<const char*> names)
{
    // Turns the literals into strings, so the sets compare by text and not by address.
    return std::set<std::string>(names.begin(), names.end());
}

// Union of two sets. The first is taken by value and extended, which leaves the named sets of the
// caller unchanged; a name in both appears once.
std::set<std::string> operator+(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// The whole set of visible controls is compared, so a control shown by mistake fails a case just
// as a missing one does.
TEST_F(SettingsScreenTest, EachPageShowsWhatTheMachineTypeAndTheDisplaySwitchesAllow)
{
    const auto nav = Names({"nav0", "nav1", "nav2", "nav3", "nav4", "nav5"});
    const auto system = Names({"delay0", "delay1", "reDetect", "resetCount", "language", "shutDown", "password",
                               "semiAuto", "prodDetect", "syncParams", "motionCorrect"});
    // Kept apart from the other System controls because these two disappear when factory
    // parameters and "show all" are both on.
    const auto filter = Names({"filterSize", "alarmArea"});
    const auto camera = Names({"simpleDisplay", "switchCamera", "restoreCamera", "autoExpose", "exposure", "gain",
                               "reorder"});
    const auto cameraFactory =
        Names({"clarity", "truth", "gamma", "speed", "distance", "temperatureRange", "autoShading", "noLensOptimize",
               "colorCamera", "grayChannel", "showAllParams", "defect", "spot", "ignoreArea", "manualLocate",
               "externalTrigger", "blackArea", "whiteArea", "similarity", "whiteNumber", "temperatureAlarm",
               "matchBrightness", "angleCorrection"});
    const auto io = Names({"inputTimeout", "input4", "output4", "preCut", "ejectorPulse", "clampPulse", "debounce",
                           "stopClamp", "cutEjectorOnClamp", "noEjectorCtrl", "ejectorPulseOnNg", "okNgPulse",
                           "cutClampAfterMoldOk", "cutEjectorAfterProdOk", "doorTriggers", "doorClearsAlarm",
                           "cutEjectorOnProdAlarm", "cutClampOnMoldAlarm", "machineType"});
    // The first four output states come with factory parameters; numbers 4 and 5 are added in the
    // multi-detection case with five steps.
    const auto ioFactory = Names({"outputInit0", "outputInit1", "outputInit2", "outputInit3", "comPort"});
    const auto advanced =
        Names({"export", "update", "groupName", "groupBackup", "group", "groupRestore", "groupDelete", "amplify",
               "minSpot", "angle", "screenOff", "autoLogout", "templateNum", "ngRecord", "okRecord", "newPassword",
               "confirmPassword", "changePassword", "factoryParam", "snapshot", "factorySet", "autoArea",
               "saveOkRecord", "pswNoCheck", "pswAddTemplate", "pswIgnoreAlarm", "pswStopDetect", "saveTestImages",
               "ngImage", "liveRoi", "moldNumber", "statistics", "useLog", "temperatureChart", "record", "exit",
               "modifyTime", "calibrate"});

    // `liveType` is the type in effect and `nextType` the one chosen for later. A control may
    // depend on either one, which is why they are set separately.
    struct Case {
        const char* name;
        QSize screenSize;
        int liveType, nextType, editedSteps;
        bool factory, showAll;
        int page;
        std::set<std::string> expected;
    };
    // Neighbouring cases differ in one condition where possible. Auto parts in effect shows the
    // template update, auto parts merely chosen does not. Five steps add delays 2, 3 and 4 to the
    // two standard ones. Multi-detection chosen while the standard type is in effect brings the
    // two IO buttons but no further output states.
    const Case cases[] = {
        {"system", {1024, 768}, 0, 0, 2, false, false, 0, system + filter},
        {"system, per-ROI parameters", {1024, 768}, 0, 0, 2, true, true, 0, system},
        {"system, auto parts in effect", {1024, 768}, 3, 0, 2, false, false, 0,
         system + filter + Names({"templateAutoUpdate"})},
        {"system, auto parts only chosen", {1024, 768}, 0, 3, 2, false, false, 0, system + filter},
        {"system, multi-detection with five steps", {1024, 768}, 4, 4, 5, false, false, 0,
         system + filter + Names({"delay2", "delay3", "delay4"})},
        {"camera", {1024, 768}, 0, 0, 2, false, false, 1, camera},
        {"camera, factory", {1920, 1080}, 0, 0, 2, true, false, 1, camera + cameraFactory},
        {"io, standard", {1024, 768}, 0, 0, 2, false, false, 3, io},
        {"io, factory", {1024, 768}, 0, 0, 2, true, false, 3, io + ioFactory},
        {"io, two-colour chosen", {1024, 768}, 0, 1, 2, false, false, 3, io + Names({"moldSide"})},
        {"io, turntable chosen", {1920, 1080}, 0, 2, 2, false, false, 3, io + Names({"moldSide"})},
        {"io, auto parts chosen", {1024, 768}, 0, 3, 2, false, false, 3, io},
        {"io, multi-detection chosen, standard in effect", {1024, 768}, 0, 4, 2, true, false, 3,
         io + ioFactory + Names({"customIo", "ioName"})},
        {"io, multi-detection with five steps", {1920, 1080}, 4, 4, 5, true, false, 3,
         io + ioFactory + Names({"customIo", "ioName", "outputInit4", "outputInit5"})},
        {"advanced, small", {1024, 768}, 0, 0, 2, false, false, 4, advanced},
        {"advanced, large", {1280, 800}, 0, 0, 2, false, false, 4, advanced + Names({"offset"})},
        {"records", {1024, 768}, 0, 0, 2, false, false, 5, Names({"recordTable", "recordDays"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live.machineType = c.liveType;
        live.nextMachineType = c.nextType;
        live.detectNum = c.editedSteps;
        live.showFactoryParams = c.factory;
        live.showAllParams = c.showAll;
        Build(c.screenSize);
        Open();
        screen->currentPage = c.page;
        screen->DoChangePage();
        // The navigation row belongs to every page, so it is added here instead of in the table.
        EXPECT_EQ(Shown(), c.expected + nav);
    }
}

TEST_F(SettingsScreenTest, TheDisplaySwitchesActAsTheyStandAtTheNextPageChange)
{
    Build();
    Open();
    Tap(screen->navButtons[1]);
    ASSERT_EQ(screen->currentPage, 1);
    EXPECT_FALSE(screen->clarityBox->isVisible());
    // Ticked on the Advanced page, unconfirmed: the factory controls follow.
    screen->factoryParamCheck->SetChecked(true);
    // Leaves the page and returns, because the switches are applied when a page is changed.
    Tap(screen->navButtons[0]);
    Tap(screen->navButtons[1]);
    EXPECT_TRUE(screen->clarityBox->isVisible());
    EXPECT_TRUE(screen->angleCorrectionCheck->isVisible());
    // With the factory switch still ticked, this completes the pair that hides the filter boxes;
    // the re-detect box shows that the rest of the page stays.
    screen->showAllParamsCheck->SetChecked(true);
    Tap(screen->navButtons[0]);
    EXPECT_FALSE(screen->filterSizeBox->isVisible());
    EXPECT_TRUE(screen->reDetectBox->isVisible());
}

TEST_F(SettingsScreenTest, TheMachineTypeChoiceShowsItsControlsAtOnceAndKeepsTheScreenAsBuilt)
{
    Build();
    Open();
    screen->currentPage = 3;
    screen->DoChangePage();
    // No page change follows, so the choice itself must update the controls of the page being
    // shown.
    screen->machineTypeCombo->setCurrentIndex(1);
    EXPECT_TRUE(screen->moldSideCombo->isVisible());
    screen->machineTypeCombo->setCurrentIndex(4);
    EXPECT_FALSE(screen->moldSideCombo->isVisible());
    EXPECT_TRUE(screen->customIoButton->isVisible());
    EXPECT_TRUE(screen->ioNameButton->isVisible());
    Tap(screen->navButtons[0]);
    // Counts boxes that exist, not boxes that are visible: after multi-detection is chosen there
    // are still the two built for the type in effect.
    int delays = 0;
    for (EditBox* box : screen->delayBoxes)
        delays += box != nullptr;
    EXPECT_EQ(delays, 2);
    EXPECT_EQ(screen->outputInitCombos[4], nullptr);
    // Chosen while the System page is showing, so the IO page has to apply it when it is next
    // displayed.
    screen->machineTypeCombo->setCurrentIndex(3);
    screen->currentPage = 3;
    screen->DoChangePage();
    EXPECT_FALSE(screen->customIoButton->isVisible());
    EXPECT_FALSE(screen->moldSideCombo->isVisible());
}

TEST_F(SettingsScreenTest, WithoutAServiceGateTheIoAndAdvancedPagesStayClosed)
{
    Build();
    Open();
    // The refused taps must leave the System page in place, while page 1, tried afterwards, opens
    // without a gate.
    Tap(screen->navButtons[3]);
    EXPECT_EQ(screen->currentPage, 0);
    Tap(screen->navButtons[4]);
    EXPECT_EQ(screen->currentPage, 0);
    Tap(screen->navButtons[1]);
    EXPECT_EQ(screen->currentPage, 1);
    // The network button opens the network settings dialog, no page; its
    // card script is only recorded.
    RecordingCommandRunner runner;
    // Stays empty if no dialog appears, which makes the comparison below fail.
    QString opened;
    QTimer poll;
    poll.setInterval(10);
    // The tap does not return while the modal dialog runs, but the dialog's event loop still
    // serves timers. This one notes the class of the dialog and closes it; without it the test
    // would wait for a user. The cast gives null when no dialog is active, and that round does
    // nothing.
    QObject::connect(&poll, &QTimer::timeout, [&opened] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = dialog->metaObject()->className();
            dialog->reject();
        }
    });
    poll.start();
    Tap(screen->navButtons[2]);
    EXPECT_EQ(opened, "NetworkSettingDialog");
    EXPECT_EQ(screen->currentPage, 1);
}

// ---- painting and files -------------------------------------------------------

int YellowPixels(const QImage& image, const QRect& area)
{
    // Counts strong yellow, so faint blended edges of letters may be missed and callers compare
    // with rough minimums. Both edges of the area are included, as `QRect` defines them, and the
    // area must lie inside the image.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 180 && c.green() > 180 && c.blue() < 90;
        }
    return count;
}

// The version text is compared with its own drawing over the title bar's
// picture: another text, font or place changes the pixels. The places come
// from the frame as the screen lays it out (1000 pixels wide on a 1024-pixel
// screen).
TEST_F(SettingsScreenTest, TheTitleBarShowsTheSerialOfItsFileAndTheVersion)
{
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        // Leading blanks and a second word check that the serial is cut down to the first word.
        // The file must exist before `Build`, since the text is compared before the screen is
        // opened.
        work.write("serialNB.txt", "  SN-0042 second-word\n");
        Build(size);
        EXPECT_EQ(screen->serialText, "SN-0042");
        Open();
        const SettingsLayout& layout = screen->layout;
        const bool small = layout.small;
        const QImage shot = screen->grab().toImage();
        ASSERT_EQ(shot.width(), layout.Frame().width());
        if (size.width() == 1024)
            EXPECT_EQ(shot.width(), 1000);
        const int barHeight = layout.Px(small ? 30 : 50);
        // The version is placed from the right edge, so its start depends on the width of the
        // frame.
        const int versionX = shot.width() - layout.X(small ? 170 : 235);
        const QRect version(versionX, 0, shot.width() - versionX, barHeight);

        // Starts from the screen's own picture and redraws the version area. Both images are
        // brought to one format because images of different formats do not compare equal.
        QImage expected = shot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            // The inner block ends the painter before the image is compared.
            QPainter painter(&expected);
            painter.setClipRect(version);
            ASSERT_NE(gPixmap[9], nullptr);
            // The picture is stretched over the whole bar and clipped, because drawing it into the
            // version area alone would scale it differently.
            painter.drawPixmap(QRect(0, 0, shot.width(), barHeight), *gPixmap[9]);
            painter.setPen(Qt::yellow);
            painter.setFont(layout.Font(small ? 20 : 32));
            painter.drawText(version, Qt::AlignLeft | Qt::AlignVCenter, "V17.0.2.15");
        }
        const QImage seen = shot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Guards against a font that draws nothing, with which the two pictures would match
        // without any text.
        EXPECT_GT(YellowPixels(seen, version), 50);
        EXPECT_TRUE(seen.copy(version) == expected.copy(version)) << "the version text";
        EXPECT_GT(YellowPixels(seen, QRect(0, 0, 100, barHeight)), 20);
        // The strip ends 10 columns before the version, so the serial and the version must be the
        // only yellow at either side of it.
        EXPECT_EQ(YellowPixels(seen, QRect(120, 0, versionX - 130, barHeight)), 0);

        // The relative name has to reach the file written above, so the fixture's work folder must
        // be the current directory. A new screen without the file has an empty serial and draws
        // nothing there.
        QFile::remove("serialNB.txt");
        Build(size);
        EXPECT_TRUE(screen->serialText.isEmpty());
        Open();
        EXPECT_EQ(YellowPixels(screen->grab().toImage(), QRect(0, 0, 100, barHeight)), 0);
    }
}

// The first row of cyan heading ink in a column range, above `belowY`.
int FirstCyanRow(const QImage& image, int left, int right, int belowY)
{
    // Scans from the top and returns the first row with a matching pixel. `belowY` itself is
    // excluded, both columns are included, and -1 means no ink was found.
    for (int y = 0; y < belowY; ++y)
        for (int x = left; x <= right; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 80 && c.green() > 200 && c.blue() > 200)
                return y;
        }
    return -1;
}

// Large System page: in the multi-detection type the "Function Settings"
// heading moves up 7 pixels with the lines, the "Delay" heading stays
// where it is in the other types.
TEST_F(SettingsScreenTest, MultiDetectionRaisesTheFunctionHeadingButNotTheDelayHeading)
{
    // Keeps the row of the "Delay" heading from both rounds for the comparison after the loop.
    int delayTop[2] = {};
    for (int multi = 0; multi < 2; ++multi) {
        SCOPED_TRACE(multi);
        live.machineType = multi ? 4 : 0;
        live.detectNum = 8;
        Build(QSize(1920, 1080));
        Open();
        const QImage shot = screen->grab().toImage();
        // The headings' texts begin at x 30 and 930 of the frame, below the
        // 50-pixel title bar and above the section lines.
        delayTop[multi] = FirstCyanRow(shot.copy(0, 50, 300, 50), 30, 200, 50);
        // Both copies begin at row 50 of the frame, so their row numbers can be subtracted
        // directly.
        const int functionTop = FirstCyanRow(shot.copy(0, 50, 1300, 50), 930, 1200, 50);
        // Without these checks two missing headings would give -1 - (-1) = 0 and pass in the
        // standard type.
        ASSERT_GE(delayTop[multi], 0);
        ASSERT_GE(functionTop, 0);
        // Rows count downwards, so a raised heading has the smaller number: "Delay" at 20 and the
        // other at 13 give 7.
        EXPECT_EQ(delayTop[multi] - functionTop, multi ? 7 : 0);
    }
    EXPECT_EQ(delayTop[1], delayTop[0]);
}

TEST_F(SettingsScreenTest, TheScreenKeepsItsOwnRecordConnectionForItsLife)
{
    // Removed first, so that the folder found after `Build` can only have been made by it.
    QDir("paraGroup").removeRecursively();
    Build();
    EXPECT_TRUE(QSqlDatabase::contains("dbList"));
    // The connection is registered from construction on, but stays closed until a record file is
    // needed.
    EXPECT_FALSE(screen->listDb.isOpen());
    // A missing group folder is made.
    EXPECT_TRUE(QDir("paraGroup").exists());
    // The host owns the screen, so this destroys both, and the named connection has to go with
    // them. The fixture's plain pointer would dangle and is cleared next.
    host.reset();
    screen = nullptr;
    EXPECT_FALSE(QSqlDatabase::contains("dbList"));
}

}  // namespace
