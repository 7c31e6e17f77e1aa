#include "mainwindowfixture.h"
#include "ioboardsimulator.h"
#include "cyclehelpers.h"

#include "accesssettings.h"
#include "cammerwidget.h"
#include "colorbutton.h"
#include "drawroiwidget.h"
#include "globals.h"
#include "langtext.h"
#include "iocontroller.h"
#include "network.h"
#include "panellamps.h"
#include "resultimages.h"
#include "resstatistics.h"
#include "roistore.h"
#include "detectalgorithm.h"
#include "cameraglobals.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <map>

#include <opencv2/imgproc.hpp>

#include <cstring>

namespace {

// The main window with its two demo views, driven tick by tick: the test
// sets the board's inputs, calls the tick and the 100 ms countdown ticks
// itself and decides every camera's verdict. No timer fires on its own.
class CycleTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Build();
        window->runTimer->stop();
        window->fpsTimer->stop();
        window->dateTimer->stop();
        MoJuWizard::SetVerdictForTest([this](int slot, int step) {
            if (slot == 0)
                ++runs[step];
            auto it = verdicts.find({slot, step});
            return it == verdicts.end() || it->second;
        });
        p = gSystemParam;
        for (int& delay : p->trigInDelay)
            delay = 0;
        p->debounceTime = 0;
        p->reCheckCount = 0;
        Plan();
    }
    void Plan()
    {
        p->BuildStepPlan();
        window->manualTrigStep = gDetectStepCount;
    }
    // The multi-detection type with three steps on IO rows 0, 1 and 2, the
    // rows triggered by the input terminals `rowTerminals` (entries of
    // rowTrigIn); returns the steps' trigger inputs.
    std::vector<int> PlanThreeDetections(std::initializer_list<int> rowTerminals)
    {
        p->machineType = 4;
        p->detectNum = 3;
        p->prodDetectEnabled = 1;
        for (int s = 0; s < 8; ++s)
            p->stepIoRow[s] = s < 3 ? s : -1;
        int row = 0;
        for (int terminal : rowTerminals)
            p->rowTrigIn[row++] = terminal;
        Plan();
        return std::vector<int>(p->stepTrigInput, p->stepTrigInput + gDetectStepCount);
    }
    void SetInput(int i, bool on)
    {
        QMutexLocker lock(gIoMutex);
        gIoInputs = on ? gIoInputs | (1u << i) : gIoInputs & ~(1u << i);
    }
    void Tick()
    {
        window->Run();
        window->runTimer->stop();
    }
    // A rising edge on input i, seen by one tick.
    void Edge(int i)
    {
        SetInput(i, false);
        Tick();
        SetInput(i, true);
        Tick();
    }
    // Countdown ticks of step j until it runs; the number of ticks taken.
    int CountDown(int j, int limit = 100)
    {
        const int before = runs[j];
        for (int t = 1; t <= limit; ++t) {
            window->TimerUp(j);
            if (runs[j] != before)
                return t;
        }
        return -1;
    }
    // The logical level of an output (1 = active), whatever its polarity.
    int Out(int output) const
    {
        return gIoController->GetBit(1, output) ^ (gSystemParam->outputInitState[output] == 1 ? 1 : 0);
    }
    static int Lamp(int bit) { return (gLedBits >> bit) & 1; }
    void NgOn(int step, bool ng = true)
    {
        for (int c = 0; c < 2; ++c)
            verdicts[{c, step}] = !ng;
    }

    SystemParam* p = nullptr;
    std::map<std::pair<int, int>, bool> verdicts;
    std::map<int, int> runs;
};

TEST_F(CycleTest, TheMultiDetectionSequenceIgnoresAnInputOutOfOrder)
{
    // Three steps triggered by inputs 0, 2 and 3 (terminals 1, 3 and 4).
    ASSERT_EQ(PlanThreeDetections({0, 1, 2}), (std::vector<int>{0, 2, 3}));
    window->currentStep = window->multiStep = 2;

    struct Edge {
        int input;
        std::vector<int> runsAfter;  // runs of steps 0, 1, 2
    };
    const Edge edges[] = {
        {0, {1, 0, 0}},  // mould open: step 0
        {3, {1, 0, 0}},  // step 2's input before step 1 ran: ignored
        {2, {1, 1, 0}},
        {3, {1, 1, 1}},
        {0, {2, 1, 1}},  // the next cycle
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.input);
        this->Edge(e.input);
        EXPECT_EQ((std::vector<int>{runs[0], runs[1], runs[2]}), e.runsAfter);
        window->TimerShow();
    }
}

// Steps 1 and 2 share input 2 and have no delay: the pass of step 1 starts
// step 2 in the next tick without a new edge, in every cycle.
TEST_F(CycleTest, AMultiDetectionStepWithoutDelayChainsIntoTheNextStepOnTheSameInput)
{
    for (int& mode : p->rowCutMode)
        mode = 0;  // "Cut All": a row's start holds the interlocks of the steps from it on
    ASSERT_EQ(PlanThreeDetections({0, 1, 1}), (std::vector<int>{0, 2, 2}));
    window->currentStep = window->multiStep = 2;

    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        Edge(0);
        window->TimerShow();
        Edge(2);
        EXPECT_EQ((std::vector<int>{runs[0], runs[1], runs[2]}), (std::vector<int>{cycle, cycle, cycle - 1}));
        window->TimerShow();
        Tick();
        EXPECT_EQ((std::vector<int>{runs[0], runs[1], runs[2]}), (std::vector<int>{cycle, cycle, cycle}));
        EXPECT_EQ(Out(0), 0) << "the last step's interlock (output 0) stays held";
        window->TimerShow();
    }
}

