// Speed of the detection engine on 1280 x 1024 mono frames, each figure
// next to a bare OpenCV baseline doing the same pixel work:
// - each ROI kind on 50 ROIs of 100 x 100 in one camera-step;
// - registration of one frame, dense texture and a mould-like picture, and
//   target positioning of one frame;
// - one camera-step of 50 area, spot, count and defect ROIs on one core;
// - one whole step of 8 cameras x 50 mixed ROIs, one after another and with
//   the pixel halves of all cameras at once.
// Every figure is the median over its iterations (median_ms); the ROI kinds
// also give it per ROI (per_roi_us).
#include "detectfixture.h"
#include "imageutils.h"
#include "roicheck.h"
#include "scenes.h"

#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const cv::Size kFrame(1280, 1024);
constexpr int kStep = 1;
constexpr int kRois = 50;
constexpr int kRoiSide = 100;

// A textured mould picture with bright and dark blobs, and the frame seen
// later: a little noise and some foreign objects.
cv::Mat Reference(unsigned seed)
{
    cv::Mat scene = Texture(kFrame, seed);
    cv::RNG rng(seed);
    for (int i = 0; i < 400; ++i) {
        const cv::Point c(rng.uniform(0, kFrame.width), rng.uniform(0, kFrame.height));
        cv::circle(scene, c, rng.uniform(2, 6), cv::Scalar(i % 2 ? 250 : 10), cv::FILLED);
    }
    return scene;
}

