/*
 * Checks that detection split into a pixel half and a GUI half gives the same results whichever
 * way it is run. The fixture builds three synthetic cameras, each with its own view, services,
 * engine and outcome slot. PrepareDetect yields a job, RunPixels turns it into an outcome, and
 * ApplyDetect carries that outcome into the view and the services. Take and Applied copy what the
 * two halves left into plain structs for the ExpectSame overloads to compare. A run in turn sets
 * the baseline for both the simultaneous threads and the one-by-one stage calls.
 */
#include "detectfixture.h"
#include "scenes.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const cv::Size kSize(320, 240);
constexpr int kStep = 1;
constexpr int kCameras = 3;

// Everything the pixel half leaves behind for one camera.
struct PixelResult {
    cv::Mat registered;
    cv::Mat positioned;
    struct Roi {
        int kind, runError, value, boxCount, tempOffset;
        bool pass;
        std::vector<int> boxes;
        cv::Mat work;
    };
    std::vector<Roi> rois;
};

// What the GUI half leaves in the view and reports.
struct ViewResult {
    bool cameraOk;
    std::vector<int> values;
    std::vector<int> oks;
    std::vector<int> boxes;
    cv::Mat alarm;
    QStringList records;
    std::vector<RoiResultRecord> results;
};

// Two empty images count as equal, an empty and a filled one do not. Size and type are compared
// before the pixels because OpenCV throws on a comparison of unlike matrices. countNonZero takes
// one channel, so this works for mono images only.
bool SameMat(const cv::Mat& a, const cv::Mat& b)
{
    if (a.empty() || b.empty())
        return a.empty() == b.empty();
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

void ExpectSame(const PixelResult& a, const PixelResult& b)
{
    EXPECT_TRUE(SameMat(a.registered, b.registered));
    EXPECT_TRUE(SameMat(a.positioned, b.positioned));
    // Stops this helper when the counts differ, since the loop indexes both vectors by the size of
    // the first. The calling test carries on.
    ASSERT_EQ(a.rois.size(), b.rois.size());
    for (size_t r = 0; r < a.rois.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(a.rois[r].kind, b.rois[r].kind);
        EXPECT_EQ(a.rois[r].runError, b.rois[r].runError);
        EXPECT_EQ(a.rois[r].value, b.rois[r].value);
        EXPECT_EQ(a.rois[r].pass, b.rois[r].pass);
        EXPECT_EQ(a.rois[r].tempOffset, b.rois[r].tempOffset);
        EXPECT_EQ(a.rois[r].boxes, b.rois[r].boxes);
        EXPECT_TRUE(SameMat(a.rois[r].work, b.rois[r].work));
    }
}

void ExpectSame(const ViewResult& a, const ViewResult& b)
{
    EXPECT_EQ(a.cameraOk, b.cameraOk);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.oks, b.oks);
    EXPECT_EQ(a.boxes, b.boxes);
    EXPECT_TRUE(SameMat(a.alarm, b.alarm));
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.results, b.results);
}