// Steps 0 and 1 share input 0; a product NG ends in the ejector pulse. From
// the machine's input the pulse chains into step 1; from a manual trigger
// it does not.
TEST_F(CycleTest, AnEjectorPulseChainsIntoTheNextStepOnlyWhenTheStepWasNotTriggeredByHand)
{
    p->ejectorPulseOnNg = 1;
    p->ejectorPulse = 5;
    ASSERT_EQ(PlanThreeDetections({0, 0, 1}), (std::vector<int>{0, 0, 2}));
    NgOn(0);

    for (bool byHand : {false, true}) {
        SCOPED_TRACE(byHand);
        runs.clear();
        window->StopDetect();
        window->StartDetect();
        if (byHand) {
            // The sequence stands at step 0 with the steps after it pending.
            window->currentStep = window->multiStep = 0;
            for (int s = 0; s < 3; ++s)
                window->pendingCameras[s] = 3;
            window->SlotManualTrig(0);
            Tick();
        } else {
            Edge(0);
        }
        ASSERT_EQ(runs[0], 1);
        EXPECT_TRUE(window->ngPulseTimer->isActive());
        Tick();
        EXPECT_EQ(runs[1], byHand ? 0 : 1);
        EXPECT_FALSE(window->manualRun);
        EXPECT_EQ(window->forcedTrigInput, -1);
        window->TimerShow();
        SetInput(0, false);
        Tick();
    }
}

TEST_F(CycleTest, SemiAutomaticModeStartsTheMouldStepOnInputTwoOncePerCycle)
{
    p->semiAuto = 1;
    p->trigInDelay[1] = 4;
    Plan();
    Edge(0);
    EXPECT_EQ(runs[0], 1);
    EXPECT_FALSE(window->stepTimers[1]->isActive());  // waits for input 2
    window->TimerShow();
    Edge(2);
    EXPECT_EQ(CountDown(1), 4);  // its own delay only
    window->TimerShow();
    Edge(2);  // the mould step has run: ignored until the next cycle start
    EXPECT_FALSE(window->stepTimers[1]->isActive());
    EXPECT_EQ(runs[1], 1);
}

