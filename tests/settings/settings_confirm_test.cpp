// Confirm of the settings screen inside the real main window: the change
// record, the refusal, the question and its "no", the machine type's step
// plan, the save and what it applies, and the Camera page's actions on
// simulated cameras.

#include "settingswindowfixture.h"

#include "cyclehelpers.h"

#include "accesssettings.h"
#include "cameraglobals.h"
#include "camerasimulation.h"
#include "cammerwidget.h"
#include "checkbox.h"
#include "combobox.h"
#include "detectalgorithm.h"
#include "drawroiwidget.h"
#include "editbox.h"
#include "hcnetsdk.h"
#include "indexbutton.h"
#include "iofunctionnames.h"
#include "langtext.h"
#include "mojuwizard.h"
#include "passwordhash.h"
#include "resultimages.h"
#include "roistore.h"
#include "systemparam.h"
#include "tablerows.h"
#include "uilayout.h"
#include "wizardparawidget.h"

#include <QTest>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each test follows one path: Start builds the window, Open shows the settings screen, the test
// edits its controls or gSystemParamEdit, and Confirm taps the button with prepared answers. The
// outcome is then read from four places: the live record gSystemParam, the two database files
// through connections of their own, the call log of the simulated cameras, and the dialog texts
// that the answerer collected.
class ConfirmTest : public SettingsWindowTest {
protected:
    // The main window with `cameras` simulated MindVision cameras (none:
    // the two demo views).
    void Start(int cameras)
    {
        // The simulated cameras have to exist before StartWindow, since the views are built from
        // what is found at that moment. A fixture that wants a camera of another kind adds it
        // before calling Start, as ThermalConfirmTest does.
        for (int i = 0; i < cameras; ++i)
            AddCamera(true, "");
        StartWindow();
    }
    void Open()
    {
        window->SlotSystemPara();
        // An ASSERT in a helper leaves the helper, not the test that called it. If the screen does
        // not open, the failure is reported and the test carries on with its next line.
        ASSERT_TRUE(settings->isVisible());
    }
    // Taps Confirm; the dialogs it opens get these answers in turn (then
    // "no" / closed).
    void Confirm(std::deque<int> answers = {})
    {
        // The queue is replaced, so an answer left over from an earlier dialog can't reach this
        // one. The collected texts are not cleared here: a test that compares them after several
        // dialogs clears them itself or expects the sum.
        answerer.answers = std::move(answers);
        Tap(settings->navButtons[5]);
    }
    QStringList Records() const { return Remarks(work.filePath("RECORD.db")); }
    // A stored value of table sysparam, read through a connection of its own.
    QString Stored(const QString& key) const { return StoredIn(work.filePath("PARAM.db"), key); }
    static QString StoredIn(const QString& file, const QString& key)
    {
        // The value column holds text, and for many rows a list of numbers parted by spaces.
        // Callers split it and look at one position, so the order in which a row is written
        // matters to them.
        return NamedRow(file, "sysparam", key).value("value").toString();
    }
    // Runs one statement on PARAM.db through a connection of its own.
    void ExecOnParamDb(const QString& statement) const
    {
        ASSERT_TRUE(ExecOnFile(work.filePath("PARAM.db"), statement)) << statement.toStdString();
    }
    // Returns the arguments of the logged calls of one function, in call order. The name has to be
    // followed by a space or end the line, so a function whose name merely begins the same isn't
    // counted. "CameraSetExposureTime 60000" has a name of 21 characters, so the text from
    // position 22, "60000", is kept. For a call without arguments the position is limited to the
    // line's length, because substr throws beyond the end; the result is then an empty string.
    static std::vector<std::string> Calls(const std::string& name)
    {
        std::vector<std::string> calls;
        for (const std::string& line : CameraSimulation::CallLog())
            if (line.rfind(name + " ", 0) == 0 || line == name)
                calls.push_back(line.substr(std::min(line.size(), name.size() + 1)));
        return calls;
    }
};