// Several cameras, each with registration, positioning and ROIs of every
// kind that does pixel work, on frames that moved and carry a foreign spot.
class DetectHalvesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.param.angleCorrection = 1;
        settings.param.motionCorrect = 0;
        settings.param.rotateAngle = 10;
        settings.param.maxOffset = 40;
        settings.param.matchBrightness = 1;
        settings.param.alarmArea = 20;
        for (int c = 0; c < kCameras; ++c) {
            views.push_back(std::make_unique<TestView>(kSize, c));
            TestView& v = *views.back();
            // Camera 0 gets the type whose temperature readings are passed on as samples; the
            // other two evaluate the same ROI without reporting points.
            v.cameraType = c == 0 ? 8 : 6;
            // 31, 32 and 33 degrees, in hundredths. Distinct readings make a mix-up between
            // cameras visible.
            v.temperatureReading = 3100 + 100 * c;
            const cv::Mat reference = Texture(kSize, 20 + c);
            v.SetTemplate(kStep, 0, reference);
            v.SetTemplate(kStep, 1, WithNoise(reference, 2.0, 30 + c));
            v.AddRect(kStep, {100, 70, 120, 100}, AlgoPosition, 10);
            v.AddRect(kStep, {10, 10, 60, 60}, AlgoDefect, 1, 20, 50);
            // The code packs two numbers into one int: 120 in the low byte and 200 in the next,
            // together 51320.
            v.AddRect(kStep, {80, 10, 60, 60}, AlgoSpot, 120 | (200 << 8), 5, 400);
            v.AddRect(kStep, {150, 10, 60, 60}, AlgoWhiteArea, 0, 180, 500);
            v.AddRect(kStep, {220, 10, 60, 60}, AlgoWhiteCount, 2, 170, 30);
            v.AddRect(kStep, {10, 150, 60, 60}, AlgoSimilarity, 0, 60, 0);
            v.AddRect(kStep, {80, 150, 60, 60}, AlgoBlackArea, 0, 100, 300);
            v.AddRect(kStep, {150, 150, 20, 20}, AlgoTemperature, 0, 20, 40);
            v.AddCircle(kStep, {250, 180}, 30, AlgoIgnoreArea);
            v.AddCircle(kStep, {5, 120}, 20, AlgoWhiteArea, 0, 100, 10);  // leaves the frame: run error
            // The turn is 2, 3 and 4 degrees and the x shift 5, 4 and 3 pixels for cameras 0 to 2,
            // so no two cameras share a result.
            cv::Mat frame = Moved(reference, 2.0 + c, cv::Point2f(160, 120), cv::Point2f(5 - c, 3), {}, nullptr);
            cv::circle(frame, cv::Point(40 + 20 * c, 40), 6, cv::Scalar(250), cv::FILLED);
            TestView::Put(frame, v.grabBuffer);
            // Comes last because the engine trains as soon as it is made and needs the templates
            // and ROIs in place.
            engines.push_back(MakeEngine(v, services[c]));
        }
    }

    PixelResult Take(int c) const
    {
        const TestView& v = *views[size_t(c)];
        const DetectOutcome& o = outcomes[size_t(c)];
        PixelResult p;
        // Cloned because later runs write the same buffers again, which must not change a result
        // kept for comparison.
        p.registered = v.Image(v.registeredBuffer).clone();
        p.positioned = v.Image(v.positionedBuffer).clone();
        for (int r = 0; r < o.roiCount; ++r) {
            const RoiOutcome& x = o.rois[r];
            // The box count is kept as its own field, so the loop below starts at entry 1 and
            // appends four ints per box: two boxes give eight ints.
            PixelResult::Roi roi{int(x.kind), x.runError, x.value, x.boxCount, x.tempOffset, x.pass, {}, x.work.clone()};
            for (int b = 1; b <= x.boxCount; ++b)
                roi.boxes.insert(roi.boxes.end(), o.alarmBoxes[r][b], o.alarmBoxes[r][b] + 4);
            p.rois.push_back(roi);
        }
        return p;
    }

    ViewResult Applied(int c)
    {
        TestView& v = *views[size_t(c)];
        RecordingServices& s = services[c];
        // Emptied first so that the result holds the reports of this one ApplyDetect call. The
        // temperature points are left to accumulate.
        s.records.clear();
        s.results.clear();
        engines[size_t(c)]->ApplyDetect(outcomes[size_t(c)]);
        ViewResult result{v.cameraOk, {}, {}, {}, v.Alarm().clone(), s.records, s.results};
        for (int r = 0; r < v.activeRois->roiCount[kStep]; ++r) {
            result.values.push_back(v.roiValue[kStep][r]);
            result.oks.push_back(v.roiOk[kStep][r]);
            // Entry 0 carries the box count in its first int, so it is copied as well: two boxes
            // append three entries, twelve ints.
            for (int b = 0; b <= v.BoxCount(kStep, r); ++b)
                result.boxes.insert(result.boxes.end(), v.alarmBoxes[kStep][r][b], v.alarmBoxes[kStep][r][b] + 4);
        }
        return result;
    }

    // The pixel half one camera after another, and what each camera's GUI
    // half then makes of it.
    void RunInTurn(std::vector<PixelResult>* pixels, std::vector<ViewResult>* applied)
    {
        // Each job is prepared right before its own pixel half, and all pixel halves finish before
        // the first outcome is applied.
        for (int c = 0; c < kCameras; ++c)
            engines[size_t(c)]->RunPixels(engines[size_t(c)]->PrepareDetect(kStep), outcomes[size_t(c)]);
        for (int c = 0; c < kCameras; ++c) {
            pixels->push_back(Take(c));
            applied->push_back(Applied(c));
        }
    }

    void RunAtOnce()
    {
        // All jobs are prepared on the calling thread before a worker starts, so the vector no
        // longer grows while the threads refer to its elements.
        std::vector<DetectJob> jobs;
        for (int c = 0; c < kCameras; ++c)
            jobs.push_back(engines[size_t(c)]->PrepareDetect(kStep));
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < kCameras; ++c) {
            // The camera number is captured by value because the loop changes it while the threads
            // run. Each thread then uses just its own engine, job and outcome.
            threads.emplace_back([&, c] {
                ++ready;
                // Spins until all three threads have arrived. Without this the first pixel half
                // could be over before the last thread starts, and nothing would overlap.
                while (ready.load() < kCameras) {
                }
                engines[size_t(c)]->RunPixels(jobs[size_t(c)], outcomes[size_t(c)]);
            });
        }
        // The threads refer to locals of this method, so they must end before it returns. Joining
        // also makes their outcomes visible to the reads that follow.
        for (std::thread& t : threads)
            t.join();
    }

    // Members are destroyed in reverse order, so the engines go before the services and views they
    // work on, and the settings go last.
    EngineSettings settings;
    // Held by pointer so that a view keeps its address when the vector grows; the engines made
    // earlier refer to it.
    std::vector<std::unique_ptr<TestView>> views;
    RecordingServices services[kCameras];
    std::vector<std::unique_ptr<DetectAlgorithm>> engines;
    DetectOutcome outcomes[kCameras];
};

