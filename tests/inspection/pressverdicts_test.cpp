// The engine run as the monitor runs it on pictures of the four-cavity mould
// of the accuracy benchmark: the verdicts on a few of its pictures are
// guarded here.
#include "detectfixture.h"
#include "namedcase.h"
#include "pressscenes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kStep = 1;
constexpr int kFilterSize = 3;
constexpr int kSensitivity = 25;

// One camera with a defect ROI over each cavity, trained as the monitor
// trains: the first template at once, the others added from positioned
// frames.
class PressVerdicts : public ::testing::Test {
protected:
    void Start(int tierIndex, bool registration)
    {
        const press::Tier& tier = press::Tiers()[size_t(tierIndex)];
        SystemParam& p = settings.param;
        p.filterSize = kFilterSize;
        p.alarmArea = tier.alarmArea;
        p.minSpot = 3;
        p.maxOffset = 40;
        if (registration) {
            p.angleCorrection = 1;
        } else {
            p.motionCorrect = 0;
            p.rotateAngle = 3;
        }
        current = tier;
        shots = press::TierShots(tier, press::TierSeed(tierIndex));
        gTemplateCount = tier.templates;
        view = std::make_unique<TestView>(press::kFrame, 0);
        for (int c = 0; c < press::kCavities; ++c)
            view->AddRect(kStep, press::CavityRoi(c), AlgoDefect, kFilterSize, kSensitivity, tier.alarmArea);
        view->SetTemplate(kStep, 0, press::Render(shots[0]));
        engine = MakeEngine(*view, services);
        for (int t = 1; t < tier.templates; ++t) {
            Run(press::Render(shots[size_t(t)]), false);
            view->SetTemplate(kStep, t, view->Image(view->positionedBuffer).clone());
            engine->TrainTemplates(kStep);
        }
    }

    void Run(const cv::Mat& frame, bool detect = true)
    {
        TestView::Put(frame, view->grabBuffer);
        engine->RegisterImage(kStep);
        engine->LocateTarget(kStep);
        if (detect)
            engine->Detect(kStep);
    }

    // The cavities whose ROI failed.
    std::vector<int> Failing() const
    {
        std::vector<int> failing;
        for (int c = 0; c < press::kCavities; ++c)
            if (!view->roiOk[kStep][c])
                failing.push_back(c);
        return failing;
    }

    // A good picture passes.
    void ExpectPasses(const press::Shot& shot)
    {
        Run(press::Render(shot));
        EXPECT_TRUE(view->cameraOk) << shot.name;
    }
    // A picture with an object fails, on the object's cavity alone.
    void ExpectFailsItsCavityAlone(const press::Shot& shot)
    {
        Run(press::Render(shot));
        EXPECT_FALSE(view->cameraOk) << shot.name;
        EXPECT_EQ(Failing(), std::vector<int>{shot.cavity}) << shot.name;
    }

    // The tier's n-th good picture and n-th NG picture (part, sheet, chip in
    // turn).
    const press::Shot& Good(int n) const { return shots[size_t(current.templates + n)]; }
    const press::Shot& Ng(int n) const { return shots[size_t(current.templates + current.good + n)]; }

    EngineSettings settings;
    press::Tier current;
    std::vector<press::Shot> shots;
    std::unique_ptr<TestView> view;
    RecordingServices services;
    std::unique_ptr<DetectAlgorithm> engine;
};

struct AlignCase : NamedCase {
    bool registration;
};

class PressVerdictsByAlignment : public PressVerdicts, public ::testing::WithParamInterface<AlignCase> {};

// The vibrating tier (shifts of up to 6 px and a degree, gain and ramps,
// noise and defocus): good pictures pass, and a left-in part, a sheet and a
// chip each fail their own cavity alone.
TEST_P(PressVerdictsByAlignment, GoodPassAndEachObjectFailsItsCavity)
{
    Start(1, GetParam().registration);
    for (int n : {0, 1}) {
        ExpectPasses(Good(n));
    }
    for (int n : {0, 1, 2}) {
        ASSERT_NE(Ng(n).kind, press::Kind::Good);
        ExpectFailsItsCavityAlone(Ng(n));
    }
}

