// Accuracy of the detection engine on pictures of a four-cavity mould as a
// press shows them (tests/inspection/pressscenes), tier by tier:
// - the engine run as the monitor runs it (ROI store, templates added from
//   positioned frames, settings, RegisterImage, LocateTarget, Detect) under
//   several settings: caught / NG pictures (NG, with the blobs on the
//   object alone above the alarm area), false alarms / good pictures, and
//   milliseconds per picture on one core (the median of the thread's
//   processor time);
// - a plain OpenCV pipeline of this benchmark's own beside it (ECC
//   alignment onto the reference, per-pixel min/max envelope of the aligned
//   templates, the same tolerance and blob stage);
// - the similarity matcher on its cases (the same part shifted or lit
//   differently, a core pin missing, another insert): verdicts right / cases
//   and milliseconds per 100 x 100 ROI on one core;
// - how well positioning and registration align the cavities, and the
//   defect matcher's own time per cavity ROI.
//
// The pictures and their truth files are written once into a folder
// (--pictures=DIR, by default beside the program) and read back from there,
// so a set of other pictures with truth files of the same form can be run.
// --repeats=N runs the engine N times on each picture and keeps the least
// times, for figures that hold on a busy machine; --misses names each
// missed object and false alarm on the standard error.
#include "detectfixture.h"
#include "pressscenes.h"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The time this thread has spent working, in milliseconds: what the work
// costs on one core, without the time other programs take from it.
double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

constexpr int kStep = 1;
constexpr int kFactorySensitivity = 25;  // a new defect ROI's
constexpr int kFactoryAlarmArea = 100;
constexpr int kLeastSimilarity = 80;  // a new similarity ROI's

std::string gFolder = ACCURACY_PICTURES_DIR;
// How often the engine runs each picture (--repeats=N): the times are the
// least of the runs, what the work costs when nothing else takes the core
// from it; the verdicts are the same each time.
int gRepeats = 1;
// --misses: each missed object and false alarm of the engine named on the
// standard error, with what the ROIs measured.
bool gMisses = false;

struct Picture {
    press::Shot shot;
    cv::Mat image;
};

struct TierSet {
    press::Tier tier;
    std::vector<Picture> templates;
    std::vector<Picture> tests;
};

// Reads the tier's pictures from its folder, drawing and writing them first
// when the folder has none of this generator's.
TierSet LoadTier(const press::Tier& tier, unsigned seed, const std::string& subfolder,
                 std::vector<press::Shot> (*make)(const press::Tier&, unsigned))
{
    const std::string folder = gFolder + "/" + subfolder;
    std::vector<std::string> names = press::ReadIndex(folder);
    if (names.empty()) {
        std::filesystem::create_directories(folder);
        std::vector<press::Shot> shots = make(tier, seed);
        std::vector<cv::Mat> pictures(shots.size());
        cv::parallel_for_(cv::Range(0, int(shots.size())), [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i)
                pictures[size_t(i)] = press::Render(shots[size_t(i)], &shots[size_t(i)].truth);
        });
        for (size_t i = 0; i < shots.size(); ++i)
            press::WriteShot(folder, shots[i], pictures[i]);
        press::WriteIndex(folder, shots);
        names = press::ReadIndex(folder);
    }
    TierSet set;
    set.tier = tier;
    for (const std::string& name : names) {
        Picture p;
        if (!press::ReadShot(folder, name, &p.shot, &p.image))
            continue;
        (p.shot.isTemplate ? set.templates : set.tests).push_back(p);
    }
    return set;
}

const TierSet& Set(int tier)
{
    static std::map<int, TierSet> sets;
    auto found = sets.find(tier);
    if (found == sets.end()) {
        const press::Tier& t = press::Tiers()[size_t(tier)];
        found = sets.emplace(tier, LoadTier(t, press::TierSeed(tier), t.name, press::TierShots)).first;
    }
    return found->second;
}