TEST_F(DetectHalvesTest, PixelHalvesOnThreadsAtOnceGiveTheResultsOfRunningThemInTurn)
{
    std::vector<PixelResult> inTurn;
    std::vector<ViewResult> appliedInTurn;
    RunInTurn(&inTurn, &appliedInTurn);
    // The scene exercises what it should: registration and positioning
    // moved the frame, something failed, a run error was recorded.
    ASSERT_FALSE(SameMat(inTurn[0].registered, views[0]->Image(views[0]->grabBuffer)));
    ASSERT_FALSE(appliedInTurn[0].cameraOk);
    ASSERT_EQ(appliedInTurn[0].records.size(), 1);
    // Applied does not clear the points, so they are counted here, before the rounds below can add
    // more.
    ASSERT_EQ(services[0].points.size(), 1u);

    // Thread timing differs from run to run, so repeating gives a clash over shared state more
    // chances to show.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Wiped so that a field the threaded run fails to fill cannot pass with the value left by
        // the run before.
        for (DetectOutcome& o : outcomes)
            o = DetectOutcome();
        RunAtOnce();
        for (int c = 0; c < kCameras; ++c) {
            SCOPED_TRACE(c);
            ExpectSame(Take(c), inTurn[size_t(c)]);
            ExpectSame(Applied(c), appliedInTurn[size_t(c)]);
        }
    }
}

TEST_F(DetectHalvesTest, StagesCalledOneByOneGiveTheResultsOfTheHalves)
{
    std::vector<PixelResult> halves;
    std::vector<ViewResult> appliedHalves;
    RunInTurn(&halves, &appliedHalves);

    for (int c = 0; c < kCameras; ++c) {
        SCOPED_TRACE(c);
        DetectAlgorithm& engine = *engines[size_t(c)];
        TestView& v = *views[size_t(c)];
        // The baseline run left its own reports here; they would otherwise be counted together
        // with those of the stages.
        services[c].records.clear();
        services[c].results.clear();
        engine.RegisterImage(kStep);
        engine.LocateTarget(kStep);
        engine.Detect(kStep);
        EXPECT_TRUE(SameMat(v.Image(v.registeredBuffer), halves[size_t(c)].registered));
        EXPECT_TRUE(SameMat(v.Image(v.positionedBuffer), halves[size_t(c)].positioned));
        EXPECT_EQ(v.cameraOk, appliedHalves[size_t(c)].cameraOk);
        EXPECT_TRUE(SameMat(v.Alarm(), appliedHalves[size_t(c)].alarm));
        EXPECT_EQ(services[c].records, appliedHalves[size_t(c)].records);
        EXPECT_EQ(services[c].results, appliedHalves[size_t(c)].results);
    }
}

}  // namespace