bool SameRecord(const SystemParam& a, const SystemParam& b)
{
    // This compares raw bytes, so it also covers what stands behind the end of the password text.
    // Two records with equal fields but different bytes there count as different; a whole-record
    // copy passes.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- the change record --------------------------------------------------

struct RecordCase {
    const char* name;
    // An edit may go through the controls or write gSystemParamEdit directly. The second way
    // serves fields that this screen's controls don't set; Confirm has to keep such values when it
    // reads the controls.
    std::function<void(WizardParaWidget&)> edit;
    QString expected;
};

// The cases run one after another in the same window, and each saved edit is the starting point of
// the next. "Motion correction off" is a change only because the case before it switched the
// correction on, so the order of the table matters.
TEST_F(ConfirmTest, OneRecordNamesEveryChangeInTheOrderOfTheFields)
{
    Start(0);
    const QString base = "Modify the system parameters";
    const std::vector<RecordCase> cases = {
        {"delay and semi-automatic",
         [](WizardParaWidget& s) {
             s.delayBoxes[0]->setValue(10);
             s.semiAutoCheck->SetChecked(true);
         },
         base + ", The time delay for detection Prodis changed from 5 to 10, Semiauto is changed to active"},
        // Stored 0 is on.
        {"motion correction on", [](WizardParaWidget& s) { s.motionCorrectCheck->SetChecked(true); },
         base + ", Motion correcte is changed to active"},
        {"motion correction off", [](WizardParaWidget& s) { s.motionCorrectCheck->SetChecked(false); },
         base + ", Motion correcte is changed to deactive"},
        // As the Advanced page's password change leaves the editing copy.
        {"password",
         [](WizardParaWidget&) {
             // The hash is copied without a terminator. Clearing the field first supplies the zero
             // bytes behind it and removes the rest of any longer password, provided the hash is
             // shorter than the field.
             const QByteArray hash = PasswordHash::Make("4711");
             std::memset(gSystemParamEdit->password, 0, sizeof gSystemParamEdit->password);
             std::memcpy(gSystemParamEdit->password, hash.constData(), static_cast<size_t>(hash.size()));
         },
         base + ", the password has been modified"},
        // Fields without a fragment: the record is still written.
        {"output 9 and the debounce time",
         [](WizardParaWidget& s) {
             // Output 9 has index 8. The expression 1 - x flips a state of 0 or 1, so the field
             // differs from the live record whichever state it had.
             gSystemParamEdit->outputInitState[8] = 1 - gSystemParamEdit->outputInitState[8];
             s.debounceBox->setValue(s.debounceBox->value() + 3);
         },
         base},
        // Fragments in the order of the fields, whatever the order of edits;
        // camera numbers count from 1; the clamp switch has its own words.
        {"re-check, camera and clamp",
         [](WizardParaWidget& s) {
             // The clamp switch is edited first but is expected third in the record, and the
             // re-check count is edited third but expected first. A record built in the order of
             // the edits would fail here.
             s.stopClampCheck->SetChecked(true);
             gSystemParamEdit->adjustPlus[1] = 40;
             s.reDetectBox->setValue(2);
             s.templateNumBox->setValue(12);
         },
         base + ", The automatic redetecting times for detection Mold is changed from 0 to 2"
                ", The gain of camera 2 is changed from 32 to 40"
                ", Stop clamping when stopping detection is changed to Prohibit to clamp"
                ", Temp number is changed from 10 to 12"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        c.edit(*settings);
        // The records add up over the cases, so the check is for exactly one more than before.
        // That catches both a missing record and a change split over two.
        const int before = Records().size();
        // Without clearing, the first text would still be the question of the first case, and the
        // check of text 234 below would prove nothing for later cases.
        answerer.texts.clear();
        Confirm({QDialog::Accepted});
        EXPECT_FALSE(settings->isVisible());
        ASSERT_EQ(Records().size(), before + 1);
        EXPECT_EQ(Records().last(), c.expected);
        EXPECT_EQ(answerer.texts.value(0), LangText(234));
        // The edits are the live record now, and stored.
        EXPECT_TRUE(SameRecord(*gSystemParam, *gSystemParamEdit));
    }
    // These checks see the sum of all cases. Delay 10 comes from the first case, -1 from the case
    // that switched the motion correction off last (0 would be on), and 2 from the last case.
    EXPECT_EQ(gSystemParam->trigInDelay[0], 10);
    EXPECT_EQ(gSystemParam->motionCorrect, -1);
    EXPECT_EQ(gSystemParam->reCheckCount, 2);
    // A row stores its entries in one text parted by spaces, so the product delay is the first
    // part of "trigInDelay" and the semi-automatic switch the first part of "system1".
    EXPECT_EQ(Stored("trigInDelay").split(' ').value(0), "10");
    EXPECT_EQ(Stored("system1").split(' ').value(0), "1") << "semi-automatic";
    // The stored password is the hash; no record carries it.
    EXPECT_TRUE(PasswordHash::Matches("4711", Stored("password").toLatin1()));
    for (const QString& remark : Records())
        EXPECT_FALSE(remark.contains(Stored("password"))) << remark.toStdString();
    // The texts were last cleared at the start of the final case, so this list belongs to that
    // case alone: the question, then the note caused by the template number going from 10 to 12.
    EXPECT_EQ(answerer.texts, QStringList({LangText(234), LangText(276)})) << "the template number needs a restart";
}

// Every fragment of the change record, one field at a time: the live record
// is changed behind the open screen, so that Confirm finds that field (and
// only it) differing from what the controls read back, whether the screen
// has a control for it or not.
enum class Form { Value, Switch, Motion, Clamp, Row };

struct FragmentCase {
    const char* name;
    // It returns a reference so that the same entry can read the field, change it in the live
    // record and read it again after Confirm.
    std::function<int&(SystemParam&)> field;
    Form form;
    int row;        // the caption's row; Form::Row: the fragment's own row
    QString first;  // Form::Row: its first argument
};

// Builds the expected words from the language rows, so the test follows the language in use. A
// switch is described by its new value alone. The motion correction counts the other way round, so
// a change from -1 to 0 takes row 250 while an ordinary switch going to 0 takes row 251. The clamp
// switch has rows 252 and 253 for itself.
QString Fragment(const FragmentCase& c, int oldValue, int newValue)
{
    const QString from = QString::number(oldValue), to = QString::number(newValue);
    switch (c.form) {
    case Form::Value:
        return LangText(245).arg(LangText(c.row), from, to);
    case Form::Switch:
        return LangText(240).arg(LangText(c.row)) + LangText(newValue != 0 ? 250 : 251);
    case Form::Motion:
        return LangText(240).arg(LangText(c.row)) + LangText(newValue == 0 ? 250 : 251);
    case Form::Clamp:
        return LangText(240).arg(LangText(c.row)) + LangText(newValue != 0 ? 252 : 253);
    case Form::Row:
        return LangText(c.row).arg(c.first, from, to);
    }
    return QString();
}

// Each pass undoes its own change. With a field at 5, the live record is set to 6 behind the
// screen, Confirm still reads 5 and saves it, and the record says "from 6 to 5". The live record
// then holds 5 again, so the next case starts from an unchanged set-up.
TEST_F(ConfirmTest, EveryFieldOfTheChangeRecordHasItsOwnFragment)
{
    Start(0);
    using P = SystemParam;
    // Both helpers turn a pointer to a member into an accessor. The explicit int& return type is
    // needed, as a lambda would otherwise return a copy and the test couldn't write to the field.
    auto scalar = [](int P::*f) { return [f](P& p) -> int& { return p.*f; }; };
    // The member's type is left to deduction because the arrays need not have the same length; the
    // index is fixed when the case is built.
    auto entry = [](auto f, int i) { return [f, i](P& p) -> int& { return (p.*f)[i]; }; };
    std::vector<FragmentCase> cases = {
        {"product delay", entry(&P::trigInDelay, 0), Form::Row, 236, LangText(263)},
        {"mould delay", entry(&P::trigInDelay, 1), Form::Row, 236, LangText(264)},
        {"re-check", scalar(&P::reCheckCount), Form::Row, 239, LangText(264)},
        {"filter size", scalar(&P::filterSize), Form::Value, 22},
        {"alarm area", scalar(&P::alarmArea), Form::Value, 24},
        {"semi-automatic", scalar(&P::semiAuto), Form::Switch, 174},
        {"product step", scalar(&P::prodDetectEnabled), Form::Switch, 175},
        {"motion correction", scalar(&P::motionCorrect), Form::Motion, 176},
        {"two same", scalar(&P::syncMoldParams), Form::Switch, 177},
        {"template update", scalar(&P::templateAutoUpdate), Form::Switch, 400},
    };
    // The first and the last of the eight camera entries stand for all. The record names them 1
    // and 8. The window has just two demo views here, so this also shows that entries without a
    // camera are compared and recorded.
    for (int camera : {0, 7}) {
        const QString number = QString::number(camera + 1);
        const std::pair<int (P::*)[8], int> rows[] = {
            {&P::exposeTime, 237}, {&P::adjustPlus, 238}, {&P::sharp, 246},
            {&P::contrast, 247},   {&P::gamma, 365},      {&P::distance, 576},
            {&P::temperatureRange, 577},
        };
        for (const auto& [field, row] : rows)
            cases.push_back({"camera setting", entry(field, camera), Form::Row, row, number});
    }
    const std::vector<FragmentCase> rest = {
        {"speed", scalar(&P::grabSpeed), Form::Value, 244},
        {"colour camera", scalar(&P::colorCamera), Form::Switch, 270},
        {"gray channel", scalar(&P::grayChannel), Form::Switch, 271},
        {"match brightness", scalar(&P::matchBrightness), Form::Switch, 582},
        {"automatic shading", scalar(&P::autoWdr), Form::Switch, 388},
        {"no lens optimization", scalar(&P::noLensOptimize), Form::Switch, 337},
        {"external trigger", scalar(&P::externalTrigger), Form::Switch, 519},
        {"defect", scalar(&P::defectEnabled), Form::Switch, 196},
        {"spot", scalar(&P::spotEnabled), Form::Switch, 197},
        {"ignore area", scalar(&P::ignoreAreaEnabled), Form::Switch, 198},
        {"manual locate", scalar(&P::manualLocateEnabled), Form::Switch, 199},
        {"angle correction", scalar(&P::angleCorrection), Form::Switch, 583},
        {"all parameters", scalar(&P::showAllParams), Form::Switch, 200},
        {"black area", scalar(&P::blackAreaEnabled), Form::Switch, 390},
        {"white area", scalar(&P::whiteAreaEnabled), Form::Switch, 391},
        {"white number", scalar(&P::whiteNumberEnabled), Form::Switch, 520},
        {"similarity", scalar(&P::similarityEnabled), Form::Switch, 397},
        {"temperature alarm", scalar(&P::temperatureAlarm), Form::Switch, 570},
        {"IO port", scalar(&P::serialPort), Form::Value, 269},
        {"input time-out", scalar(&P::inputTimeout), Form::Value, 336},
        {"pre-cut", scalar(&P::preCut), Form::Value, 166},
        {"ejector pulse", scalar(&P::ejectorPulse), Form::Value, 168},
        {"clamp pulse", scalar(&P::clampPulse), Form::Value, 169},
        {"input 4", scalar(&P::input4Use), Form::Value, 203},
        {"output 4", scalar(&P::output4Use), Form::Value, 334},
        {"output 1 state", entry(&P::outputInitState, 0), Form::Value, 273},
        {"output 2 state", entry(&P::outputInitState, 1), Form::Value, 274},
        {"alarm state", entry(&P::outputInitState, 2), Form::Value, 275},
        {"output 4 state", entry(&P::outputInitState, 3), Form::Value, 281},
        {"cut ejector when clamping", scalar(&P::cutEjectorOnClamp), Form::Switch, 178},
        {"no clamp when stopped", scalar(&P::noClampWhenStopped), Form::Clamp, 179},
        {"no ejector control", scalar(&P::noEjectorCtrlInProd), Form::Switch, 192},
        {"ejector pulse on NG", scalar(&P::ejectorPulseOnNg), Form::Switch, 190},
        {"cut clamp after mould OK", scalar(&P::cutClampAfterMoldOk), Form::Switch, 193},
        {"door clears alarm", scalar(&P::openDoorClearsAlarm), Form::Switch, 195},
        {"door triggers", scalar(&P::doorTriggersDetect), Form::Switch, 265},
        {"OK and NG pulses", scalar(&P::okNgPulse), Form::Switch, 202},
        {"template number", scalar(&P::templateNum), Form::Value, 185},
        {"NG pictures", scalar(&P::ngImageCount), Form::Value, 186},
        {"OK pictures", scalar(&P::okImageCount), Form::Value, 187},
        {"amplify", scalar(&P::diffAmplify), Form::Value, 188},
        {"logout", scalar(&P::autoLogoutTime), Form::Value, 189},
        {"offset", scalar(&P::maxOffset), Form::Value, 213},
        {"screen off", scalar(&P::screenOffTime), Form::Value, 243},
        {"least spot", scalar(&P::minSpot), Form::Value, 181},
        {"angle", scalar(&P::rotateAngle), Form::Value, 403},
        {"password: no check", scalar(&P::pswNoCheck), Form::Switch, 194},
        {"password: add template", scalar(&P::pswAddTemplate), Form::Switch, 341},
        {"password: ignore alarm", scalar(&P::pswIgnoreAlarm), Form::Switch, 342},
        {"automatic area", scalar(&P::autoArea), Form::Switch, 191},
        {"save OK record", scalar(&P::saveProdOkRecord), Form::Switch, 389},
        {"passwords", scalar(&P::isPswUsed), Form::Switch, 170},
    };
    cases.insert(cases.end(), rest.begin(), rest.end());
    for (const FragmentCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.first.toStdString());
        // The screen must be open before the live record is touched. Changed earlier, the new
        // value would be loaded into the controls, and Confirm would find no difference to record.
        Open();
        int& live = c.field(*gSystemParam);
        const int value = live;
        // Picks a value that surely differs and still suits the field: a switch goes to 0 from any
        // non-zero value and to 1 from 0, the motion correction moves between 0 and -1, and a
        // number goes up by one.
        switch (c.form) {
        case Form::Switch:
        case Form::Clamp:
            live = value ? 0 : 1;
            break;
        case Form::Motion:
            live = value == 0 ? -1 : 0;
            break;
        default:
            live = value + 1;
        }
        // This has to be a copy. "live" refers to the record itself, and Confirm writes the value
        // read from the screen back into it, so afterwards the reference no longer shows the old
        // value.
        const int old = live;
        Confirm({QDialog::Accepted});
        ASSERT_FALSE(settings->isVisible());
        EXPECT_EQ(c.field(*gSystemParam), value);
        EXPECT_EQ(Records().last(), LangText(235) + Fragment(c, old, value));
    }

    // The mould side and the password have no field caption.
    Open();
    // The live side is the old one in the record, so the fragment runs from the name of side 2 to
    // the name of the side the screen shows. Sides are recorded by name, not by number.
    gSystemParam->moldSide = 2;
    Confirm({QDialog::Accepted});
    EXPECT_EQ(Records().last(), LangText(235) + LangText(245).arg(LangText(264), LangText(383), LangText(376)));
    Open();
    // The fragment for the password has no place for a value, so neither the old nor the new one
    // appears in the record.
    std::strcpy(gSystemParam->password, "another");
    Confirm({QDialog::Accepted});
    EXPECT_EQ(Records().last(), LangText(235) + LangText(249));
}

// The algorithms with parameters of their own per ROI force "Display all
// the parameters" on when it was off (and the change is logged); defect and
// similarity detection leave it as it was.
TEST_F(ConfirmTest, EachAlgorithmWithItsOwnParametersTurnsDisplayAllParametersOnAndLogsIt)
{
    Start(0);
    const struct {
        const char* name;
        // A pointer to the member rather than to the box itself, so the table can be written
        // without a window object; settings->*c.box then finds the box on the screen.
        CheckBox* WizardParaWidget::*box;
        int captionRow;
        bool forces;
        bool shownFirst;  // the record's fragments go by the order of the fields
    } cases[] = {
        {"spot", &WizardParaWidget::spotCheck, 197, true, false},
        {"white area", &WizardParaWidget::whiteAreaCheck, 391, true, true},
        {"black area", &WizardParaWidget::blackAreaCheck, 390, true, true},
        {"white number", &WizardParaWidget::whiteNumberCheck, 520, true, true},
        {"temperature alarm", &WizardParaWidget::temperatureAlarmCheck, 570, true, true},
        {"defect", &WizardParaWidget::defectCheck, 196, false, false},
        {"similarity", &WizardParaWidget::similarityCheck, 397, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Defect detection alone on, the box off.
        SystemParam& p = *gSystemParam;
        // The start state is written to the live record before Open, so that the screen loads it
        // and the tick below is the one change the user makes.
        p.spotEnabled = p.whiteAreaEnabled = p.blackAreaEnabled = p.whiteNumberEnabled = p.temperatureAlarm = 0;
        p.similarityEnabled = 0;
        // Confirm refuses a set-up without any detection algorithm, so defect detection normally
        // stays on beside the tested one. In its own case it starts off, otherwise ticking it
        // would change nothing; by the time of Confirm it is on again.
        p.defectEnabled = c.box == &WizardParaWidget::defectCheck ? 0 : 1;
        p.showAllParams = 0;
        Open();
        ASSERT_FALSE(settings->showAllParamsCheck->IsChecked());
        (settings->*c.box)->SetChecked(true);
        Confirm({QDialog::Accepted});
        ASSERT_FALSE(settings->isVisible());
        // The box on the screen is checked as well as the saved field: forcing the setting on has
        // to show in both.
        EXPECT_EQ(settings->showAllParamsCheck->IsChecked(), c.forces);
        EXPECT_EQ(gSystemParam->showAllParams, c.forces ? 1 : 0);
        const QString switched = LangText(240).arg(LangText(c.captionRow)) + LangText(250);
        const QString shown = c.forces ? LangText(240).arg(LangText(200)) + LangText(250) : QString();
        // For white area the fragment of "Display all the parameters" comes first, for spot it
        // comes second, because the fragments go by the fields and not by cause and effect. Where
        // nothing is forced, "shown" is empty and both orders give the same text.
        EXPECT_EQ(Records().last(), LangText(235) + (c.shownFirst ? shown + switched : switched + shown));
    }
}

TEST_F(ConfirmTest, WithoutEditsNothingIsAskedOrRecordedAndTheServiceLevelEnds)
{
    Start(0);
    // Stored values that are no entry of their combo: the combo shows none
    // and leaves the field as it is.
    gSystemParam->input4Use = 7;
    gSystemParam->serialPort = 9;
    // The loop value serves twice: it switches the use of passwords and is the access level
    // expected at the end. With passwords in use the level falls from 2 to 1, without them to 0.
    for (int passwords : {0, 1}) {
        SCOPED_TRACE(passwords);
        gSystemParam->isPswUsed = passwords;
        window->accessLevel = 1;
        Open();
        // The level is raised after the screen is open, as a service login on the open screen
        // would leave it. Confirm has to take it back even though there is nothing to save.
        window->accessLevel = 2;
        const QStringList records = Records();
        const SystemParam live = *gSystemParam;
        // No answers are queued, so any question would be answered "no" and its text collected.
        // The empty list below therefore proves that no dialog came up at all.
        Confirm();
        EXPECT_FALSE(settings->isVisible());
        EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join('|').toStdString();
        EXPECT_EQ(Records(), records);
        EXPECT_TRUE(SameRecord(*gSystemParam, live));
        EXPECT_EQ(window->accessLevel, passwords);
    }
}

// ---- refusal -------------------------------------------------------------------

TEST_F(ConfirmTest, ASetUpWithoutDetectionAlgorithmIsRefusedAndAnyOneOfTheSevenIsEnough)
{
    Start(0);
    gSystemParam->isPswUsed = 1;
    window->accessLevel = 1;
    Open();
    window->accessLevel = 2;
    const SystemParam live = *gSystemParam;
    const QStringList records = Records();
    WizardParaWidget& s = *settings;
    // At least one of these has to be on for Confirm to go on. A new detection algorithm would
    // have to be added here and to the condition in Confirm.
    CheckBox* seven[] = {s.defectCheck,   s.spotCheck,        s.whiteAreaCheck,      s.whiteNumberCheck,
                         s.blackAreaCheck, s.temperatureAlarmCheck, s.similarityCheck};
    for (CheckBox* box : seven)
        box->SetChecked(false);
    // These three are no detection algorithm.
    s.ignoreAreaCheck->SetChecked(true);
    s.manualLocateCheck->SetChecked(true);
    s.angleCorrectionCheck->SetChecked(true);
    // An edit that has nothing to do with the refusal. It shows that the controls are read into
    // gSystemParamEdit before the check, while the live record stays as it was.
    s.semiAutoCheck->SetChecked(true);
    // The answer closes the refusal message. Had the question followed, it would have appeared as
    // a second text in the list.
    Confirm({QDialog::Accepted});

    EXPECT_EQ(answerer.texts, QStringList({LangText(232)}));
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(window->accessLevel, 1) << "the service level ends at a refused Confirm too";
    EXPECT_EQ(Records(), records);
    EXPECT_TRUE(SameRecord(*gSystemParam, live));
    EXPECT_EQ(gSystemParamEdit->semiAuto, 1) << "the editing copy keeps what was read";
    EXPECT_EQ(gSystemParamEdit->defectEnabled, 0);

    // Any one of the seven lets Confirm go on to its question.
    for (CheckBox* box : seven) {
        SCOPED_TRACE(box->text().toStdString());
        // Each pass starts with all seven off, so this box is the single reason why Confirm gets
        // past the refusal. The question is then answered "no", which closes the screen without
        // saving.
        box->SetChecked(true);
        answerer.texts.clear();
        Confirm();
        EXPECT_EQ(answerer.texts.value(0), LangText(234));
        EXPECT_FALSE(settings->isVisible());
        // Opening loads the live record again, which still has an algorithm on because nothing was
        // saved. The seven boxes therefore have to be cleared anew for the next pass.
        Open();
        for (CheckBox* other : seven)
            other->SetChecked(false);
    }
}

// ---- "no" and the camera previews -------------------------------------------------

TEST_F(ConfirmTest, NoPutsBackTheCamerasThatThePreviewChanged)
{
    Start(2);
    // The live values are set before Open and differ between the cameras, so a value sent to the
    // wrong camera would show in the log: 30 and 45 ms become 30000 and 45000.
    gSystemParam->exposeTime[0] = 30;
    gSystemParam->exposeTime[1] = 45;
    gSystemParam->adjustPlus[1] = 20;
    gSystemParam->autoWdr = 0;
    Open();
    WizardParaWidget& s = *settings;

    // Camera 2: exposure and gain, shown at once.
    CameraSimulation::ClearCallLog();
    Tap(s.switchCameraButton);
    ASSERT_EQ(s.currentCamera, 1);
    EXPECT_EQ(window->showCamera, 1);
    EXPECT_EQ(s.exposureBox->value(), 45);
    s.exposureBox->setValue(60);
    s.gainBox->setValue(40);
    // The record holds milliseconds and the camera call takes microseconds, so 60 arrives as
    // 60000. The last call is compared because switching to the camera may already have sent its
    // earlier settings.
    EXPECT_EQ(Calls("CameraSetExposureTime").back(), "60000");
    EXPECT_EQ(Calls("CameraSetAnalogGain").back(), "40");
    // The preview changes the camera and the editing copy but not the live record. That difference
    // is what a "no" relies on to find the cameras to put back and the values to send them.
    EXPECT_EQ(gSystemParamEdit->exposeTime[1], 60);
    EXPECT_EQ(gSystemParam->exposeTime[1], 45);

    // "No": camera 2 gets its live exposure and gain back; camera 1, whose
    // settings were not changed, is not touched.
    CameraSimulation::ClearCallLog();
    const QStringList records = Records();
    Confirm();
    EXPECT_EQ(answerer.texts, QStringList({LangText(234)}));
    EXPECT_FALSE(settings->isVisible());
    // The whole list is compared, not just its end. A single entry of 45000 means that camera 2
    // was put back once and that camera 1 received nothing.
    EXPECT_EQ(Calls("CameraSetExposureTime"), std::vector<std::string>{"45000"});
    EXPECT_EQ(Calls("CameraSetAnalogGain"), std::vector<std::string>{"20"});
    EXPECT_TRUE(SameRecord(*gSystemParamEdit, *gSystemParam));
    EXPECT_EQ(gSystemParam->exposeTime[1], 45);
    EXPECT_EQ(Records(), records);

    // Automatic shading drives every camera: "no" puts back the exposure
    // (and with it the shading) of both.
    Open();
    s.factoryParamCheck->SetChecked(true);
    CameraSimulation::ClearCallLog();
    s.autoShadingCheck->SetChecked(true);
    EXPECT_EQ(Calls("CameraCommonCall"),
              (std::vector<std::string>{"set_awdr_enable(true)", "set_awdr_enable(true)"}));
    EXPECT_EQ(gSystemParamEdit->autoWdr, 2) << "the check state as given";
    CameraSimulation::ClearCallLog();
    Confirm();
    // The order is that of the cameras: 30 ms for the first, 45 ms for the second. Neither
    // exposure was edited here, so the changed shading alone is enough to have both sent again.
    EXPECT_EQ(Calls("CameraSetExposureTime"), (std::vector<std::string>{"30000", "45000"}));
    EXPECT_EQ(Calls("CameraCommonCall"),
              (std::vector<std::string>{"set_awdr_enable(false)", "set_awdr_enable(false)"}));
    EXPECT_EQ(gSystemParam->autoWdr, 0);
}

// A "no" has to undo what the restore did to the camera itself, not just to the boxes. Each
// setting is compared on its own, and those that differ from the live record are sent again.
TEST_F(ConfirmTest, NoAfterRestoringTheFactorySettingsGivesTheCameraItsLiveSettingsBack)
{
    Start(1);
    gSystemParam->exposeTime[0] = 30;
    gSystemParam->adjustPlus[0] = 20;
    gSystemParam->sharp[0] = 0;  // as the factory set: not sent again
    Open();
    WizardParaWidget& s = *settings;

    // The answer is queued directly, as this tap goes to the restore button and not through the
    // Confirm helper.
    answerer.answers = {QDialog::Accepted};
    Tap(s.restoreCameraButton);
    EXPECT_EQ(answerer.texts, QStringList({LangText(527)}));
    // The simulated factory set: 10 ms, gain, sharpness, contrast, gamma 0.
    EXPECT_EQ(s.exposureBox->value(), 10);
    // After a restore the boxes and the editing copy take over what the camera now has, while the
    // live record keeps its 30 ms. Saving would store the factory values; "no" still has the old
    // ones to go back to.
    EXPECT_EQ(gSystemParamEdit->exposeTime[0], 10);
    EXPECT_EQ(gSystemParamEdit->adjustPlus[0], 0);
    EXPECT_EQ(gSystemParam->exposeTime[0], 30);

    CameraSimulation::ClearCallLog();
    Confirm();
    EXPECT_EQ(Calls("CameraSetExposureTime"), std::vector<std::string>{"30000"});
    EXPECT_EQ(Calls("CameraSetAnalogGain"), std::vector<std::string>{"20"});
    // The live sharpness is 0 and the factory set left 0, so there is no difference and no call.
    // Contrast and gamma differ from the factory's 0 and are sent once each.
    EXPECT_TRUE(Calls("CameraSetSharpness").empty());
    EXPECT_EQ(Calls("CameraSetContrast").size(), 1u);
    EXPECT_EQ(Calls("CameraSetGamma").size(), 1u);
    EXPECT_EQ(gSystemParam->exposeTime[0], 30);

    // A restore answered "no" changes nothing.
    Open();
    answerer.texts.clear();
    // The answer queue is empty after the last Confirm, so the question gets a "no" and the
    // editing copy still holds the live 30 ms.
    Tap(s.restoreCameraButton);
    EXPECT_EQ(gSystemParamEdit->exposeTime[0], 30);
}

// Stepping through two cameras: NoPutsBackTheCamerasThatThePreviewChanged
// and OnePushFocusIsForTheNetworkThermalCameraOnly. With one camera the
// button does nothing at all: the view keeps its zoom (a camera change
// resets it) and the camera receives no setting again.
TEST_F(ConfirmTest, SwitchCameraDoesNothingWithOneCamera)
{
    Start(1);
    Open();
    // A zoom set by hand serves as a marker: had the button gone through a camera change, even one
    // from the camera to itself, the zoom would have been reset.
    window->zoomScale = 2.0;
    CameraSimulation::ClearCallLog();
    Tap(settings->switchCameraButton);
    EXPECT_EQ(settings->currentCamera, 0);
    EXPECT_EQ(window->zoomScale, 2.0);
    EXPECT_TRUE(Calls("CameraSetExposureTime").empty());
    EXPECT_TRUE(Calls("CameraSetAnalogGain").empty());
}

// ---- the save --------------------------------------------------------------------

TEST_F(ConfirmTest, ASaveTheDatabaseRefusesIsShownRecordedAndLeavesTheLiveRecordAsStored)
{
    Start(1);
    gSystemParam->exposeTime[0] = 30;
    const SystemParam live = *gSystemParam;
    const QString stored = Stored("system1");
    // The SQLite trigger makes each update of a sysparam row fail, while reading still works, so
    // Stored can be used afterwards. The change record lies in a file of its own and can still be
    // written, which the test needs for its last checks.
    ExecOnParamDb("CREATE TRIGGER refuse BEFORE UPDATE ON sysparam BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Open();
    settings->semiAutoCheck->SetChecked(true);
    settings->exposureBox->setValue(50);
    CameraSimulation::ClearCallLog();
    Confirm({QDialog::Accepted});

    // The save is tried after the question was accepted, so the error message comes second. The
    // screen closes all the same.
    EXPECT_EQ(answerer.texts, QStringList({LangText(234), LangText(160)}));
    EXPECT_FALSE(settings->isVisible());
    // Both records must fall back to the values from before. If the live record kept the edits,
    // the machine would run with settings that are gone at the next start.
    EXPECT_TRUE(SameRecord(*gSystemParam, live));
    EXPECT_TRUE(SameRecord(*gSystemParamEdit, live));
    EXPECT_EQ(Stored("system1"), stored);
    // The record is written despite the failure: first the fragments of what was tried, then the
    // error text behind a colon, so that the log shows the attempt and how it ended.
    EXPECT_EQ(Records().last(), "Modify the system parameters, Semiauto is changed to active"
                                ", The exposure time of camera 1is changed from 30 to 50 "
                                ": System parameter file error, please restore parameter group or contact supplier");
    // The camera runs with the stored exposure again.
    EXPECT_EQ(Calls("CameraSetExposureTime"), std::vector<std::string>{"30000"});
}

// ---- machine type and step plan ---------------------------------------------------

struct PlanCase {
    const char* name;
    int type;
    int side;
    int semiAuto;
    int prod;
    // As many entries are compared as the list holds. The types with one mould give two, and
    // nothing is said about their further steps.
    std::vector<int> enabled;  // stepEnabled[0..3]
    std::vector<int> trig;     // stepTrigInput[0], [1]
    int leftMold;              // 7: left as it was
    int steps;
};

// Steps 0 and 1 belong to the left mould, 2 and 3 to the right, with the product step first in
// each pair. Left gives {1,1,0,0}, right {0,0,1,1}. Without the product step the first of each
// pair falls away: "two-colour both" becomes {0,1,0,1} and "turntable right semi" {0,0,0,1}. The
// types with one mould use just the first pair.
TEST_F(ConfirmTest, TheMachineTypeAndMouldSideSetTheStepPlanAtOnce)
{
    Start(0);
    const std::vector<PlanCase> cases = {
        {"two-colour left", 1, 0, 0, 1, {1, 1, 0, 0}, {0, 2}, 1, 4},
        {"two-colour right", 1, 1, 0, 1, {0, 0, 1, 1}, {0, 3}, 0, 4},
        {"two-colour both", 1, 2, 1, 0, {0, 1, 0, 1}, {0, 255}, 7, 4},
        {"turntable left semi", 2, 0, 1, 1, {1, 1, 0, 0}, {0, 2}, 1, 4},
        {"turntable left", 2, 0, 0, 1, {1, 1, 0, 0}, {0, 0}, 1, 4},
        {"turntable right", 2, 1, 0, 1, {0, 0, 1, 1}, {3, 3}, 0, 4},
        {"turntable right semi", 2, 1, 1, 0, {0, 0, 0, 1}, {3, 2}, 0, 4},
        {"turntable both", 2, 2, 0, 1, {1, 1, 1, 1}, {255, 255}, 7, 4},
        {"turntable both semi", 2, 2, 1, 1, {1, 1, 1, 1}, {255, 2}, 7, 4},
        {"standard semi", 0, 2, 1, 0, {0, 1}, {0, 2}, 7, 2},
        {"auto parts", 3, 2, 0, 1, {1, 1}, {0, 0}, 7, 2},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        WizardParaWidget& s = *settings;
        s.machineTypeCombo->setCurrentIndex(c.type);
        s.moldSideCombo->setCurrentIndex(c.side);
        s.semiAutoCheck->SetChecked(c.semiAuto != 0);
        s.prodDetectCheck->SetChecked(c.prod != 0);
        // 7 is a marker that no case sets by itself. Left has to turn it into 1 and right into 0;
        // where both moulds or a single one are in use it has to survive.
        window->leftMoldActive = 7;
        Confirm({QDialog::Accepted});
        const SystemParam& p = *gSystemParam;
        EXPECT_EQ(p.machineType, c.type);
        // Between these types the running type and the one for the next start move together. They
        // part when multi-detection is involved, as a later test shows.
        EXPECT_EQ(p.nextMachineType, c.type);
        EXPECT_EQ(p.outputNum, 4);
        EXPECT_EQ(std::vector<int>(p.stepEnabled, p.stepEnabled + c.enabled.size()), c.enabled);
        EXPECT_EQ(std::vector<int>(p.stepTrigInput, p.stepTrigInput + 2), c.trig);
        EXPECT_EQ(window->leftMoldActive, c.leftMold);
        // The count is the length of the plan, not the number of enabled steps: "two-colour left"
        // enables two steps and still counts four.
        EXPECT_EQ(gDetectStepCount, c.steps);
        EXPECT_TRUE(SameRecord(p, *gSystemParamEdit));
    }
    // Auto parts without ejector pulses: outputs 5 to 8 idle in state 1.
    for (int o = 4; o < 8; ++o)
        EXPECT_EQ(gSystemParam->outputInitState[o], 1);
    // The texts were not cleared during the loop, so this one check covers all the cases: none of
    // these type changes brought the restart note.
    EXPECT_FALSE(answerer.texts.contains(LangText(277)));
}

TEST_F(ConfirmTest, AMouldSideChangeIsRecordedWithTheSideNames)
{
    Start(0);
    Open();
    // The machine type is changed and saved by itself first, so that the next record contains the
    // change of the side and nothing else.
    settings->machineTypeCombo->setCurrentIndex(1);
    Confirm({QDialog::Accepted});
    Open();
    settings->moldSideCombo->setCurrentIndex(2);
    Confirm({QDialog::Accepted});
    EXPECT_EQ(Records().last(), "Modify the system parameters, Mold is changed from Left mold to All molds");
    // Sides 2 and 3 are both "All molds": a stored 3 is not read back as 2.
    gSystemParam->moldSide = 3;
    const QStringList records = Records();
    Open();
    Confirm();
    EXPECT_EQ(Records(), records);
    EXPECT_EQ(gSystemParam->moldSide, 3);
}

TEST_F(ConfirmTest, ToOrFromMultiDetectionTheChoiceIsOnlySavedAndARestartIsNoted)
{
    Start(0);
    // A copy from before the change, to show later that the step plan in use was left alone.
    const SystemParam live = *gSystemParam;
    Open();
    settings->machineTypeCombo->setCurrentIndex(4);
    Confirm({QDialog::Accepted});
    EXPECT_EQ(Records().last(), "Modify the system parameters");
    EXPECT_EQ(answerer.texts, QStringList({LangText(234), LangText(277)}));
    // The running type stays 0 and the choice waits in nextMachineType. Steps and screens still
    // fit the old type, so switching the running type here would leave them out of step with it.
    EXPECT_EQ(gSystemParam->machineType, 0);
    EXPECT_EQ(gSystemParam->nextMachineType, 4);
    EXPECT_EQ(gDetectStepCount, 2);
    EXPECT_EQ(std::vector<int>(gSystemParam->stepEnabled, gSystemParam->stepEnabled + 8),
              std::vector<int>(live.stepEnabled, live.stepEnabled + 8));
    // Saved in the place of the machine type, so that the next start loads it.
    EXPECT_EQ(Stored("numFailDetect").split(' ').value(0), "4");
}

// The multi-detection type as the start-up loads it from PARAM.db, with
// IO names from "name.txt".
class MultiDetectionConfirmTest : public ConfirmTest {
protected:
    // The order matters: the base class prepares the working folder and its PARAM.db first, then
    // the type and the names are written, and only then does the window start and load them. The
    // first number of the "numFailDetect" row is the machine type, here 4.
    void SetUp() override
    {
        ConfirmTest::SetUp();
        ExecOnParamDb("update sysparam set value = '4 0 0 0 1 0 0 0' where name = 'numFailDetect'");
        work.write("name.txt", "N0\nN1\nN2\nN3\nN4\nN5\nN6\nN7\n");
        Start(0);
        ASSERT_EQ(gSystemParam->machineType, 4);
        // The tests use the control of output 9 without asking whether it exists, so its absence
        // has to stop the set-up here.
        ASSERT_NE(settings->outputInitCombos[8], nullptr);
    }
};

TEST_F(MultiDetectionConfirmTest, FurtherDelaysAndOutputsAreSavedWithoutAFragmentAndTheIoNamesComeFromTheFunctions)
{
    // Shows that the names really came from the file at the start. Without this the comparison at
    // the end could pass without Confirm having replaced anything.
    ASSERT_EQ(gIoNames[1], "N1");
    Open();
    WizardParaWidget& s = *settings;
    s.delayBoxes[2]->setValue(s.delayBoxes[2]->value() + 10);
    // The combo has the indices 0 and 1 in use, so 1 - index picks the other one and makes sure
    // there is a change to save.
    s.outputInitCombos[8]->setCurrentIndex(1 - s.outputInitCombos[8]->currentIndex());
    const int output9 = s.outputInitCombos[8]->currentIndex();
    // The IO plan screen leaves three steps on IO rows 0 to 2.
    gSystemParamEdit->detectNum = 3;
    // Steps 0 to 2 take the rows of the same number, and -1 marks a step without a row. The count
    // of 3 and the three rows have to agree.
    for (int i = 0; i < 8; ++i)
        gSystemParamEdit->stepIoRow[i] = i < 3 ? i : -1;
    gSystemParamEdit->inputFunc[0] = 2;
    // What the cycle kept of the old plan's steps.
    for (int c = 0; c < 8; ++c)
        for (int step = 0; step < 8; ++step)
            window->resultCode[c][step] = 5;
    // Leftovers of the old plan: results of 5 in each step and three cameras still awaited in step
    // 2. If they stayed after the count changed, the new step 2 would begin with a result and a
    // wait that no detection had produced.
    window->pendingCameras[2] = 3;
    Confirm({QDialog::Accepted});

    EXPECT_EQ(Records().last(), "Modify the system parameters");
    // The ROI editor offers the three steps, and nothing of the old count is
    // pending in them.
    ASSERT_NE(window->drawRoiWidget, nullptr);
    EXPECT_EQ(window->drawRoiWidget->stepCombo->count(), 3);
    EXPECT_EQ(window->drawRoiWidget->stepCombo->itemText(2), LangText(479));
    for (int c = 0; c < 8; ++c)
        for (int step = 0; step < 3; ++step)
            EXPECT_EQ(window->resultCode[c][step], 0) << "camera " << c << ", step " << step;
    EXPECT_EQ(window->pendingCameras[2], 0);
    EXPECT_EQ(gSystemParam->outputInitState[8], output9);
    EXPECT_EQ(gDetectStepCount, 3);
    // In multi-detection the number of outputs follows the number of steps, 3 here, while the
    // other machine types of this document's plan table have 4.
    EXPECT_EQ(gSystemParam->outputNum, 3);
    EXPECT_EQ(std::vector<int>(gSystemParam->stepEnabled, gSystemParam->stepEnabled + 4),
              (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(std::vector<int>(gSystemParam->activeStepIoRow, gSystemParam->activeStepIoRow + 3),
              (std::vector<int>{0, 1, 2}));
    // With three steps the index 2 is the last one. Both step counters stand there after Confirm,
    // so that the next advance begins with step 0.
    EXPECT_EQ(window->currentStep, 2);
    EXPECT_EQ(window->multiStep, 2);
    EXPECT_EQ(window->indexButton->stepCombo->count(), 3);
    // "name.txt" gives way to the function names.
    EXPECT_EQ(gIoNames[0], gIoFunctionNames[14 + 2][1]);
    // Rows whose function was not edited are renamed too, so the whole table is rebuilt and not
    // just the row that changed.
    EXPECT_EQ(gIoNames[1], LangText(302));
    EXPECT_EQ(gIoNames[11], LangText(307));
}

// ---- what Confirm applies ----------------------------------------------------------

TEST_F(ConfirmTest, TriggerModeFrameRateAndRestartNotesFollowASavedChange)
{
    Start(2);
    Open();
    WizardParaWidget& s = *settings;
    s.externalTriggerCheck->SetChecked(true);
    s.speedBox->setValue(s.speedBox->value() + 2);
    s.okRecordBox->setValue(s.okRecordBox->value() + 1);
    // The colour camera and the gray channel both wait for the next start, yet they share one
    // note. The list below therefore holds 309 once, beside 276 for the number of OK pictures.
    s.colorCameraCheck->SetChecked(false);
    s.grayChannelCheck->SetChecked(!s.grayChannelCheck->IsChecked());
    // Starting the window sends settings to the cameras as well. Clearing the log here leaves just
    // the calls that Confirm makes.
    CameraSimulation::ClearCallLog();
    Confirm({QDialog::Accepted});

    // Each note waits for its Confirm before the next.
    EXPECT_EQ(answerer.texts, QStringList({LangText(234), LangText(276), LangText(309)}));
    const std::string external = std::to_string(kMindTriggerExternal);
    // One call for each of the two cameras, both with the external mode.
    EXPECT_EQ(Calls("CameraSetTriggerMode"), (std::vector<std::string>{external, external}));
    // Read after Confirm, so this is the new speed; a camera that was sent the old one would fail
    // the comparison.
    const std::string speed = std::to_string(gSystemParam->grabSpeed);
    EXPECT_EQ(Calls("CameraSetFrameSpeed"), (std::vector<std::string>{speed, speed}));
}

// The side menu shows the snapshot buttons, the temperature chart and the
// product snapshot as the saved record has them, at once.
TEST_F(ConfirmTest, TheSideMenuFollowsTheSavedSnapshotTemperatureAndProductSwitches)
{
    Start(0);
    gSystemParam->showSnapshot = 0;
    gSystemParam->showTemperatureChart = 0;
    gSystemParam->prodDetectEnabled = 1;
    IndexButton* menu = window->indexButton;
    // Writing to the live record doesn't move the buttons by itself. This call brings the menu to
    // the state that the record describes, so that a later change can be put down to Confirm.
    menu->UpdateButtons(0);
    ASSERT_TRUE(menu->moldSnapshotButton->isHidden());
    ASSERT_TRUE(menu->temperatureButton->isHidden());
    // The cases build on each other, and each expected row is the whole state of the menu. After
    // "product step off" the mould snapshot and the chart remain from the cases before, and just
    // the product snapshot goes.
    const struct {
        const char* name;
        std::function<void(WizardParaWidget&)> edit;
        bool moldSnapshot, productSnapshot, temperature;
    } cases[] = {
        {"snapshots on", [](WizardParaWidget& s) { s.snapshotCheck->SetChecked(true); }, true, true, false},
        {"temperature chart on", [](WizardParaWidget& s) { s.temperatureChartCheck->SetChecked(true); }, true, true,
         true},
        {"product step off", [](WizardParaWidget& s) { s.prodDetectCheck->SetChecked(false); }, true, false, true},
        {"snapshots and chart off",
         [](WizardParaWidget& s) {
             s.snapshotCheck->SetChecked(false);
             s.temperatureChartCheck->SetChecked(false);
         },
         false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        c.edit(*settings);
        Confirm({QDialog::Accepted});
        ASSERT_FALSE(settings->isVisible());
        EXPECT_EQ(!menu->moldSnapshotButton->isHidden(), c.moldSnapshot);
        EXPECT_EQ(!menu->productSnapshotButton->isHidden(), c.productSnapshot);
        EXPECT_EQ(!menu->temperatureButton->isHidden(), c.temperature);
    }
}

// "Two same parameters" copies the product step's ROIs to the mould step
// (two moulds: the first mould's to the second's) and stores them; the
// one-mould types copy only with the product step on, and switching it off
// copies nothing.
TEST_F(ConfirmTest, TwoSameParametersCopiesTheProductRoisToTheMouldStepAndStoresThem)
{
    Start(1);
    CammerWidget* view = window->View(0);
    ASSERT_NE(view, nullptr);
    const struct {
        const char* name;
        int type, prod, syncBefore, syncAfter;
        // Step 1 is the mould step that follows the product step 0. For the two-colour type it is
        // 2, the first step of the second mould.
        int to;  // the step copied to
        bool copied;
        const char* record;
    } cases[] = {
        {"standard", 0, 1, 0, 1, 1, true, ", Two same parameters is changed to active"},
        {"auto parts", 3, 1, 0, 1, 1, true, ", Two same parameters is changed to active"},
        {"standard, product step off", 0, 0, 0, 1, 1, false, ", Two same parameters is changed to active"},
        {"auto parts, product step off", 3, 0, 0, 1, 1, false, ", Two same parameters is changed to active"},
        {"two-colour, product step off", 1, 0, 0, 1, 2, true, ", Two same parameters is changed to active"},
        {"switched off", 0, 1, 1, 0, 1, false, ", Two same parameters is changed to deactive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both type fields are set so that Confirm sees no change of type. The record would
        // otherwise hold more than the one fragment, and a wait for a restart could come into
        // play.
        gSystemParam->machineType = gSystemParam->nextMachineType = c.type;
        gSystemParam->moldSide = 0;
        gSystemParam->prodDetectEnabled = c.prod;
        gSystemParam->syncMoldParams = c.syncBefore;
        // The fields were changed without Confirm, so the plan has to be rebuilt by hand to match
        // them.
        gSystemParam->BuildStepPlan();
        RoiStore& rois = *view->activeRois;
        // Clears the ROIs that earlier cases copied. Without this a target step could hold two
        // ROIs from the case before and look like a copy.
        for (int& count : rois.roiCount)
            count = 0;
        AddRectRoi(view, 0, QRect(10, 10, 40, 30), 1);
        AddRectRoi(view, 0, QRect(100, 60, 40, 30), 1);
        // The start state goes to the database too, with the target step empty. The comparison
        // with the stored ROIs further down would otherwise read what an earlier case had saved.
        rois.SaveToDb();
        Open();
        settings->syncParamsCheck->SetChecked(c.syncAfter != 0);
        Confirm({QDialog::Accepted});
        ASSERT_FALSE(settings->isVisible());
        EXPECT_EQ(Records().last(), "Modify the system parameters" + QString(c.record));
        EXPECT_EQ(rois.roiCount[c.to], c.copied ? 2 : 0);
        // A second store, filled from the database alone. The view's own store would show the copy
        // even if it had never been saved. It takes the view's scales so that the ROIs are read as
        // that view reads them.
        RoiStore stored(view->cameraIndex);
        stored.LoadFromDb(RoiStoreView{view->roiScaleX, view->roiScaleY, nullptr});
        EXPECT_EQ(stored.roiCount[0], 2);
        EXPECT_EQ(stored.roiCount[c.to], c.copied ? 2 : 0);
    }
}

// ---- retraining --------------------------------------------------------------------

// What an engine learned of a step, wiped so that a later training shows:
// the positioning model's reference point, the registration reference's
// scale and the mask of the counted pixels.
void Untrain(CammerWidget* view, int step)
{
    // The three marks written here are the ones TrainedOf looks for, so the two functions have to
    // be changed together.
    view->detector->refPointX[step] = -1;
    view->detector->registerRef[step].scale = -1.0f;
    view->detector->detectMask[step] = cv::Mat();
}

struct Trained {
    bool shape, registration, templates;
    bool operator==(const Trained& o) const
    {
        return shape == o.shape && registration == o.registration && templates == o.templates;
    }
};

// GoogleTest uses this operator when a comparison fails; without it the message would show bare
// bytes instead of which part was trained.
std::ostream& operator<<(std::ostream& out, const Trained& t)
{
    return out << "shape " << t.shape << ", registration " << t.registration << ", templates " << t.templates;
}

// A part counts as trained when its mark has gone. Comparing the scale with -1 exactly is fine, as
// that value was assigned and not calculated.
Trained TrainedOf(CammerWidget* view, int step)
{
    return {view->detector->refPointX[step] != -1, view->detector->registerRef[step].scale != -1.0f,
            !view->detector->detectMask[step].empty()};
}

// One step up, or down where the box stops at its end.
void Nudge(EditBox* box)
{
    // At the upper end of the range the first step is taken back by the box and the value stays,
    // so the second attempt goes down. The last check makes sure that there is a change for
    // Confirm to find.
    const int before = box->value();
    box->setValue(before + 1);
    if (box->value() == before)
        box->setValue(before - 1);
    ASSERT_NE(box->value(), before);
}

struct RetrainCase {
    const char* name;
    int motionBefore;  // the live motion correction: 0 on, -1 off
    std::function<void(WizardParaWidget&)> edit;
    Trained trained;  // of every step the live record enables
};

class RetrainTest : public ConfirmTest {
protected:
    // Untrains every step of every view, runs the case's edit on the opened
    // screen, confirms and compares what each view's engine learned of each
    // step again; the steps the live record leaves off learn nothing.
    void ExpectRetrained(const RetrainCase& c)
    {
        SCOPED_TRACE(c.name);
        // Registration on, so that its training shows.
        gSystemParam->angleCorrection = 1;
        // The live value is set before Open, so the case can choose whether its edit switches the
        // correction on, switches it off or leaves it alone.
        gSystemParam->motionCorrect = c.motionBefore;
        Open();
        c.edit(*settings);
        // The marks are wiped after the edit and right before Confirm. Whatever was learned at the
        // start, in an earlier case or while editing is gone, so what is found later was trained
        // by this Confirm.
        for (int v = 0; v < gCameraCount; ++v)
            for (int s = 0; s < kDetectSteps; ++s)
                Untrain(window->View(v), s);
        Confirm({QDialog::Accepted});
        ASSERT_FALSE(settings->isVisible());
        // Guards against an empty success: with no step enabled, each comparison would expect
        // "untrained" and pass without having tested any training.
        int enabled = 0;
        for (int v = 0; v < gCameraCount; ++v) {
            for (int s = 0; s < kDetectSteps; ++s) {
                SCOPED_TRACE(testing::Message() << "camera " << v << ", step " << s);
                // Read from the record after the save, so the new plan decides. A product step
                // that the case has just switched off is expected to learn nothing.
                const bool on = s < gDetectStepCount && gSystemParam->stepEnabled[s];
                enabled += on;
                const Trained untrained{false, false, false};
                EXPECT_EQ(TrainedOf(window->View(v), s), on ? c.trained : untrained);
            }
        }
        EXPECT_GT(enabled, 0);
    }
};

TEST_F(RetrainTest, ASavedChangeOfPositioningSideAmplificationOrTwoSameRetrainsTheEngines)
{
    Start(0);
    ASSERT_EQ(gCameraCount, 2);
    // The product step is on at the start and the plan is rebuilt to match, so that there is a
    // first step as well as a mould step to train.
    gSystemParam->prodDetectEnabled = 1;
    gSystemParam->BuildStepPlan();
    auto toggle = [](CheckBox* box) { box->SetChecked(!box->IsChecked()); };
    // The flags stand for positioning, registration and templates. Offset and angle retrain the
    // first two, the amplification the templates alone, and a new mould side all three. The filter
    // size is the counter-example: a saved change that trains nothing. The cases keep their edits,
    // so a later one runs with the plan the earlier ones left.
    const std::vector<RetrainCase> cases = {
        {"offset", 0, [](WizardParaWidget& s) { Nudge(s.offsetBox); }, {true, true, false}},
        {"angle", 0, [](WizardParaWidget& s) { Nudge(s.angleBox); }, {true, true, false}},
        {"motion correction on", -1, [](WizardParaWidget& s) { s.motionCorrectCheck->SetChecked(true); },
         {true, true, false}},
        // Positioning off learns nothing; the registration is trained anew.
        {"motion correction off", 0, [](WizardParaWidget& s) { s.motionCorrectCheck->SetChecked(false); },
         {false, true, false}},
        {"mould side", 0,
         [](WizardParaWidget& s) { s.moldSideCombo->setCurrentIndex(s.moldSideCombo->currentIndex() == 0 ? 1 : 0); },
         {true, true, true}},
        {"amplification", 0, [](WizardParaWidget& s) { Nudge(s.amplifyBox); }, {false, false, true}},
        {"two same parameters", 0, [&](WizardParaWidget& s) { toggle(s.syncParamsCheck); }, {true, false, true}},
        {"product step", 0, [&](WizardParaWidget& s) { toggle(s.prodDetectCheck); }, {true, false, true}},
        {"filter size alone", 0, [](WizardParaWidget& s) { Nudge(s.filterSizeBox); }, {false, false, false}},
    };
    for (const RetrainCase& c : cases)
        ExpectRetrained(c);
}

// In the multi-detection type every saved change trains every enabled step
// of the new plan, whatever changed.
TEST_F(RetrainTest, InMultiDetectionEverySavedChangeTrainsTheStepsOfThePlan)
{
    ExecOnParamDb("update sysparam set value = '4 0 0 0 1 0 0 0' where name = 'numFailDetect'");
    Start(0);
    ASSERT_EQ(gSystemParam->machineType, 4);
    // The same edit trains nothing in the test above. Here the plan also grows to three steps, and
    // each of them has to be trained completely.
    ExpectRetrained({"filter size", 0,
                     [](WizardParaWidget& s) {
                         Nudge(s.filterSizeBox);
                         gSystemParamEdit->detectNum = 3;
                         for (int i = 0; i < 8; ++i)
                             gSystemParamEdit->stepIoRow[i] = i < 3 ? i : -1;
                     },
                     {true, true, true}});
    EXPECT_EQ(gDetectStepCount, 3);
}

// Each setting that waits for the next start brings its own note, alone.
TEST_F(ConfirmTest, EachSettingForTheNextStartBringsItsRestartNoteAlone)
{
    Start(0);
    auto toggle = [](CheckBox* box) { box->SetChecked(!box->IsChecked()); };
    // Grouped by the note they bring: 276 for this list, 309 for the next one. A setting put into
    // the wrong list would fail on the number of the note.
    const std::vector<std::pair<const char*, std::function<void(WizardParaWidget&)>>> templatesAndPictures = {
        {"template number", [](WizardParaWidget& s) { Nudge(s.templateNumBox); }},
        {"NG pictures", [](WizardParaWidget& s) { Nudge(s.ngRecordBox); }},
        {"OK pictures", [](WizardParaWidget& s) { Nudge(s.okRecordBox); }},
    };
    const std::vector<std::pair<const char*, std::function<void(WizardParaWidget&)>>> portAndCamera = {
        {"IO port",
         [](WizardParaWidget& s) {
             // With a single port the step would end at the same entry and there would be nothing
             // to save, hence the check.
             ASSERT_GT(s.comPortCombo->count(), 1);
             // The remainder wraps from the last entry to the first. From index -1, when no entry
             // is selected, it gives 0.
             s.comPortCombo->setCurrentIndex((s.comPortCombo->currentIndex() + 1) % s.comPortCombo->count());
         }},
        {"colour camera", [&](WizardParaWidget& s) { toggle(s.colorCameraCheck); }},
        {"gray channel", [&](WizardParaWidget& s) { toggle(s.grayChannelCheck); }},
        {"no lens optimization", [&](WizardParaWidget& s) { toggle(s.noLensOptimizeCheck); }},
    };
    // The lists are passed by pointer so that the cases aren't copied into the pairs.
    for (const auto& [notes, note] : {std::pair{&templatesAndPictures, 276}, std::pair{&portAndCamera, 309}}) {
        for (const auto& [name, edit] : *notes) {
            SCOPED_TRACE(name);
            Open();
            edit(*settings);
            answerer.texts.clear();
            Confirm({QDialog::Accepted});
            ASSERT_FALSE(settings->isVisible());
            // The whole list is compared, so a second note would fail as well as a missing one.
            EXPECT_EQ(answerer.texts, QStringList({LangText(234), LangText(note)}));
        }
    }
}

// ---- the Camera page's other actions ----------------------------------------------

TEST_F(ConfirmTest, ResetCountClearsEveryCounterWithoutAQuestion)
{
    Start(0);
    for (int c = 0; c < 8; ++c) {
        // The totals differ from zero and from each other, so a counter that was skipped shows
        // with its own value.
        gTotalCount[c] = 10 + c;
        gFailCount[c] = c;
    }
    gCameraLossCount = 3;
    Open();
    Tap(settings->resetCountButton);
    EXPECT_TRUE(answerer.texts.isEmpty());
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(gTotalCount[c], 0);
        EXPECT_EQ(gFailCount[c], 0);
    }
    EXPECT_EQ(gCameraLossCount, 0);
    EXPECT_EQ(Records().last(), LangText(255));
    // Eight cameras with two counters each give sixteen zeros, and a space follows each number,
    // the last one included. The reset reaches the file at once and doesn't wait for the program
    // to end.
    EXPECT_EQ(work.read("count.txt"), QByteArray("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "));
}

// A network thermal camera (first in screen order) and a MindVision one.
class ThermalConfirmTest : public ConfirmTest {
protected:
    // The network camera has to be known to the simulation before Start adds the MindVision camera
    // and opens the window. Its password is the one the program itself uses to log in, since a
    // fixed text here could differ from it.
    void SetUp() override
    {
        ConfirmTest::SetUp();
        CameraSimulation::SetLocalAddresses({"192.168.1.10"});
        CameraSimulation::NetDevice device;
        device.address = "192.168.1.64";
        device.serial = "NETCAM-0001";
        device.password = AccessSettings::CameraPassword().toStdString();
        // The id is kept because the tests later ask the simulation what this device was sent.
        netId = CameraSimulation::AddNetDevice(device);
        Start(1);
        // The tests below count on exactly two cameras with the network camera as number 0. If
        // either fails, taps on the switch button would reach the wrong camera.
        ASSERT_EQ(gCameraCount, 2);
        ASSERT_EQ(window->View(0)->cameraType, CamNetDvr);
    }
    // The temperature range the network camera holds.
    int HeldRange() const
    {
        // Looks at the last settings block the device received. If none came, or it is too short,
        // the answer is -1, which can't be confused with the ranges 1 and 2 that the test uses.
        const std::vector<unsigned char> bytes = CameraSimulation::NetConfig(netId, kNetCmdSetThermBasic);
        NetThermBasicParam basic{};
        if (bytes.size() < sizeof basic)
            return -1;
        // Copied byte by byte, because the buffer of a vector of bytes isn't meant to be read
        // through a pointer to the structure.
        std::memcpy(&basic, bytes.data(), sizeof basic);
        return basic.thermometryRange;
    }
    int netId = 0;
};

TEST_F(ThermalConfirmTest, OnePushFocusIsForTheNetworkThermalCameraOnly)
{
    Open();
    // The log is cleared once, so the counts below add up: one call at the network camera, still
    // one after the tap at the MindVision camera, two after coming back.
    CameraSimulation::ClearCallLog();
    Tap(settings->autoExposeButton);
    EXPECT_EQ(Calls("NET_DVR_FocusOnePush").size(), 1u);
    Tap(settings->switchCameraButton);
    Tap(settings->autoExposeButton);
    EXPECT_EQ(Calls("NET_DVR_FocusOnePush").size(), 1u);
    // Past the last camera: the first again.
    Tap(settings->switchCameraButton);
    EXPECT_EQ(settings->currentCamera, 0);
    EXPECT_EQ(window->showCamera, 0);
    Tap(settings->autoExposeButton);
    EXPECT_EQ(Calls("NET_DVR_FocusOnePush").size(), 2u);
}

TEST_F(ThermalConfirmTest, TheTemperatureRangeReachesTheCameraWhenTheScreenClosesWithTheLiveValue)
{
    gSystemParam->temperatureRange[0] = 1;
    Open();
    // Unlike exposure and gain, the range isn't previewed. The camera gets it when the screen
    // closes, on "no" as well as on "yes".
    settings->temperatureRangeBox->setValue(2);
    EXPECT_NE(HeldRange(), 2) << "not sent while the screen is open";
    Confirm();
    EXPECT_EQ(HeldRange(), 1) << "after no: the live value";
    Open();
    settings->temperatureRangeBox->setValue(2);
    Confirm({QDialog::Accepted});
    // This time the edit was saved, so the live value is 2 by the time the screen closes and that
    // is what the camera receives.
    EXPECT_EQ(HeldRange(), 2);
    EXPECT_EQ(Records().last(),
              "Modify the system parameters, the Reflection temperature of camera 1 is changed from 1 to 2");
}

}  // namespace