// The similarity cases, on the vibrating tier's nuisances: the tier's
// templates, the same part in good pictures (shifted, lit differently), and
// each cavity with its core pin missing and with another insert.
std::vector<press::Shot> SimilarityShots(const press::Tier& tier, unsigned seed)
{
    std::vector<press::Shot> shots = press::TierShots(tier, seed);
    std::vector<press::Shot> out;
    for (const press::Shot& s : shots)
        if (s.isTemplate || (s.kind == press::Kind::Good && out.size() < size_t(tier.templates + 12)))
            out.push_back(s);
    // Lit differently: darker and brighter with a strong ramp.
    for (int i = 0; i < 4; ++i) {
        press::Shot s = out[size_t(tier.templates + i)];
        s.name = "similarity_lit" + std::to_string(i);
        s.gain = i % 2 ? 0.82f : 1.2f;
        s.rampX = i < 2 ? 0.2f : -0.2f;
        s.seed += 500;
        out.push_back(s);
    }
    for (int c = 0; c < press::kCavities; ++c) {
        for (press::Kind kind : {press::Kind::Missing, press::Kind::Changed}) {
            press::Shot s = out[size_t(tier.templates + c)];
            s.kind = kind;
            s.cavity = c;
            s.at = press::BossCentre(c);
            s.turn = float(10 * c);
            s.seed += 700 + unsigned(kind == press::Kind::Missing ? 0 : 50) + unsigned(c);
            s.name = std::string("similarity_") + press::KindName(kind) + std::to_string(c);
            out.push_back(s);
        }
    }
    return out;
}

const TierSet& SimilaritySet()
{
    static const TierSet set = LoadTier(press::Tiers()[1], 41u, "similarity", SimilarityShots);
    return set;
}

struct Setting {
    const char* name;
    bool registration;
    bool positioning;
    bool tierAlarmArea;  // else the factory alarm area
    int sensitivity;     // of the defect ROIs
};

const Setting kSettings[] = {
    {"factory", false, false, false, kFactorySensitivity},
    {"factory+registration", true, false, false, kFactorySensitivity},
    {"positioning+area", false, true, true, kFactorySensitivity},
    {"registration+area", true, false, true, kFactorySensitivity},
    {"positioning+area+sens12", false, true, true, 12},
    {"registration+area+sens12", true, false, true, 12},
};

// The factory's detection settings (the shipped parameter database), then
// the setting's changes.
void Configure(SystemParam& p, const Setting& setting, int alarmArea)
{
    p.filterSize = 3;
    p.alarmArea = setting.tierAlarmArea ? alarmArea : kFactoryAlarmArea;
    p.minSpot = 3;
    p.diffAmplify = 0;
    p.showAllParams = 0;
    p.templateIsNg = 0;
    p.matchBrightness = 0;
    p.maxOffset = 8000;
    p.rotateAngle = 0;
    p.motionCorrect = -1;
    p.angleCorrection = setting.registration ? 1 : 0;
    if (setting.positioning) {
        p.motionCorrect = 0;
        p.rotateAngle = 3;
        p.maxOffset = 40;
    }
}