INSTANTIATE_TEST_SUITE_P(Alignment, PressVerdictsByAlignment,
                         ::testing::Values(AlignCase{{"Positioning"}, false}, AlignCase{{"Registration"}, true}),
                         ByName());

// The fine-textured mould shaken by up to 12 px and a degree (identical
// cavities on a texture of few corners, gain, offset and a ramp of levels,
// strong noise): good pictures pass, among them ones whose homography is
// refused (bent beyond a shake by pairs bunched in a few places), and a
// left-in part, a sheet and a chip each fail their own cavity alone.
TEST_P(PressVerdictsByAlignment, FineMouldGoodPassAndEachObjectFailsItsCavity)
{
    constexpr int kFine12 = 4;
    ASSERT_EQ(press::Tiers()[kFine12].scene, press::Scene::Fine);
    Start(kFine12, GetParam().registration);
    for (int n : {1, 3, 5}) {
        ExpectPasses(Good(n));
        if (GetParam().registration)
            EXPECT_NE(engine->registerRef[kStep].lastModel, AlignModel::None) << Good(n).name;
    }
    for (int n : {0, 1, 2}) {
        ExpectFailsItsCavityAlone(Ng(n));
    }
}

// The hardest tier's own nuisances: a shift of 20 px and 2 degrees, glare
// that moves against the mould, faint sheets; positioning on, the
// sensitivity lowered for the faint objects.
TEST_F(PressVerdicts, HardestTierGlareAndFaintSheet)
{
    Start(2, false);
    // Lower the sensitivity of every ROI and train again.
    for (int c = 0; c < press::kCavities; ++c)
        view->activeRois->sensitivity[kStep][c] = 12;
    engine->TrainTemplates(kStep);
    for (int n : {0, 1, 2}) {
        ASSERT_FALSE(Good(n).glare.empty());
        ExpectPasses(Good(n));
    }
    const press::Shot& sheet = Ng(1);
    ASSERT_EQ(sheet.kind, press::Kind::Sheet);
    ASSERT_LE(sheet.contrast, 30.0f);
    ExpectFailsItsCavityAlone(sheet);
}

// The fine-textured mould's hardest tier, positioning on: reflections at
// places the templates never showed them do not alarm, and a faint sheet
// (at most 30 levels) still fails its cavity.
TEST_F(PressVerdicts, FineMouldReflectionsPassAndFaintSheetFails)
{
    constexpr int kFine20 = 5;
    ASSERT_TRUE(press::Tiers()[kFine20].glareAnywhere);
    Start(kFine20, false);
    for (int n : {1, 5, 12}) {
        ASSERT_FALSE(Good(n).glare.empty());
        ExpectPasses(Good(n));
    }
    const press::Shot& sheet = Ng(1);
    ASSERT_EQ(sheet.kind, press::Kind::Sheet);
    ASSERT_LE(sheet.contrast, 30.0f);
    ExpectFailsItsCavityAlone(sheet);
}

// The fine-textured mould dull and defocused, shaken by up to 12 px and a
// degree, registration on: the frames give too few feature pairs to trust
// any model of them, and are brought into line by their gray levels. Good
// pictures pass (the frame passed on unaligned alarmed), and a left-in
// part, a sheet and a chip each fail their own cavity alone.
TEST_F(PressVerdicts, DullMouldWithFewFeaturesRegisteredByIntensity)
{
    constexpr int kDim12 = 7;
    ASSERT_LT(press::Tiers()[kDim12].relief, 1.0f);
    Start(kDim12, true);
    for (int n : {6, 16, 17}) {
        ExpectPasses(Good(n));
        EXPECT_EQ(engine->registerRef[kStep].lastModel, AlignModel::Intensity) << Good(n).name;
    }
    for (int n : {0, 1, 2}) {
        const press::Shot& shot = Ng(n);
        Run(press::Render(shot));
        EXPECT_EQ(Failing(), std::vector<int>{shot.cavity}) << shot.name << " contrast " << shot.contrast;
        EXPECT_EQ(engine->registerRef[kStep].lastModel, AlignModel::Intensity) << shot.name;
    }
}

}  // namespace