cv::Mat Later(const cv::Mat& reference, unsigned seed)
{
    cv::Mat frame = WithNoise(reference, 2.0, seed);
    cv::RNG rng(seed + 1);
    for (int i = 0; i < 60; ++i) {
        const cv::Point c(rng.uniform(0, kFrame.width), rng.uniform(0, kFrame.height));
        cv::rectangle(frame, c, c + cv::Point(8, 6), cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    }
    return frame;
}

cv::Rect RoiBox(int r)
{
    return cv::Rect(20 + 125 * (r % 10), 20 + 200 * (r / 10), kRoiSide, kRoiSide);
}

// Parameters of a ROI of each kind that give its check real work.
void Parameters(int code, int* minWH, int* sensitivity, int* area)
{
    *minWH = 1;
    *sensitivity = 0;
    *area = 100000;
    switch (code) {
    case AlgoDefect:
        *sensitivity = 20;
        break;
    case AlgoSpot:
        *minWH = 120 | (160 << 8);
        *sensitivity = 0;
        break;
    case AlgoBlackArea:
        *sensitivity = 90;
        break;
    case AlgoWhiteArea:
        *sensitivity = 200;
        break;
    case AlgoSimilarity:
        *sensitivity = 50;
        break;
    case AlgoWhiteCount:
        *minWH = 3;
        *sensitivity = 200;
        *area = 99;
        break;
    case AlgoTemperature:
        *minWH = 0;
        *sensitivity = 0;
        *area = 255;
        break;
    default:
        break;
    }
}

// A mould as the camera sees it: a smooth shaded plate with a few edges and
// the target, and a textured insert over the middle (machined and eroded
// faces) that gives registration most of its features.
cv::Mat MouldPicture(unsigned seed)
{
    return MouldWithInsert(kFrame, cv::Point(640, 512), seed, cv::Rect(260, 200, 760, 600), seed + 1, 0.55);
}

// One camera with its view, engine and frame; the reference is the dense
// textured picture unless another is given.
struct Camera {
    Camera(int index, unsigned seed, const std::vector<int>& codes, bool registration, cv::Mat picture = cv::Mat())
        : view(std::make_unique<TestView>(kFrame, index))
    {
        reference = picture.empty() ? Reference(seed) : picture;
        view->SetTemplate(kStep, 0, reference);
        view->SetTemplate(kStep, 1, WithNoise(reference, 2.0, seed + 7));
        for (int r = 0; r < kRois; ++r) {
            int minWH, sensitivity, area;
            const int code = codes[size_t(r) % codes.size()];
            Parameters(code, &minWH, &sensitivity, &area);
            view->AddRect(kStep, RoiBox(r), code, minWH, sensitivity, area);
        }
        if (registration)
            view->AddRect(kStep, cv::Rect(540, 420, 200, 150), AlgoPosition, 10);
        engine = std::make_unique<DetectAlgorithm>(view->activeRois, view.get());
        engine->services = &services;
        frame = Later(reference, seed + 3);
        if (registration)
            frame = Moved(frame, 1.5, cv::Point2f(640, 512), cv::Point2f(7, -5), {}, nullptr);
        TestView::Put(frame, view->grabBuffer);
        TestView::Put(frame, view->registeredBuffer);
        TestView::Put(frame, view->positionedBuffer);
    }

    std::unique_ptr<TestView> view;
    NullServices services;
    std::unique_ptr<DetectAlgorithm> engine;
    cv::Mat reference;
    cv::Mat frame;
};

EngineSettings& Settings()
{
    static EngineSettings settings;
    return settings;
}

void UseSettings(bool registration)
{
    SystemParam& p = Settings().param;
    p.angleCorrection = registration ? 1 : 0;
    p.motionCorrect = registration ? 0 : -1;
    p.rotateAngle = 0;
    p.maxOffset = 50;
    p.filterSize = 3;
    p.minSpot = 3;
    p.alarmArea = 100000;
    p.matchBrightness = 0;
}

template <class Work>
double Milliseconds(Work&& work)
{
    const auto start = Clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    return took.count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The engine and its baseline in turn within each iteration (alternating
// which goes first), so that both meet the same state of the machine.
// Iteration time is the engine's; the counters give both medians and their
// ratio, and the engine's median per ROI.
template <class Engine, class Bare>
void Paired(benchmark::State& state, int rois, Engine&& engine, Bare&& bare)
{
    std::vector<double> engineMs;
    std::vector<double> bareMs;
    bool engineFirst = true;
    for (auto _ : state) {
        double e = 0.0;
        double b = 0.0;
        if (engineFirst) {
            e = Milliseconds(engine);
            b = Milliseconds(bare);
        } else {
            b = Milliseconds(bare);
            e = Milliseconds(engine);
        }
        engineFirst = !engineFirst;
        state.SetIterationTime(e / 1000.0);
        engineMs.push_back(e);
        bareMs.push_back(b);
    }
    const double e = Median(engineMs);
    const double b = Median(bareMs);
    state.counters["engine_ms"] = e;
    state.counters["baseline_ms"] = b;
    state.counters["ratio"] = b > 0.0 ? e / b : 0.0;
    if (rois > 0)
        state.counters["engine_per_roi_us"] = e * 1000.0 / rois;
}

// The same pixel work as the engine's checks, written straight on OpenCV and
// the matchers: crops, masks, gray ranges, morphology, contours and boxes.
struct Baseline {
    explicit Baseline(Camera& camera) : c(camera)
    {
        const TestView& v = *c.view;
        frame = v.Image(v.positionedBuffer);
        detectMask = c.engine->detectMask[kStep];
        alarm = cv::Mat(kFrame, CV_8UC1);
        for (int r = 0; r < v.activeRois->roiCount[kStep]; ++r)
            masks.push_back(v.activeMasks[kStep][r]);
    }

    void Run()
    {
        const RoiStore& store = *c.view->activeRois;
        const DetectSettings settings = DetectSettings::Current();
        alarm.setTo(0);
        for (int r = 0; r < int(masks.size()); ++r) {
            const int code = store.algorithm[kStep][r];
            if (code == AlgoIgnoreArea || code == AlgoPosition || code == AlgoAngleCorrection ||
                code == AlgoTemperature)
                continue;
            const cv::Rect box = RoiBox(r);
            const cv::Mat crop = frame(box);
            cv::Mat effective;
            cv::bitwise_and(detectMask(box), masks[size_t(r)], effective);
            cv::Mat difference = cv::Mat::zeros(box.size(), CV_8UC1);
            const int minWH = store.minWH[kStep][r];
            int low = 0, high = 0;
            if (code == AlgoDefect) {
                c.engine->grayMatch[kStep][r].Match(crop, difference);
            } else if (code == AlgoSimilarity) {
                c.engine->surf[kStep][r].Match(crop.clone(), difference);
            } else if (RoiGrayRange(code, minWH, store.sensitivity[kStep][r], &low, &high)) {
                cv::Mat above, notAbove;
                cv::threshold(crop, above, low, 255, cv::THRESH_BINARY);
                cv::threshold(crop, notAbove, high, 255, cv::THRESH_BINARY_INV);
                cv::bitwise_and(above, notAbove, difference);
                cv::bitwise_and(difference, effective, difference);
            }
            const int k = RoiKernelSize(code, minWH, settings);
            const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
            if (code == AlgoWhiteCount)
                cv::morphologyEx(difference, difference, cv::MORPH_CLOSE, kernel);
            cv::Mat work;
            cv::morphologyEx(difference, work, cv::MORPH_OPEN, kernel);
            work.copyTo(alarm(box));
            std::vector<std::vector<cv::Point>> contours;
            cv::findContours(work, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
            double area = 0.0;
            for (size_t i = 0; i < contours.size(); ++i) {
                area += cv::contourArea(contours[i]);
                if (i < 99)
                    boxes[i] = cv::boundingRect(contours[i]) + box.tl();
            }
            benchmark::DoNotOptimize(area);
        }
    }

    Camera& c;
    cv::Mat frame;
    cv::Mat detectMask;
    cv::Mat alarm;
    std::vector<cv::Mat> masks;
    cv::Rect boxes[99];
};

Camera& KindCamera(int code)
{
    static std::unique_ptr<Camera> camera;
    static int current = -1;
    if (current != code) {
        camera.reset();
        UseSettings(false);
        camera = std::make_unique<Camera>(0, 1, std::vector<int>{code}, false);
        current = code;
    }
    return *camera;
}

// state.range(0): the ROI kind.
void BM_RoiKind(benchmark::State& state)
{
    cv::setNumThreads(1);
    Camera& c = KindCamera(int(state.range(0)));
    Baseline baseline(c);
    Paired(state, kRois, [&] { c.engine->Detect(kStep); }, [&] { baseline.Run(); });
}

const std::vector<int> kAreaSpotCountDefect = {AlgoBlackArea, AlgoWhiteArea, AlgoSpot, AlgoWhiteCount, AlgoDefect};

Camera& MixedCamera()
{
    static std::unique_ptr<Camera> camera;
    if (!camera) {
        UseSettings(false);
        camera = std::make_unique<Camera>(0, 2, kAreaSpotCountDefect, false);
    }
    return *camera;
}

void BM_CameraStepAreaSpotCountDefectOneCore(benchmark::State& state)
{
    cv::setNumThreads(1);
    Camera& c = MixedCamera();
    Baseline baseline(c);
    Paired(state, kRois, [&] { c.engine->Detect(kStep); }, [&] { baseline.Run(); });
}

Camera& StageCamera()
{
    static std::unique_ptr<Camera> camera;
    if (!camera) {
        UseSettings(true);
        camera = std::make_unique<Camera>(0, 3, std::vector<int>{AlgoWhiteArea}, true);
    }
    return *camera;
}

Camera& MouldStageCamera()
{
    static std::unique_ptr<Camera> camera;
    if (!camera) {
        UseSettings(true);
        camera = std::make_unique<Camera>(0, 4, std::vector<int>{AlgoWhiteArea}, true, MouldPicture(4));
    }
    return *camera;
}

// Registration straight on OpenCV: SIFT on the scaled frame against the
// reference's features, two-nearest matching both ways with a ratio test,
// one RANSAC homography, one warp.
struct RegisterBaseline {
    explicit RegisterBaseline(Camera& c)
        : ref(c.engine->registerRef[kStep]),
          grabbed(c.view->Image(c.view->grabBuffer)),
          out(kFrame, CV_8UC1),
          sift(cv::SIFT::create(0, 3, 0.04, 10, 1.6))
    {
        // The flann index wants float rows.
        ref.features[1].descriptors.getMat(cv::ACCESS_READ).convertTo(referenceDescriptors, CV_32F);
    }

    void Run()
    {
        const float scale = ref.scale;
        const std::vector<cv::KeyPoint>& referenceKeypoints = ref.features[1].keypoints;
        cv::Mat scaled;
        cv::resize(grabbed, scaled, cv::Size(), scale, scale, cv::INTER_LINEAR_EXACT);
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        sift->detectAndCompute(scaled, cv::noArray(), keypoints, descriptors);
        cv::FlannBasedMatcher matcher;
        std::vector<std::vector<cv::DMatch>> forward, backward;
        matcher.knnMatch(descriptors, referenceDescriptors, forward, 2);
        matcher.knnMatch(referenceDescriptors, descriptors, backward, 2);
        std::vector<cv::Point2f> source, destination;
        for (const auto& m : forward)
            if (m.size() == 2 && m[0].distance < 0.6f * m[1].distance) {
                source.push_back(keypoints[size_t(m[0].queryIdx)].pt / scale);
                destination.push_back(referenceKeypoints[size_t(m[0].trainIdx)].pt / scale);
            }
        for (const auto& m : backward)
            if (m.size() == 2 && m[0].distance < 0.6f * m[1].distance) {
                source.push_back(keypoints[size_t(m[0].trainIdx)].pt / scale);
                destination.push_back(referenceKeypoints[size_t(m[0].queryIdx)].pt / scale);
            }
        const cv::Mat h = cv::findHomography(source, destination, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
        if (!h.empty())
            cv::warpPerspective(grabbed, out, h, kFrame, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    }

    const RegisterRef& ref;
    cv::Mat grabbed;
    cv::Mat out;
    cv::Ptr<cv::SIFT> sift;
    cv::Mat referenceDescriptors;
};

// Positioning straight on OpenCV and the shape finder: the search crop, the
// search, one shift of the frame.
struct LocateBaseline {
    explicit LocateBaseline(Camera& camera)
        : c(camera), registered(c.view->Image(c.view->registeredBuffer)), positioned(kFrame, CV_8UC1)
    {
        const int* s = c.engine->searchRect[kStep];
        search = cv::Rect(s[0], s[1], s[2], s[3]);
    }

    void Run()
    {
        int x = 0, y = 0;
        double score = 0.0, angle = 0.0;
        if (c.engine->findShape[kStep].Find(registered(search).clone(), 0, &x, &y, &score, &angle)) {
            const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, x - search.x, 0, 1, y - search.y);
            cv::warpAffine(registered, positioned, shift, kFrame, cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                           cv::Scalar(0));
        }
    }

    Camera& c;
    cv::Mat registered;
    cv::Mat positioned;
    cv::Rect search;
};

// state.range(0): OpenCV threads (0 = as many as it likes, 1 = one core).
void BM_RegisterImage(benchmark::State& state)
{
    cv::setNumThreads(state.range(0) == 1 ? 1 : -1);
    Camera& c = StageCamera();
    RegisterBaseline baseline(c);
    Paired(state, 0, [&] { c.engine->RegisterImage(kStep); }, [&] { baseline.Run(); });
}

// The same on the mould-like picture, fewer features than the dense one.
void BM_RegisterMouldImage(benchmark::State& state)
{
    cv::setNumThreads(state.range(0) == 1 ? 1 : -1);
    Camera& c = MouldStageCamera();
    RegisterBaseline baseline(c);
    Paired(state, 0, [&] { c.engine->RegisterImage(kStep); }, [&] { baseline.Run(); });
}

void BM_LocateTarget(benchmark::State& state)
{
    cv::setNumThreads(state.range(0) == 1 ? 1 : -1);
    Camera& c = StageCamera();
    c.engine->RegisterImage(kStep);
    LocateBaseline baseline(c);
    Paired(state, 0, [&] { c.engine->LocateTarget(kStep); }, [&] { baseline.Run(); });
}

// Eight cameras, registration and positioning on, mixed ROIs.
constexpr int kCameras = 8;
const std::vector<int> kMixed = {AlgoDefect, AlgoSpot, AlgoBlackArea, AlgoWhiteArea, AlgoWhiteCount,
                                 AlgoDefect, AlgoSpot, AlgoWhiteArea, AlgoSimilarity, AlgoTemperature};

std::vector<std::unique_ptr<Camera>>& Cameras()
{
    static std::vector<std::unique_ptr<Camera>> cameras;
    if (cameras.empty()) {
        UseSettings(true);
        for (int c = 0; c < kCameras; ++c)
            cameras.push_back(std::make_unique<Camera>(c, 10 + unsigned(c), kMixed, true));
    }
    return cameras;
}

// The bare pixel work of every camera, one after another.
struct StepBaseline {
    explicit StepBaseline(std::vector<std::unique_ptr<Camera>>& cameras)
    {
        for (auto& c : cameras) {
            c->engine->RegisterImage(kStep);
            c->engine->LocateTarget(kStep);
            registers.emplace_back(*c);
            locates.emplace_back(*c);
            checks.emplace_back(*c);
        }
    }
    void Run()
    {
        for (size_t i = 0; i < checks.size(); ++i) {
            registers[i].Run();
            locates[i].Run();
            checks[i].Run();
        }
    }
    std::vector<RegisterBaseline> registers;
    std::vector<LocateBaseline> locates;
    std::vector<Baseline> checks;
};

void BM_WholeStepOneAfterAnother(benchmark::State& state)
{
    cv::setNumThreads(-1);
    auto& cameras = Cameras();
    StepBaseline baseline(cameras);
    Paired(
        state, kCameras * kRois,
        [&] {
            for (auto& c : cameras) {
                c->engine->RegisterImage(kStep);
                c->engine->LocateTarget(kStep);
                c->engine->Detect(kStep);
            }
        },
        [&] { baseline.Run(); });
}

// The pixel halves of all cameras on threads of their own, each camera's
// GUI halves before and after on this thread.
void BM_WholeStepPixelHalvesAtOnce(benchmark::State& state)
{
    cv::setNumThreads(-1);
    auto& cameras = Cameras();
    StepBaseline baseline(cameras);
    std::vector<DetectOutcome> outcomes(cameras.size());
    Paired(
        state, kCameras * kRois,
        [&] {
            std::vector<DetectJob> jobs;
            for (auto& c : cameras)
                jobs.push_back(c->engine->PrepareDetect(kStep));
            std::vector<std::thread> threads;
            for (size_t i = 0; i < cameras.size(); ++i)
                threads.emplace_back([&, i] { cameras[i]->engine->RunPixels(jobs[i], outcomes[i]); });
            for (std::thread& t : threads)
                t.join();
            for (size_t i = 0; i < cameras.size(); ++i)
                cameras[i]->engine->ApplyDetect(outcomes[i]);
        },
        [&] { baseline.Run(); });
}

void KindArgs(benchmark::internal::Benchmark* b)
{
    for (int code = 0; code <= 10; ++code)
        b->Arg(code);
}

BENCHMARK(BM_RoiKind)->Apply(KindArgs)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraStepAreaSpotCountDefectOneCore)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterImage)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterMouldImage)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateTarget)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeStepOneAfterAnother)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeStepPixelHalvesAtOnce)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