// The sum of the contour areas (as the blob stage sums them) of the blobs of
// a ROI's alarm pixels that touch the boxes.
int ObjectArea(const cv::Mat& alarm, cv::Point origin, const std::vector<cv::Rect>& where)
{
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(alarm > 0, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    int area = 0;
    for (const auto& c : contours) {
        const cv::Rect b = cv::boundingRect(c) + origin;
        for (const cv::Rect& w : where) {
            if ((b & w).area() > 0) {
                area = int(area + cv::contourArea(c));
                break;
            }
        }
    }
    return area;
}

// One camera as the monitor runs it: ROIs, template 0 trained at once, the
// other templates added from positioned frames.
struct Monitor {
    Monitor(const TierSet& set, const std::vector<cv::Rect>& rois, int code, int minWH, int sensitivity, int area)
    {
        gTemplateCount = int(set.templates.size());
        view = std::make_unique<TestView>(press::kFrame, 0);
        for (const cv::Rect& r : rois)
            view->AddRect(kStep, r, code, minWH, sensitivity, area);
        view->SetTemplate(kStep, 0, set.templates[0].image);
        engine = std::make_unique<DetectAlgorithm>(view->activeRois, view.get());
        engine->services = &services;
        for (size_t t = 1; t < set.templates.size(); ++t) {
            Run(set.templates[t].image, false);
            view->SetTemplate(kStep, int(t), view->Image(view->positionedBuffer).clone());
            engine->TrainTemplates(kStep);
        }
    }

    // Milliseconds of the engine's work on the frame, and of each stage.
    struct Times {
        double all = 0, registration = 0, positioning = 0, checks = 0;
    };
    Times Run(const cv::Mat& frame, bool detect = true)
    {
        TestView::Put(frame, view->grabBuffer);
        Times t;
        const double start = ThreadMs();
        engine->RegisterImage(kStep);
        const double registered = ThreadMs();
        engine->LocateTarget(kStep);
        const double located = ThreadMs();
        if (detect)
            engine->Detect(kStep);
        const double end = ThreadMs();
        t.all = end - start;
        t.registration = registered - start;
        t.positioning = located - registered;
        t.checks = end - located;
        return t;
    }

    // Run gRepeats times: the least time of each stage.
    Times RunRepeated(const cv::Mat& frame)
    {
        Times least = Run(frame);
        for (int i = 1; i < gRepeats; ++i) {
            const Times t = Run(frame);
            least.all = std::min(least.all, t.all);
            least.registration = std::min(least.registration, t.registration);
            least.positioning = std::min(least.positioning, t.positioning);
            least.checks = std::min(least.checks, t.checks);
        }
        return least;
    }

    // Whether a failing ROI measured the object itself above the limit: the
    // blobs on the object's boxes alone, without whatever else it found.
    bool ObjectMeasured(const std::vector<cv::Rect>& where, int limit) const
    {
        const RoiStore& store = *view->activeRois;
        for (int r = 0; r < store.roiCount[kStep]; ++r) {
            if (view->roiOk[kStep][r])
                continue;
            const QRect q = store.rects[kStep][r].imageRect;
            const cv::Rect box(q.left(), q.top(), q.width(), q.height());
            if (ObjectArea(view->Alarm()(box), box.tl(), where) > limit)
                return true;
        }
        return false;
    }

    // Names the picture and what each ROI measured on the standard error.
    void Tell(const Picture& p, const std::string& where) const
    {
        std::fprintf(stderr, "%s: %s %s contrast %.0f size %.0f x %.0f cavity %d;", where.c_str(), p.shot.name.c_str(),
                     press::KindName(p.shot.kind), p.shot.contrast, p.shot.size, p.shot.width, p.shot.cavity);
        const ShakeCheck& check = engine->registerRef[kStep].lastCheck;
        const char* models[] = {"none", "homography", "rigid", "intensity"};
        std::fprintf(stderr, " registration %d of %d pairs%s, by %s;", check.inliers, check.pairs,
                     check.plausible ? "" : " refused", models[int(engine->registerRef[kStep].lastModel)]);
        for (int r = 0; r < view->activeRois->roiCount[kStep]; ++r)
            std::fprintf(stderr, " roi %d %s %d", r, view->roiOk[kStep][r] ? "ok" : "NG", view->roiValue[kStep][r]);
        std::fprintf(stderr, "\n");
    }

    std::unique_ptr<TestView> view;
    NullServices services;
    std::unique_ptr<DetectAlgorithm> engine;
};

std::vector<cv::Rect> CavityRois()
{
    std::vector<cv::Rect> rois;
    for (int c = 0; c < press::kCavities; ++c)
        rois.push_back(press::CavityRoi(c));
    return rois;
}

// The object's box where the frame shows it and where the reference does
// (positioned or registered frames), grown by a few pixels.
std::vector<cv::Rect> ObjectBoxes(const Picture& p, const TierSet& set)
{
    const cv::Rect truth = p.shot.truth;
    const cv::Rect onReference = press::MovedBetween(p.shot, set.templates[0].shot, truth);
    const cv::Point grow(4, 4);
    return {cv::Rect(truth.tl() - grow, truth.br() + grow), cv::Rect(onReference.tl() - grow, onReference.br() + grow)};
}

double MedianOf(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Tally {
    int caught = 0, ng = 0, ngVerdicts = 0, falseAlarms = 0, good = 0;
    std::vector<double> ms;
    std::map<std::string, std::vector<double>> stageMs;
    std::map<std::string, int> missedByKind;

    void Report(benchmark::State& state)
    {
        state.counters["caught"] = caught;
        state.counters["ng"] = ng;
        state.counters["ng_verdicts"] = ngVerdicts;
        state.counters["false_alarms"] = falseAlarms;
        state.counters["good"] = good;
        state.counters["ms_per_picture"] = MedianOf(ms);
        for (const auto& s : stageMs)
            state.counters[s.first + "_ms"] = MedianOf(s.second);
        for (const auto& m : missedByKind)
            state.counters["missed_" + m.first] = m.second;
    }
    void Stages(const Monitor::Times& t)
    {
        stageMs["registration"].push_back(t.registration);
        stageMs["positioning"].push_back(t.positioning);
        stageMs["checks"].push_back(t.checks);
    }
    void Count(const Picture& p, bool ngVerdict, bool onObject, double took)
    {
        ms.push_back(took);
        if (p.shot.kind == press::Kind::Good) {
            ++good;
            falseAlarms += ngVerdict ? 1 : 0;
            return;
        }
        ++ng;
        ngVerdicts += ngVerdict ? 1 : 0;
        if (ngVerdict && onObject)
            ++caught;
        else
            ++missedByKind[press::KindName(p.shot.kind)];
    }
};

// state.range(0): tier; state.range(1): setting.
void BM_Engine(benchmark::State& state)
{
    cv::setNumThreads(1);
    const TierSet& set = Set(int(state.range(0)));
    const Setting& setting = kSettings[state.range(1)];
    state.SetLabel(set.tier.name + " " + setting.name);
    EngineSettings settings;
    Configure(settings.param, setting, set.tier.alarmArea);
    Tally tally;
    for (auto _ : state) {
        Monitor monitor(set, CavityRois(), AlgoDefect, 3, setting.sensitivity, settings.param.alarmArea);
        tally = Tally();
        for (const Picture& p : set.tests) {
            const Monitor::Times took = monitor.RunRepeated(p.image);
            const bool ng = !monitor.view->cameraOk;
            const bool onObject = ng && p.shot.kind != press::Kind::Good &&
                                  monitor.ObjectMeasured(ObjectBoxes(p, set), settings.param.alarmArea);
            tally.Count(p, ng, onObject, took.all);
            tally.Stages(took);
            if (gMisses && (p.shot.kind == press::Kind::Good ? ng : !onObject))
                monitor.Tell(p, set.tier.name + " " + setting.name);
        }
    }
    tally.Report(state);
}

// The plain pipeline: ECC alignment (Euclidean, coarse to fine) onto the
// reference; per-pixel min/max of the smoothed aligned templates widened by
// the tolerance; the frame's ROI scaled onto the templates' mean brightness;
// opening with the filter size and the contours' area against the alarm area.
struct PlainPipeline {
    PlainPipeline(const TierSet& set, const std::vector<cv::Rect>& roiBoxes, int tolerance, int filter, int area)
        : reference(set.templates[0].image), rois(roiBoxes), tol(tolerance), alarmArea(area)
    {
        kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(filter, filter));
        std::vector<cv::Mat> aligned;
        for (const Picture& t : set.templates)
            aligned.push_back(Smooth(Align(t.image)));
        for (const cv::Rect& r : rois) {
            cv::Mat low = aligned[0](r).clone(), high = aligned[0](r).clone();
            cv::Mat sum;
            aligned[0](r).convertTo(sum, CV_32F);
            for (size_t t = 1; t < aligned.size(); ++t) {
                low = cv::min(low, aligned[t](r));
                high = cv::max(high, aligned[t](r));
                cv::accumulate(aligned[t](r), sum);
            }
            lows.push_back(low);
            highs.push_back(high);
            means.push_back(cv::mean(sum)[0] / double(aligned.size()));
        }
    }

    static cv::Mat Smooth(const cv::Mat& m)
    {
        cv::Mat out;
        cv::GaussianBlur(m, out, cv::Size(3, 3), 0);
        return out;
    }

    cv::Mat Align(const cv::Mat& frame) const
    {
        cv::Mat warp = cv::Mat::eye(2, 3, CV_32F);
        try {
            for (int level = 2; level >= 0; --level) {
                const double f = 1.0 / (1 << level);
                cv::Mat a, b;
                cv::resize(reference, a, cv::Size(), f, f, cv::INTER_AREA);
                cv::resize(frame, b, cv::Size(), f, f, cv::INTER_AREA);
                if (level < 2) {
                    warp.at<float>(0, 2) *= 2.0f;
                    warp.at<float>(1, 2) *= 2.0f;
                }
                const int iterations = level == 2 ? 60 : (level == 1 ? 15 : 4);
                cv::findTransformECC(a, b, warp, cv::MOTION_EUCLIDEAN,
                                     cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, iterations, 1e-5),
                                     cv::noArray(), 3);
            }
        } catch (const cv::Exception&) {
            return frame.clone();
        }
        cv::Mat out;
        cv::warpAffine(frame, out, warp, frame.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                       cv::Scalar(0));
        return out;
    }

    // Whether the frame is NG, and whether a failing ROI measured the object
    // on the boxes above the alarm area by itself.
    bool Check(const cv::Mat& frame, const std::vector<cv::Rect>& object, bool* measured) const
    {
        *measured = false;
        const cv::Mat aligned = Smooth(Align(frame));
        bool ng = false;
        for (size_t i = 0; i < rois.size(); ++i) {
            const cv::Mat crop = aligned(rois[i]);
            cv::Mat f;
            crop.convertTo(f, CV_8U, std::clamp(means[i] / std::max(1.0, cv::mean(crop)[0]), 0.8, 1.25));
            cv::Mat below, above, marked;
            cv::subtract(lows[i], f, below);
            cv::subtract(f, highs[i], above);
            cv::threshold(cv::max(below, above), marked, tol, 255, cv::THRESH_BINARY);
            cv::morphologyEx(marked, marked, cv::MORPH_OPEN, kernel);
            std::vector<std::vector<cv::Point>> contours;
            cv::findContours(marked, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
            double area = 0;
            for (const auto& c : contours)
                area += cv::contourArea(c);
            if (area > alarmArea) {
                ng = true;
                *measured = *measured || ObjectArea(marked, rois[i].tl(), object) > alarmArea;
            }
        }
        return ng;
    }

    cv::Mat reference;
    std::vector<cv::Rect> rois;
    int tol;
    int alarmArea;
    cv::Mat kernel;
    std::vector<cv::Mat> lows, highs;
    std::vector<double> means;
};

// state.range(0): tier; state.range(1): sensitivity.
void BM_PlainOpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const TierSet& set = Set(int(state.range(0)));
    const int tolerance = int(state.range(1));
    state.SetLabel(set.tier.name + " ECC+envelope tol" + std::to_string(tolerance));
    Tally tally;
    for (auto _ : state) {
        PlainPipeline plain(set, CavityRois(), tolerance, 3, set.tier.alarmArea);
        tally = Tally();
        for (const Picture& p : set.tests) {
            bool measured = false;
            const std::vector<cv::Rect> object =
                p.shot.kind == press::Kind::Good ? std::vector<cv::Rect>() : ObjectBoxes(p, set);
            const double start = ThreadMs();
            const bool ng = plain.Check(p.image, object, &measured);
            const double took = ThreadMs() - start;
            tally.Count(p, ng, measured, took);
        }
    }
    tally.Report(state);
}