// Two-colour (1) and turntable (2) machines: the mould in use decides
// whether steps 0 and 1 or the right mould's steps 2 and 3 run.
TEST_F(CycleTest, TwoMouldMachinesRunTheStepsOfTheMouldTheInputsSelect)
{
    struct Case {
        const char* name;
        int machineType;
        int moldSide;
        int semiAuto;
        std::vector<std::pair<int, std::vector<int>>> edges;  // input, runs of steps 0..3 after it
    };
    const Case cases[] = {
        {"two-colour, both moulds", 1, 2, 0,
         {{0, {1, 0, 0, 0}},    // cycle start: the product step of the mould in use
          {2, {1, 1, 0, 0}},    // input 2: the left mould's mould step
          {0, {2, 1, 0, 0}},
          {3, {2, 1, 0, 1}}}},  // input 3: the right mould's mould step
        {"two-colour, left mould only", 1, 0, 0,
         {{0, {1, 0, 0, 0}}, {3, {1, 0, 0, 0}}, {2, {1, 1, 0, 0}}}},
        {"two-colour, right mould only", 1, 1, 0,
         {{0, {0, 0, 1, 0}}, {2, {0, 0, 1, 0}}, {3, {0, 0, 1, 1}}}},
        {"turntable, both moulds", 2, 2, 0,
         {{3, {0, 0, 1, 1}},    // the right mould in front: both of its steps
          {0, {1, 1, 1, 1}}}},
        {"turntable, left mould only", 2, 0, 0,
         {{3, {0, 0, 0, 0}},    // input 3 starts no cycle
          {0, {1, 1, 0, 0}}}},
        {"turntable, semi-automatic", 2, 0, 1,
         {{0, {1, 0, 0, 0}}, {2, {1, 1, 0, 0}}, {2, {1, 1, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->machineType = c.machineType;
        p->moldSide = c.moldSide;
        p->semiAuto = c.semiAuto;
        p->prodDetectEnabled = 1;
        Plan();
        ASSERT_EQ(gDetectStepCount, 4);
        runs.clear();
        for (const auto& [input, after] : c.edges) {
            SCOPED_TRACE(input);
            Edge(input);
            EXPECT_EQ((std::vector<int>{runs[0], runs[1], runs[2], runs[3]}), after);
            window->TimerShow();
            window->TimerShow();
        }
        for (int i = 0; i < 8; ++i)
            SetInput(i, false);
        Tick();
    }
}

TEST_F(CycleTest, AnInputThreeEdgeWhileStoppedSwitchesTheTwoColourMachineToTheRightMould)
{
    p->machineType = 1;
    p->moldSide = 2;
    Plan();
    window->leftMoldActive = 1;
    window->StopDetect();
    ASSERT_EQ(window->runState, 3);
    Edge(3);
    EXPECT_EQ(window->leftMoldActive, 0);
    Edge(2);
    EXPECT_EQ(window->leftMoldActive, 1);
}

TEST_F(CycleTest, ACameraSkippedInTheEditorIsCheckedAgainFromTheNextCycle)
{
    for (int step : {0, 1})
        window->View(1)->noCheck[step] = true;
    Edge(0);
    EXPECT_FALSE(window->View(1)->noCheck[0]);
    EXPECT_FALSE(window->View(1)->noCheck[1]);
}

TEST_F(CycleTest, TheAlarmRecordNamesEveryNgCameraInEachLanguage)
{
    const char* expected[] = {"1号相机 2号相机 报警", "Camera 1 Camera 2 Alarm", "1號相機 2號相機 警報",
                              "1号カメラ 2号カメラ アラーム"};
    const int language = gLanguage;
    for (int l = 0; l < 4; ++l) {
        SCOPED_TRACE(l);
        gLanguage = l;
        window->StartDetect();
        NgOn(1);
        const int before = Remarks(work.filePath("RECORD.db")).size();
        Edge(0);
        ASSERT_EQ(window->displayState, 2);
        EXPECT_EQ(Remarks(work.filePath("RECORD.db")).mid(before), QStringList{QString::fromUtf8(expected[l])});
        window->displayState = 0;
        SetInput(0, false);
    }
    gLanguage = language;
}

TEST_F(CycleTest, TheEditorsReCheckRunsTheCamerasNotSkippedAndClearsTheAlarm)
{
    NgOn(1);
    Edge(0);
    ASSERT_EQ(window->displayState, 2);
    window->View(1)->noCheck[1] = true;  // skipped by the operator
    std::vector<int> ran;
    MoJuWizard::SetVerdictForTest([&](int slot, int) {
        ran.push_back(slot);
        return true;
    });
    window->View(1)->cameraOk = true;
    QTest::mouseClick(window->drawRoiWidget->reCheckButton, Qt::LeftButton);
    EXPECT_EQ(ran, std::vector<int>{0});
    EXPECT_NE(window->displayState, 2);
    EXPECT_EQ(Out(0), 0);
}

TEST_F(CycleTest, RetrainingCapturesEveryEnabledStepThenOpensAreaSetting)
{
    p->isPswUsed = 0;
    answerer.answers = {QDialog::Accepted};
    window->SlotReTrain();
    ASSERT_EQ(window->runState, 2);
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(window->View(c)->stepTrain[0] && window->View(c)->stepTrain[1]);
    EXPECT_TRUE(Remarks(work.filePath("RECORD.db")).contains(LangText(139)));

    Edge(0);  // both steps capture instead of detecting
    EXPECT_EQ(runs[0], 0);
    EXPECT_EQ(runs[1], 0);
    for (int c = 0; c < 2; ++c)
        EXPECT_FALSE(window->View(c)->stepTrain[0] || window->View(c)->stepTrain[1]);
    EXPECT_TRUE(QFile::exists(work.filePath("cammer12/template0.bmp")));
    // Training ends in area setting, with the clamp held.
    EXPECT_EQ(gAreaSetting, 1);
    EXPECT_EQ(window->displayState, 3);
    EXPECT_EQ(Out(0), 1);

    gAreaSetting = 0;
    window->BackTrain();
    EXPECT_EQ(window->runState, 1);
    EXPECT_EQ(gRetrainAfterTraining, 1);
    EXPECT_EQ(Out(0), 0);
}

TEST_F(CycleTest, StepDelaysCountDownInTenthsFromMouldOpen)
{
    struct Case {
        int prodOn;
        int productTicks;  // -1: the step never runs
        int mouldTicks;
    };
    for (const Case& c : {Case{1, 10, 30}, Case{0, -1, 20}}) {
        SCOPED_TRACE(c.prodOn);
        p->prodDetectEnabled = c.prodOn;
        p->trigInDelay[0] = 10;
        p->trigInDelay[1] = 20;
        Plan();
        runs.clear();
        Edge(0);
        ASSERT_EQ(window->stepTimers[1]->isActive(), true);
        EXPECT_EQ(window->stepTimers[0]->isActive(), c.productTicks > 0);
        if (c.productTicks > 0) {
            EXPECT_EQ(CountDown(0), c.productTicks);
        }
        EXPECT_EQ(CountDown(1), c.mouldTicks);
        EXPECT_EQ(runs[0], c.productTicks > 0 ? 1 : 0);
        window->TimerShow();
    }
}

TEST_F(CycleTest, NoInputIsReadWhileAStepCountsDown)
{
    p->trigInDelay[1] = 10;
    Plan();
    Edge(0);
    ASSERT_TRUE(window->stepTimers[1]->isActive());
    now = now.addSecs(5);
    const int start = window->lastCycleStart;
    Edge(0);  // a second mould open during the countdown
    EXPECT_EQ(window->lastCycleStart, start);
    CountDown(1);
    EXPECT_EQ(runs[1], 1);
}

TEST_F(CycleTest, ADebouncedEdgeCountsOnlyIfTheInputIsStillActive)
{
    p->debounceTime = 5;
    Plan();
    for (bool stillOn : {false, true}) {
        SCOPED_TRACE(stillOn);
        runs.clear();
        Edge(0);
        EXPECT_TRUE(window->inputSettleTimers[0]->isActive());
        EXPECT_EQ(window->inputSettleTimers[0]->interval(), 500);
        EXPECT_EQ(runs[1], 0);
        SetInput(0, stillOn);
        Tick();
        window->TimerCheckInput0();
        Tick();
        EXPECT_EQ(runs[1], stillOn ? 1 : 0);
        window->TimerShow();
        window->TimerShow();
    }
}

struct OutputCase {
    const char* name;
    std::function<void(SystemParam&)> settings;
    int ngStep;  // -1 all OK
    int afterStep;  // outputs read after this step ran
    int clamp, ejector, alarm;
    int lamp6, lamp7;
    int displayState;
};

class OutputTest : public CycleTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputTest, InterlocksAlarmAndLampsFollowTheResult)
{
    const OutputCase& c = GetParam();
    if (c.settings)
        c.settings(*p);
    p->trigInDelay[1] = 5;  // the mould step runs after the product step
    Plan();
    if (c.ngStep >= 0)
        NgOn(c.ngStep);
    Edge(0);
    if (c.afterStep == 1 && window->displayState != 2) {
        window->TimerShow();
        CountDown(1);
    }
    EXPECT_EQ(Out(0), c.clamp);
    EXPECT_EQ(Out(1), c.ejector);
    EXPECT_EQ(Out(2), c.alarm);
    EXPECT_EQ(Lamp(6), c.lamp6);
    EXPECT_EQ(Lamp(7), c.lamp7);
    EXPECT_EQ(window->displayState, c.displayState);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputTest,
    ::testing::Values(
        OutputCase{"ProductOkReleasesTheEjector", nullptr, -1, 0, 1, 0, 0, 1, 0, 1},
        OutputCase{"MouldOkReleasesTheClamp", nullptr, -1, 1, 0, 0, 0, 1, 0, 1},
        OutputCase{"ProductNgHoldsBothAndAlarms", nullptr, 0, 0, 1, 1, 1, 0, 1, 2},
        OutputCase{"MouldNgHoldsTheClampAndAlarms", nullptr, 1, 1, 1, 0, 1, 0, 1, 2},
        OutputCase{"PulseModeNgPulsesAndGoesOn", [](SystemParam& s) { s.okNgPulse = 1; }, 0, 0, 1, 0, 1, 0, 1, 1},
        OutputCase{"PulseModeOkPulsesOutputOne", [](SystemParam& s) { s.okNgPulse = 1; }, -1, 0, 0, 1, 0, 1, 0, 1},
        OutputCase{"EjectorPulseOnProductNgRaisesNoAlarm", [](SystemParam& s) { s.ejectorPulseOnNg = 1; }, 0, 0, 1, 1,
                   0, 1, 0, 1},
        OutputCase{"ClampNotHeldFromMouldOpenWithCutOnMouldAlarm",
                   [](SystemParam& s) { s.cutClampOnMoldAlarm = 1; }, -1, 0, 0, 0, 0, 1, 0, 1}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST_F(CycleTest, TwoReChecksThenOneAlarmForThreeMouldNgs)
{
    for (int preCut : {0, 5}) {
        SCOPED_TRACE(preCut);
        window->StartDetect();
        p->reCheckCount = 2;
        p->preCut = preCut;
        Plan();
        NgOn(1);
        runs.clear();
        const int recordsBefore = Remarks(work.filePath("RECORD.db")).size();
        Edge(0);
        EXPECT_EQ(runs[1], 1);
        EXPECT_EQ(window->reCheckPending, 1);
        EXPECT_EQ(window->displayState, 1);  // the product result only
        // With pre-cut an NG with re-checks left does not hold the clamp
        // itself.
        window->SetOutput(0, 0);
        window->SendOutputs();
        Tick();
        EXPECT_EQ(runs[1], 2);
        EXPECT_EQ(window->reCheckLeft[1], 1);
        EXPECT_EQ(Out(0), preCut ? 0 : 1);
        EXPECT_EQ(Out(2), 0);
        Tick();
        EXPECT_EQ(runs[1], 3);
        EXPECT_EQ(window->displayState, 2);
        EXPECT_EQ(window->runState, 3);
        EXPECT_EQ(Out(0), 1);
        EXPECT_EQ(Out(2), 1);
        const QStringList records = Remarks(work.filePath("RECORD.db"));
        EXPECT_EQ(records.mid(recordsBefore), QStringList{"Camera 1 Camera 2 Alarm"});
        Tick();  // the alarm waits for its clearing
        EXPECT_EQ(runs[1], 3);
    }
}

TEST_F(CycleTest, APassingReCheckEndsTheReChecksWithTheClampFree)
{
    p->reCheckCount = 2;
    Plan();
    NgOn(1);
    Edge(0);
    ASSERT_EQ(runs[1], 1);
    ASSERT_EQ(window->reCheckPending, 1);
    NgOn(1, false);  // the part has fallen out
    Tick();
    EXPECT_EQ(runs[1], 2);
    EXPECT_EQ(window->reCheckPending, 0);
    EXPECT_EQ(Out(0), 0);
    for (int t = 0; t < 3; ++t)
        Tick();
    EXPECT_EQ(runs[1], 2) << "a re-check after the pass holds and releases the clamp again";
    EXPECT_EQ(Out(0), 0);
    EXPECT_NE(window->displayState, 2);
}

// The networking program hears of a step once, from its last check: the
// per-ROI results gathered for the report wait while re-checks are left.
TEST_F(CycleTest, AStepIsReportedByItsLastCheckOnly)
{
    p->prodDetectEnabled = 0;  // the mould step alone
    p->reCheckCount = 2;
    Plan();
    NgOn(1);
    QList<RoiResultRecord>& gathered = NetClient()->roiResults;
    gathered = {RoiResultRecord{0, 1, 0, 0, 0, 0, 100, 0}};
    Edge(0);
    ASSERT_EQ(runs[1], 1);
    EXPECT_EQ(gathered.size(), 1) << "reported with two re-checks left";
    Tick();
    ASSERT_EQ(runs[1], 2);
    EXPECT_EQ(gathered.size(), 1) << "reported by the first re-check";
    Tick();
    ASSERT_EQ(runs[1], 3);
    EXPECT_EQ(window->displayState, 2);
    EXPECT_TRUE(gathered.isEmpty()) << "the last re-check not reported";

    // A re-check that passes is reported.
    NgOn(1, false);
    gathered = {RoiResultRecord{0, 1, 0, 0, 0, 0, 100, 1}};
    window->ReCheck();
    ASSERT_EQ(runs[1], 4);
    EXPECT_NE(window->displayState, 2);
    EXPECT_TRUE(gathered.isEmpty());
}

TEST_F(CycleTest, AnAutomaticReCheckWaitsForAFrameTakenAfterTheNg)
{
    p->reCheckCount = 1;
    Plan();
    NgOn(1);
    window->cameraFps[0] = 10;  // a camera that delivers frames
    Edge(0);
    ASSERT_EQ(window->reCheckPending, 1);
    Tick();
    EXPECT_EQ(runs[1], 1) << "judged again on the NG frame";
    window->framesTaken[0] += 1;
    Tick();
    EXPECT_EQ(runs[1], 2);
}

// A camera at one frame a second would make the re-check wait a second for
// a newer frame; it waits 500 ms at most, on the program's clock.
TEST_F(CycleTest, TheWaitOfAnAutomaticReCheckForANewerFrameEndsAfter500Ms)
{
    p->reCheckCount = 1;
    Plan();
    NgOn(1);
    window->cameraFps[0] = 1;
    Edge(0);
    ASSERT_EQ(window->reCheckPending, 1);
    now = now.addMSecs(400);
    Tick();
    EXPECT_EQ(runs[1], 1) << "re-checked before 500 ms without a newer frame";
    now = now.addMSecs(100);
    Tick();
    EXPECT_EQ(runs[1], 2);
}

TEST_F(CycleTest, TheSafetyDoorWithdrawsTheAlarmAndItsClosingReChecks)
{
    SetInput(1, true);  // the door is closed
    Tick();
    NgOn(1);
    Edge(0);
    ASSERT_EQ(window->displayState, 2);
    ASSERT_EQ(Out(2), 1);
    ASSERT_EQ(Out(0), 1);
    const int before = runs[1];

    SetInput(1, false);  // opened: the alarm output goes, the clamp stays held
    Tick();
    EXPECT_EQ(Out(2), 0);
    EXPECT_EQ(Out(0), 1);
    EXPECT_EQ(runs[1], before);

    NgOn(1, false);  // the object was taken out
    SetInput(1, true);
    Tick();
    EXPECT_EQ(runs[1], before + 1);
    EXPECT_NE(window->displayState, 2);
    EXPECT_EQ(window->runState, 1);
    EXPECT_EQ(Out(0), 0);
}

TEST_F(CycleTest, AClearedProductAlarmLetsTheMouldStepFollowWithoutAnInput)
{
    p->trigInDelay[1] = 5;
    Plan();
    NgOn(0);
    Edge(0);
    ASSERT_EQ(window->displayState, 2);
    NgOn(0, false);
    window->ReCheck();  // it passes
    EXPECT_EQ(window->displayState, 1);  // the OK result is shown
    EXPECT_EQ(window->runState, 1);
    EXPECT_EQ(Out(2), 0);
    EXPECT_EQ(Out(1), 0);
    // The next tick starts the mould step with its own delay.
    Tick();
    EXPECT_TRUE(window->stepTimers[1]->isActive());
    EXPECT_EQ(window->forceStep, -1);
    EXPECT_EQ(CountDown(1), 5);
}

TEST_F(CycleTest, StoppingKeepsTheClampWhenAskedAndTheManualTriggerRunsAtOnce)
{
    p->noClampWhenStopped = 1;
    window->StopDetect();
    EXPECT_EQ(window->runState, 3);
    EXPECT_EQ(Out(0), 1);
    window->StartDetect();
    EXPECT_EQ(Out(0), 0);

    NgOn(1);
    window->SlotManualTrig1();
    Tick();
    EXPECT_EQ(runs[1], 1);
    EXPECT_EQ(window->displayState, 2);
    EXPECT_EQ(Out(0), 1);
}

TEST_F(CycleTest, TheInputTimeOutHoldsTheClampAndTheNextCycleStartHidesIt)
{
    p->inputTimeout = 30;
    Plan();
    Edge(0);
    EXPECT_TRUE(window->inCheckTimer->isActive());
    EXPECT_EQ(window->inCheckTimer->interval(), 30000);
    window->TimerShow();
    window->TimerShow();
    window->InCheck();
    EXPECT_EQ(Out(0), 1);
    EXPECT_TRUE(window->inCheckShown);
    EXPECT_EQ(Remarks(work.filePath("RECORD.db")).last(), LangText(335));
    Edge(0);
    EXPECT_FALSE(window->inCheckShown);
    EXPECT_FALSE(window->inCheckTimer->isActive());
    window->TimerShow();
    window->TimerShow();
    Edge(0);
    EXPECT_TRUE(window->inCheckTimer->isActive());
}

// The time-out is set in seconds: a cycle start waits that long for the
// next one before the clamp is held; none is waited for with no time-out.
TEST_F(CycleTest, TheInputTimeOutCountsSecondsFromTheCycleStart)
{
    const struct {
        int seconds;
        bool started;
        int intervalMs;
    } cases[] = {{60, true, 60000}, {1, true, 1000}, {0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        window->inCheckTimer->stop();
        p->inputTimeout = c.seconds;
        Plan();
        Edge(0);
        EXPECT_EQ(window->inCheckTimer->isActive(), c.started);
        if (c.started)
            EXPECT_EQ(window->inCheckTimer->interval(), c.intervalMs);
        window->TimerShow();
        window->TimerShow();
    }
    // The default, just started, is far from its end: a long cycle is not
    // held after a tenth of it.
    window->inCheckTimer->stop();
    p->inputTimeout = 60;
    Edge(0);
    EXPECT_GT(window->inCheckTimer->remainingTime(), 30000);
    window->TimerShow();
    window->TimerShow();

    // One time-out to its end on the event loop: the timer's own firing
    // holds the clamp and says so.
    window->inCheckTimer->stop();
    p->inputTimeout = 1;
    Edge(0);
    window->TimerShow();
    window->TimerShow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->inCheckShown; }, 20000));
    EXPECT_EQ(Out(0), 1);
    EXPECT_EQ(Remarks(work.filePath("RECORD.db")).last(), LangText(335));
    EXPECT_FALSE(window->inCheckTimer->isActive());
}

TEST_F(CycleTest, TheRunLampBlinksWhileRunningAndIsSteadyWhenStopped)
{
    int seen[2] = {};
    for (int s = 0; s < 4; ++s) {
        window->SlotFPS();
        ++seen[Lamp(5)];
    }
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(seen[1], 2);
    window->StopDetect();
    for (int s = 0; s < 3; ++s) {
        window->SlotFPS();
        EXPECT_EQ(Lamp(5), 1);
    }
}

// A cycle counts the results it makes pictures of, by camera and step, at
// the hour of the window's clock: the product OKs only when they are kept,
// no OK at all when no OK picture is kept.
TEST_F(CycleTest, TheResultsWithAPictureAreCountedByCameraAndStep)
{
    const struct {
        int okLimit, keepProductOk;
        int productOk, mouldOk, mouldNg;
    } cases[] = {{5, 0, 0, 1, 1}, {5, 1, 2, 1, 1}, {0, 1, 0, 0, 1}};
    ASSERT_NE(gResStatistics, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.okLimit << " " << c.keepProductOk);
        ResStatistics::ResetRecords(gResStatistics->liveAll, gResStatistics->liveCameras);
        window->StartDetect();
        gOkImageLimit = c.okLimit;
        gNgImageLimit = 5;
        p->saveProdOkRecord = c.keepProductOk;
        verdicts = {{{1, 1}, false}};  // camera 2 finds a part left in the mould
        Edge(0);
        ASSERT_EQ(runs[1], 1);
        runs.clear();
        gResStatistics->ShowCurrentDay();
        EXPECT_EQ(gResStatistics->ShiftSum(0, true, 8, 0), c.productOk);
        EXPECT_EQ(gResStatistics->ShiftSum(0, true, 0, 1), c.mouldOk);
        EXPECT_EQ(gResStatistics->ShiftSum(0, false, 1, 1), c.mouldNg);
        EXPECT_EQ(gResStatistics->ShiftSum(2, false, 8, 8), c.mouldNg);
        EXPECT_EQ(gResStatistics->ShiftSum(1, true, 8, 8), 0);  // 10:00 is the morning shift
    }
}

// Pulse and release lengths are set in tenths of a second.
TEST_F(CycleTest, PulsesAndTimedReleasesLastTheirSettingInTenths)
{
    struct Case {
        const char* name;
        std::function<void(SystemParam&)> settings;
        int ngStep;  // -1 all OK
        std::function<QTimer*()> timer;
        int ms;
    };
    const Case cases[] = {
        {"result pulse", [](SystemParam& s) { s.okNgPulse = 1; }, 0, [&] { return window->clampPulseTimer; }, 700},
        {"clamp release after the mould OK", [](SystemParam& s) { s.cutClampAfterMoldOk = 1; }, -1,
         [&] { return window->clampPulseTimer; }, 700},
        {"ejector release after the product OK", [](SystemParam& s) { s.cutEjectorAfterProdOk = 1; }, -1,
         [&] { return window->ejectorPulseTimer; }, 400},
        {"ejector pulse of a product NG", [](SystemParam& s) { s.ejectorPulseOnNg = 1; }, 0,
         [&] { return window->ngPulseTimer; }, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->okNgPulse = p->cutClampAfterMoldOk = p->cutEjectorAfterProdOk = p->ejectorPulseOnNg = 0;
        p->clampPulse = 7;
        p->ejectorPulse = 4;
        c.settings(*p);
        Plan();
        window->StartDetect();
        verdicts.clear();
        runs.clear();
        if (c.ngStep >= 0)
            NgOn(c.ngStep);
        for (QTimer* timer : {window->clampPulseTimer, window->ejectorPulseTimer, window->ngPulseTimer})
            timer->stop();
        Edge(0);  // both steps run at once
        ASSERT_EQ(runs[1], 1);
        EXPECT_TRUE(c.timer()->isActive());
        EXPECT_EQ(c.timer()->interval(), c.ms);
        SetInput(0, false);
        Tick();
        window->TimerShow();
        window->TimerShow();
    }
}

TEST_F(CycleTest, PulseEndsFollowTheRunState)
{
    window->SetOutput(0, 0);
    window->OutTimerNotAllowClose();
    EXPECT_EQ(Out(0), 1);  // held again after the timed release
    window->StopDetect();
    window->SetOutput(0, 0);
    window->SendOutputs();
    window->OutTimerNotAllowClose();
    EXPECT_EQ(Out(0), 0);  // stopped: left as it is

    p->noEjectorCtrlInProd = 1;
    window->SetOutput(1, 1);
    window->SetOutput(4, 1);
    window->OutTimerOutNG();
    EXPECT_EQ(Out(1), 1);
    EXPECT_EQ(Out(4), 0);
}

}  // namespace

namespace {

// What a step leaves behind that the machine and the record see.
struct StepResult {
    std::vector<int> verdicts;
    quint32 outputs = 0;
    QStringList records;
    bool operator==(const StepResult& o) const
    {
        return verdicts == o.verdicts && outputs == o.outputs && records == o.records;
    }
};

TEST_F(MainWindowTest, ParallelAndSerialRunsOfAStepLeaveTheSameResults)
{
    for (int i = 0; i < 3; ++i)
        AddCamera(true, "");
    Build();
    window->runTimer->stop();
    window->fpsTimer->stop();
    ASSERT_EQ(gCameraCount, 3);
    std::vector<std::vector<unsigned char>> frames;
    for (int c = 0; c < 3; ++c) {
        CammerWidget* view = window->View(c);
        const int w = view->imageWidth;
        const int h = view->imageHeight;
        cv::Mat reference(h, w, CV_8UC1);
        cv::randu(reference, 40, 90);
        cv::GaussianBlur(reference, reference, cv::Size(9, 9), 3);
        std::memcpy(view->templateImages[1][0], reference.data, size_t(w) * h);
        view->activeRois->roiCount[1] = 0;
        AddRectRoi(view, 1, QRect(80, 60, 240, 200), AlgoDefect);
        const int white = AddRectRoi(view, 1, QRect(360, 100, 160, 160), AlgoWhiteArea);
        view->activeRois->minWH[1][white] = 3;
        view->activeRois->sensitivity[1][white] = 200;
        view->activeRois->area[1][white] = 50;
        view->detector->TrainShape(1);
        view->detector->TrainRegistration(1);
        view->detector->TrainTemplates(1);
        cv::Mat frame = reference.clone();
        if (c == 1)  // a foreign object in the second camera's mould
            cv::rectangle(frame, cv::Rect(150, 120, 40, 40), cv::Scalar(250), cv::FILLED);
        frames.emplace_back(frame.data, frame.data + size_t(w) * h);
    }

    // The frames are handed over as a grab thread hands them over, with the
    // cameras' own stream stopped.
    for (int c = 0; c < 3; ++c)
        window->View(c)->StopGrab();
    QThread::msleep(150);
    auto runStep = [&](bool parallel) {
        window->StartDetect();
        window->parallelDetection = parallel;
        for (int c = 0; c < 3; ++c) {
            CammerWidget* view = window->View(c);
            QMutexLocker lock(gCamMutex[view->cameraIndex]);
            std::memcpy(view->displayBuffer, frames[c].data(), frames[c].size());
            gFrameReady[view->cameraIndex] = true;
            window->resultCode[c][1] = 1;
        }
        window->currentStep = 1;
        const int before = Remarks(work.filePath("RECORD.db")).size();
        window->RunStepOnAllCameras(1);
        window->CheckNG();
        StepResult result;
        for (int c = 0; c < 3; ++c) {
            CammerWidget* view = window->View(c);
            result.verdicts.push_back(view->cameraOk);
            for (int r = 0; r < 2; ++r) {
                result.verdicts.push_back(view->roiOk[1][r]);
                result.verdicts.push_back(view->roiValue[1][r]);
            }
        }
        result.outputs = gIoController->outputs;
        result.records = Remarks(work.filePath("RECORD.db")).mid(before);
        return result;
    };
    const StepResult serial = runStep(false);
    const StepResult parallel = runStep(true);
    EXPECT_TRUE(serial == parallel) << serial.records.join('|').toStdString() << " / "
                                    << parallel.records.join('|').toStdString();
    EXPECT_EQ(serial.verdicts.size(), 15u);
    // The foreign object is found, and only there.
    EXPECT_EQ(serial.verdicts[0], 1);
    EXPECT_EQ(serial.verdicts[5], 0);
    EXPECT_EQ(serial.records, QStringList{"Camera 2 Alarm"});
}

}  // namespace

namespace {

TEST_F(MainWindowTest, AnEdgeOnTheBoardHoldsTheClampUntilTheMouldStepPasses)
{
    IoBoardSimulator board;
    ASSERT_TRUE(board.IsOpen());
    SetIOSerialPortPathForTest(board.DevicePath());
    Build();
    MoJuWizard::SetVerdictForTest([](int, int) { return true; });
    gSystemParam->debounceTime = 0;
    gSystemParam->preCut = 0;
    gSystemParam->cutClampOnMoldAlarm = 0;
    for (int& delay : gSystemParam->trigInDelay)
        delay = 0;
    gSystemParam->trigInDelay[1] = 3;
    gSystemParam->BuildStepPlan();

    auto waitFor = [&](auto done) {
        QDeadlineTimer deadline(3000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    // Settled: the clamp is free while no cycle runs.
    ASSERT_TRUE(waitFor([&] { return (board.DrivenOutputs() & 1) == 0; }));
    board.SetInput(0, true);
    EXPECT_TRUE(waitFor([&] { return (board.DrivenOutputs() & 1) == 1; })) << board.DrivenOutputs();
    EXPECT_TRUE(waitFor([&] { return (board.DrivenOutputs() & 1) == 0; }));
}

// A restart with the mould open and a part in it: the clamp, held since the
// board link started, is never freed before the check of that cycle.
TEST_F(MainWindowTest, StartingWithTheMouldOpenKeepsTheClampHeldIntoThatCycle)
{
    IoBoardSimulator board;
    ASSERT_TRUE(board.IsOpen());
    board.SetInput(0, true);
    SetIOSerialPortPathForTest(board.DevicePath());
    MoJuWizard::SetVerdictForTest([](int, int) { return false; });
    Build();

    QDeadlineTimer deadline(10000);
    while (window->displayState != 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(window->displayState, 2) << "the cycle begun by the open mould raised its alarm";
    bool held = false;
    for (const IoBoardSimulator::Command& c : board.Commands()) {
        if (c.command != 1)
            continue;
        held = held || (c.value & 1);
        EXPECT_TRUE(!held || (c.value & 1)) << "clamp freed by outputs " << c.value;
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(board.DrivenOutputs() & 1, 1);
}

}  // namespace

namespace {

// Frames are taken by the view's camera index: with the first camera
// failing, slot 0 shows camera 1 and slot 1 camera 2.
class FrameTakingTest : public MainWindowTest, public ::testing::WithParamInterface<std::vector<bool>> {};

TEST_P(FrameTakingTest, TheTickTakesEveryCamerasNewFramesAndCountsThem)
{
    const std::vector<bool>& opens = GetParam();
    for (bool camera : opens)
        AddCamera(camera, "");
    Build();
    ASSERT_EQ(gCameraCount, 2);
    ASSERT_EQ(ViewIndices(), opens[0] ? (std::vector<int>{0, 1}) : (std::vector<int>{1, 2}));
    QDeadlineTimer deadline(3000);
    while ((window->framesTaken[0] < 3 || window->framesTaken[1] < 3) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GE(window->framesTaken[0], 3);
    EXPECT_GE(window->framesTaken[1], 3);
    // The frame taken is the camera's picture, not an empty buffer.
    for (int slot = 0; slot < 2; ++slot) {
        CammerWidget* view = window->View(slot);
        const cv::Mat taken(view->imageHeight, view->imageWidth, CV_8UC1, view->grabBuffer);
        EXPECT_GT(cv::countNonZero(taken), 0) << slot;
        EXPECT_EQ(view->meanGray, static_cast<int>(cv::mean(taken)[0])) << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, FrameTakingTest,
                         ::testing::Values(std::vector<bool>{true, true}, std::vector<bool>{false, true, true}),
                         [](const ::testing::TestParamInfo<std::vector<bool>>& info) {
                             return info.param[0] ? std::string("AllOpen") : std::string("FirstFails");
                         });

}  // namespace

namespace {

// One simulated camera whose stream can stop while its device stays
// present (a stream that stops, a cable half out), the board on its port.
class StalledCameraTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(board.IsOpen());
        SetIOSerialPortPathForTest(board.DevicePath());
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        // A loss this test left would hold up the cycles of the next.
        gCameraLost = 0;
    }
    // Adds the camera; its device id.
    int AddDevice(bool network)
    {
        if (!network) {
            CameraSimulation::MindDevice device;
            device.serial = "STALLCAM01";
            device.maxWidth = 640;
            device.maxHeight = 480;
            device.monoSensor = true;
            return CameraSimulation::AddMindDevice(device);
        }
        CameraSimulation::SetLocalAddresses({"192.168.1.10"});
        CameraSimulation::NetDevice device;
        device.address = "192.168.1.64";
        device.serial = "STALLNET01";
        device.password = AccessSettings::CameraPassword().toStdString();
        return CameraSimulation::AddNetDevice(device);
    }
    template <typename Done>
    bool WaitFor(Done done, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    bool ClampHeldOnTheBoard() const { return (board.DrivenOutputs() & 1) == 1; }

    IoBoardSimulator board;
};

// The step's picture must be taken after its trigger. Every picture would
// pass here: with the stream running the clamp is freed; with the stream
// stopped before the mould opened the step has no picture of this cycle,
// so it fails safe and the record names the camera.
TEST_F(StalledCameraTest, AStepWithoutAFrameAfterItsTriggerHoldsTheClampAndNamesTheCamera)
{
    for (bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "stream stopped" : "stream running");
        TearDown();
        SetUp();
        board.SetInput(0, false);
        const int id = AddDevice(false);
        MoJuWizard::SetVerdictForTest([](int, int) { return true; });
        Build();
        ASSERT_EQ(gCameraCount, 1);
        // The one-second loss supervision is not what this shows.
        window->fpsTimer->stop();
        SystemParam* p = gSystemParam;
        p->debounceTime = 0;
        p->preCut = 0;
        p->cutClampOnMoldAlarm = 0;
        p->reCheckCount = 0;
        for (int& delay : p->trigInDelay)
            delay = 0;
        p->BuildStepPlan();
        ASSERT_TRUE(WaitFor([&] { return window->framesTaken[0] >= 3 && !ClampHeldOnTheBoard(); }));
        if (stalled) {
            CameraSimulation::SetFramesStopped(id, true);
            const int taken = window->framesTaken[0];
            QThread::msleep(100);
            WaitFor([] { return false; }, 100);
            ASSERT_LE(window->framesTaken[0], taken + 2);
        }
        const int before = Remarks(work.filePath("RECORD.db")).size();

        board.SetInput(0, true);

        if (!stalled) {
            EXPECT_TRUE(WaitFor([&] { return window->stepProgress == 2 && !ClampHeldOnTheBoard(); }));
            EXPECT_NE(window->displayState, 2);
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return window->displayState == 2; }));
        EXPECT_TRUE(WaitFor([&] { return ClampHeldOnTheBoard(); }));
        QThread::msleep(50);
        WaitFor([] { return false; }, 50);
        EXPECT_TRUE(ClampHeldOnTheBoard());
        const QStringList records = Remarks(work.filePath("RECORD.db")).mid(before);
        EXPECT_TRUE(records.contains("Camera 1 No Frame")) << records.join('|').toStdString();
    }
}

// The once-a-second supervision tests a camera that took no frame for one
// second, a network camera only at the fourth; the silent camera is then
// lost with the clamp held.
TEST_F(StalledCameraTest, TheSupervisionTakesASilentCameraAsLostAtItsSecondNetworkCamerasAtTheFourth)
{
    struct Case {
        bool network;
        int seconds;
    };
    for (const Case& c : {Case{false, 1}, Case{true, 4}}) {
        SCOPED_TRACE(c.network ? "network camera" : "MindVision camera");
        TearDown();
        SetUp();
        const int id = AddDevice(c.network);
        Build();
        ASSERT_EQ(gCameraCount, 1);
        window->fpsTimer->stop();
        ASSERT_TRUE(WaitFor([&] { return window->framesTaken[0] >= 2; }));
        // From here no tick takes a frame: the supervision sees silence.
        window->runTimer->stop();
        CameraSimulation::SetFramesStopped(id, true);
        window->SlotFPS();  // the second that still had frames
        ASSERT_EQ(gCameraLost, 0);
        const int before = Remarks(work.filePath("RECORD.db")).size();

        int seconds = 0;
        while (!gCameraLost && seconds < 10) {
            window->SlotFPS();
            ++seconds;
        }
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(window->cameraFps[0], 0);
        EXPECT_EQ(gIoController->GetBit(1, 0), gSystemParam->outputInitState[0] == 1 ? 0 : 1);
        EXPECT_EQ(Remarks(work.filePath("RECORD.db")).mid(before).filter("th Camera Lost, 1").size(), 1);
    }
}

}  // namespace