// The similarity ROIs over each cavity's boss, positioning on: a good picture
// passes every ROI, a changed one fails the ROI of its cavity and passes the
// others. Time per ROI: the check of all four ROIs divided by four.
void BM_SimilarityCases(benchmark::State& state)
{
    cv::setNumThreads(1);
    const TierSet& set = SimilaritySet();
    EngineSettings settings;
    Configure(settings.param, kSettings[2], set.tier.alarmArea);
    std::vector<cv::Rect> rois;
    for (int c = 0; c < press::kCavities; ++c)
        rois.push_back(press::SimilarityRoi(c));
    std::map<std::string, int> right, cases;
    std::map<std::string, std::vector<int>> scores;
    std::vector<double> perRoi;
    for (auto _ : state) {
        Monitor monitor(set, rois, AlgoSimilarity, 0, kLeastSimilarity, 0);
        right.clear();
        cases.clear();
        scores.clear();
        perRoi.clear();
        for (const Picture& p : set.tests) {
            TestView::Put(p.image, monitor.view->grabBuffer);
            monitor.engine->RegisterImage(kStep);
            monitor.engine->LocateTarget(kStep);
            const double start = ThreadMs();
            monitor.engine->Detect(kStep);
            perRoi.push_back((ThreadMs() - start) / double(rois.size()));
            for (int c = 0; c < press::kCavities; ++c) {
                const bool changed = p.shot.kind != press::Kind::Good && p.shot.cavity == c;
                const std::string kind = changed ? press::KindName(p.shot.kind)
                                                 : (p.shot.name.find("lit") != std::string::npos ? "lit" : "same");
                const bool pass = monitor.view->roiOk[kStep][c];
                right[kind] += pass != changed ? 1 : 0;
                ++cases[kind];
                scores[kind].push_back(monitor.view->roiValue[kStep][c]);
            }
        }
    }
    state.counters["ms_per_roi"] = MedianOf(perRoi);
    int allRight = 0, all = 0;
    for (auto& k : scores) {
        std::sort(k.second.begin(), k.second.end());
        state.counters["right_" + k.first] = right[k.first];
        state.counters["cases_" + k.first] = cases[k.first];
        state.counters["score_min_" + k.first] = k.second.front();
        state.counters["score_max_" + k.first] = k.second.back();
        allRight += right[k.first];
        all += cases[k.first];
    }
    state.counters["right"] = allRight;
    state.counters["cases"] = all;
}

// How well positioning (state.range(1) 0) or registration (1) puts each
// cavity of the good and NG pictures onto the reference: the shift left
// between the reference's and the aligned frame's cavity (phase
// correlation), and for registration what its homographies rest on
// (refused: homographies not applied) and how many frames the rigid fit or
// the intensity refinement brought into line in their place, or none did.
void BM_Alignment(benchmark::State& state)
{
    cv::setNumThreads(1);
    const TierSet& set = Set(int(state.range(0)));
    const bool registration = state.range(1) == 1;
    const Setting& setting = kSettings[registration ? 3 : 2];
    state.SetLabel(set.tier.name + (registration ? " registration" : " positioning"));
    EngineSettings settings;
    Configure(settings.param, setting, set.tier.alarmArea);
    std::vector<double> residual;
    std::vector<int> inliers, pairs;
    int refused = 0;
    std::map<AlignModel, int> models;
    for (auto _ : state) {
        Monitor monitor(set, CavityRois(), AlgoDefect, 3, setting.sensitivity, settings.param.alarmArea);
        const cv::Mat reference = set.templates[0].image;
        for (const Picture& p : set.tests) {
            monitor.Run(p.image, false);
            const ShakeCheck& check = monitor.engine->registerRef[kStep].lastCheck;
            if (registration) {
                ++models[monitor.engine->registerRef[kStep].lastModel];
                if (!check.plausible)
                    ++refused;
                if (check.pairs > 0) {
                    inliers.push_back(check.inliers);
                    pairs.push_back(check.pairs);
                }
            }
            const cv::Mat positioned = monitor.view->Image(monitor.view->positionedBuffer);
            for (int c = 0; c < press::kCavities; ++c) {
                const cv::Rect r = press::CavityRoi(c);
                const cv::Rect inner(r.x + 40, r.y + 40, 256, 224);
                cv::Mat a, b;
                reference(inner).convertTo(a, CV_32F);
                positioned(inner).convertTo(b, CV_32F);
                cv::Mat window;
                cv::createHanningWindow(window, a.size(), CV_32F);
                const cv::Point2d shift = cv::phaseCorrelate(a, b, window);
                residual.push_back(std::hypot(shift.x, shift.y));
            }
        }
        state.counters["reference_keypoints"] = double(monitor.engine->registerRef[kStep].features[1].keypoints.size());
    }
    std::sort(residual.begin(), residual.end());
    std::sort(inliers.begin(), inliers.end());
    std::sort(pairs.begin(), pairs.end());
    state.counters["residual_median_px"] = residual[residual.size() / 2];
    state.counters["residual_p95_px"] = residual[residual.size() * 95 / 100];
    state.counters["residual_max_px"] = residual.back();
    if (registration) {
        state.counters["refused"] = refused;
        state.counters["by_rigid_fit"] = models[AlignModel::Rigid];
        state.counters["by_intensity"] = models[AlignModel::Intensity];
        state.counters["unaligned"] = models[AlignModel::None];
        if (!inliers.empty()) {
            state.counters["inliers_min"] = inliers.front();
            state.counters["inliers_median"] = inliers[inliers.size() / 2];
            state.counters["pairs_median"] = pairs[pairs.size() / 2];
        }
    }
}

// The defect matcher alone on the cavity ROIs of the vibrating tier
// (positioned frames), and the whole check of the step: microseconds per
// ROI (about 400 x 320 pixels) and milliseconds per Detect, on one core.
void BM_DefectMatcher(benchmark::State& state)
{
    cv::setNumThreads(1);
    const TierSet& set = Set(int(state.range(0)));
    const Setting& setting = kSettings[2];
    EngineSettings settings;
    Configure(settings.param, setting, set.tier.alarmArea);
    Monitor monitor(set, CavityRois(), AlgoDefect, 3, setting.sensitivity, settings.param.alarmArea);
    std::vector<cv::Mat> positioned;
    for (size_t i = 0; i < set.tests.size(); i += 4) {
        monitor.Run(set.tests[i].image, false);
        positioned.push_back(monitor.view->Image(monitor.view->positionedBuffer).clone());
    }
    std::vector<double> matchUs, detectMs;
    cv::Mat out;
    for (auto _ : state) {
        for (const cv::Mat& frame : positioned) {
            for (int r = 0; r < press::kCavities; ++r) {
                const cv::Mat crop = frame(press::CavityRoi(r));
                out = cv::Mat::zeros(crop.size(), CV_8UC1);
                const double start = ThreadMs();
                monitor.engine->grayMatch[kStep][r].Match(crop, out);
                matchUs.push_back(1000.0 * (ThreadMs() - start));
            }
            TestView::Put(frame, monitor.view->positionedBuffer);
            const double start = ThreadMs();
            monitor.engine->Detect(kStep);
            detectMs.push_back(ThreadMs() - start);
        }
    }
    state.counters["match_us_per_roi"] = MedianOf(matchUs);
    state.counters["detect_ms"] = MedianOf(detectMs);
    state.SetLabel(set.tier.name);
}

void AlignmentArgs(benchmark::internal::Benchmark* b)
{
    for (int tier = 0; tier < int(press::Tiers().size()); ++tier)
        for (int mode : {0, 1})
            b->Args({tier, mode});
}

void EngineArgs(benchmark::internal::Benchmark* b)
{
    for (int tier = 0; tier < int(press::Tiers().size()); ++tier)
        for (int s = 0; s < int(std::size(kSettings)); ++s)
            b->Args({tier, s});
}

void PlainArgs(benchmark::internal::Benchmark* b)
{
    for (int tier = 0; tier < int(press::Tiers().size()); ++tier)
        for (int tolerance : {kFactorySensitivity, 12})
            b->Args({tier, tolerance});
}

BENCHMARK(BM_Engine)->Apply(EngineArgs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOpenCV)->Apply(PlainArgs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimilarityCases)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Alignment)->Apply(AlignmentArgs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefectMatcher)->Arg(1)->Arg(2)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Our own option first; Google Benchmark takes the rest.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--pictures=", 0) == 0)
            gFolder = arg.substr(std::strlen("--pictures="));
        else if (arg == "--misses")
            gMisses = true;
        else if (arg.rfind("--repeats=", 0) == 0)
            gRepeats = std::max(1, std::atoi(arg.c_str() + std::strlen("--repeats=")));
        else
            rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
