#include "findshape.h"

#include "matchsupport.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>

using namespace matchsupport;

namespace {

constexpr int kMaxLevels = 6;
// A coarser level is used only while the model keeps this much of itself.
constexpr int kLeastLevelSide = 12;
constexpr int kLeastLevelFeatures = 24;
constexpr int kMaxFeaturesFine = 1500;
constexpr int kMaxFeaturesCoarse = 200;
// Gradient magnitudes (3 x 3 Sobel): model points need a clear edge; frame
// pixels below the second value are taken as flat (their direction is noise).
constexpr float kLeastModelContrast = 40.0f;
constexpr float kLeastSearchContrast = 12.0f;
constexpr double kScoreFloor = 50.0;
constexpr int kMaxCandidates = 12;
constexpr double kPi = 3.14159265358979323846;

// Rotation of an offset as OpenCV's getRotationMatrix2D turns it in an image
// whose y axis points down.
struct Rotation {
    explicit Rotation(double degrees)
        : c(float(std::cos(degrees * kPi / 180.0))), s(float(std::sin(degrees * kPi / 180.0)))
    {
    }
    float X(float x, float y) const { return c * x + s * y; }
    float Y(float x, float y) const { return -s * x + c * y; }
    float c, s;
};

void Gradients(const cv::Mat& gray, cv::Mat* gx, cv::Mat* gy, cv::Mat* magnitude)
{
    cv::Sobel(gray, *gx, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
    cv::Sobel(gray, *gy, CV_32F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
    cv::magnitude(*gx, *gy, *magnitude);
}

// The image and the pixels whose value depends only on counted pixels, for
// every level of the pyramid (level 0 is lightly smoothed; each further
// level is OpenCV's pyrDown of the one before).
void Pyramid(const cv::Mat& image, const cv::Mat& counted, int levels, std::vector<cv::Mat>* images,
             std::vector<cv::Mat>* supports)
{
    const cv::Mat square3 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    const cv::Mat square5 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    cv::Mat level = Smoothed(image);
    cv::Mat support;
    if (supports)
        cv::erode(counted, support, square3);
    for (int l = 0; l < levels; ++l) {
        if (l > 0) {
            cv::Mat down;
            cv::pyrDown(level, down);
            level = down;
            if (supports) {
                // pyrDown's pixel (x, y) is centred on (2x, 2y) of the level
                // before and reaches 2 pixels around it.
                cv::Mat eroded;
                cv::erode(support, eroded, square5);
                support = cv::Mat(level.size(), CV_8UC1);  // the last level keeps its own
                for (int y = 0; y < support.rows; ++y)
                    for (int x = 0; x < support.cols; ++x)
                        support.at<uchar>(y, x) = eroded.at<uchar>(std::min(2 * y, eroded.rows - 1),
                                                                   std::min(2 * x, eroded.cols - 1));
            }
        }
        images->push_back(level);
        if (supports)
            supports->push_back(support);
    }
}

// Edge points of one level inside the allowed pixels: local maxima of the
// gradient magnitude across the edge, strongest first, thinned on a grid
// until at most maxCount remain.
std::vector<cv::Point> EdgePoints(const cv::Mat& magnitude, const cv::Mat& gx, const cv::Mat& gy,
                                  const cv::Mat& allowed, int maxCount)
{
    std::vector<float> strengths;
    for (int y = 1; y < magnitude.rows - 1; ++y)
        for (int x = 1; x < magnitude.cols - 1; ++x)
            if (allowed.at<uchar>(y, x))
                strengths.push_back(magnitude.at<float>(y, x));
    if (strengths.empty())
        return {};
    const size_t rank = strengths.size() * 98 / 100;
    std::nth_element(strengths.begin(), strengths.begin() + rank, strengths.end());
    const float threshold = std::max(kLeastModelContrast, 0.3f * strengths[rank]);

    struct Candidate {
        float strength;
        cv::Point p;
    };
    std::vector<Candidate> candidates;
    for (int y = 1; y < magnitude.rows - 1; ++y) {
        for (int x = 1; x < magnitude.cols - 1; ++x) {
            const float m = magnitude.at<float>(y, x);
            if (!allowed.at<uchar>(y, x) || m < threshold)
                continue;
            // Neighbours across the edge, the gradient direction rounded to
            // one of four.
            const float ax = std::fabs(gx.at<float>(y, x));
            const float ay = std::fabs(gy.at<float>(y, x));
            int sx = 0;
            int sy = 0;
            if (ax > 2.414f * ay) {
                sx = 1;
            } else if (ay > 2.414f * ax) {
                sy = 1;
            } else {
                sx = 1;
                sy = (gx.at<float>(y, x) > 0) == (gy.at<float>(y, x) > 0) ? 1 : -1;
            }
            const float before = magnitude.at<float>(y - sy, x - sx);
            const float after = magnitude.at<float>(y + sy, x + sx);
            if (m > before && m >= after)
                candidates.push_back({m, cv::Point(x, y)});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });

    for (int spacing = 1;; ++spacing) {
        std::vector<cv::Point> chosen;
        cv::Mat taken = cv::Mat::zeros(magnitude.rows / spacing + 1, magnitude.cols / spacing + 1, CV_8UC1);
        for (const Candidate& c : candidates) {
            uchar& cell = taken.at<uchar>(c.p.y / spacing, c.p.x / spacing);
            if (!cell) {
                cell = 1;
                chosen.push_back(c.p);
            }
        }
        if (int(chosen.size()) <= maxCount)
            return chosen;
    }
}

}  // namespace

// Unit gradient directions of one level of the searched image (0 where it
// is flat). The coarsest level, scanned at every position, is padded with
// zeros so that model points beyond the image read "no edge" without a
// test; the others are read with one. Level 0 also keeps the raw gradient
// for the final polish.
struct FindShape::Field {
    cv::Mat nx, ny;
    cv::Mat gx, gy;
    int border = 0;
    int cols = 0, rows = 0;
};

bool FindShape::CreateShape(const cv::Mat& image, double angleStart, int pyramidLevels, int angleRange, int centerX,
                            int centerY, bool ignorePolarity, int maskValue, const cv::Mat& mask, int leastScore,
                            int /*options*/)
{
    levels_.clear();
    if (!IsGray8(image))
        return false;
    angleStart_ = std::isfinite(angleStart) ? angleStart : 0.0;
    angleRange_ = std::clamp(angleRange, 0, 180);
    ignorePolarity_ = ignorePolarity;
    leastScore_ = std::clamp(leastScore, 0, 100);
    centerX_ = centerX;
    centerY_ = centerY;
    const int maxLevels = pyramidLevels > 0 ? std::min(pyramidLevels, kMaxLevels) : kMaxLevels;
    const bool built = Guarded("FindShape::CreateShape", [&] {
        cv::Mat counted;
        return CountedPixels(mask, image.size(), maskValue, &counted) && Build(image, counted, maxLevels);
    });
    if (!built)
        levels_.clear();
    return built;
}

bool FindShape::Build(const cv::Mat& image, const cv::Mat& counted, int maxLevels)
{
    std::vector<cv::Mat> images;
    std::vector<cv::Mat> supports;
    Pyramid(image, counted, maxLevels, &images, &supports);
    const cv::Mat square3 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    for (int l = 0; l < maxLevels; ++l) {
        const cv::Mat& level = images[l];
        if (l > 0 && std::min(level.cols, level.rows) < kLeastLevelSide)
            break;
        cv::Mat gx, gy, magnitude, allowed;
        Gradients(level, &gx, &gy, &magnitude);
        cv::erode(supports[l], allowed, square3);
        const std::vector<cv::Point> points =
            EdgePoints(magnitude, gx, gy, allowed, l == 0 ? kMaxFeaturesFine : kMaxFeaturesCoarse);
        if (int(points.size()) < kLeastLevelFeatures)
            break;

        // The reference point (cols / 2, rows / 2) of the crop at this level.
        const float scale = float(1 << l);
        const float cx = float(image.cols / 2) / scale;
        const float cy = float(image.rows / 2) / scale;
        Level model;
        float radius = 1.0f;
        for (const cv::Point& p : points) {
            const float m = magnitude.at<float>(p);
            Feature f{p.x - cx, p.y - cy, gx.at<float>(p) / m, gy.at<float>(p) / m};
            radius = std::max(radius, std::hypot(f.x, f.y));
            model.features.push_back(f);
        }
        model.angleStep = std::min(10.0, std::atan(1.0 / radius) * 180.0 / kPi);
        levels_.push_back(std::move(model));
    }
    return !levels_.empty();
}

bool FindShape::InRange(double angle) const
{
    return angleRange_ >= 180.0 || std::fabs(angle - angleStart_) <= angleRange_ + 1e-9;
}

std::vector<double> FindShape::TopAngles() const
{
    if (angleRange_ <= 0.0)
        return {angleStart_};
    const int n = std::max(1, int(std::ceil(angleRange_ / levels_.back().angleStep)));
    const double step = angleRange_ / n;
    std::vector<double> angles;
    // A full turn would sample +180 and -180 twice.
    const int last = angleRange_ >= 180.0 ? n - 1 : n;
    for (int k = -n; k <= last; ++k)
        angles.push_back(angleStart_ + k * step);
    return angles;
}

float FindShape::ScoreAt(const Field& field, const std::vector<Feature>& rotated, int x, int y) const
{
    float sum = 0.0f;
    for (const Feature& f : rotated) {
        const int px = x + int(f.x);
        const int py = y + int(f.y);
        if (px < 0 || py < 0 || px >= field.cols || py >= field.rows)
            continue;
        const float dot = f.dx * field.nx.at<float>(py + field.border, px + field.border) +
                          f.dy * field.ny.at<float>(py + field.border, px + field.border);
        sum += ignorePolarity_ ? std::fabs(dot) : dot;
    }
    return sum / float(rotated.size());
}

namespace {

// Catmull-Rom weights of the four samples around a point t in [0, 1) past
// the second one. Unlike linear interpolation, whose slope breaks at every
// whole pixel, the result is smooth, so a pose whose points all fall on
// whole pixels (angle 0) is not favoured.
void CubicWeights(float t, float w[4])
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    w[0] = 0.5f * (-t3 + 2.0f * t2 - t);
    w[1] = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
    w[2] = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
    w[3] = 0.5f * (t3 - t2);
}

}  // namespace

double FindShape::EdgeStrength(const Field& field, double x, double y, double angle) const
{
    const Rotation r(angle);
    double sum = 0.0;
    for (const Feature& f : levels_[0].features) {
        const float px = float(x) + r.X(f.x, f.y);
        const float py = float(y) + r.Y(f.x, f.y);
        if (px < 1.0f || py < 1.0f || px >= float(field.cols - 2) || py >= float(field.rows - 2))
            continue;
        const int ix = int(px);
        const int iy = int(py);
        float wx[4], wy[4];
        CubicWeights(px - float(ix), wx);
        CubicWeights(py - float(iy), wy);
        float sx = 0.0f, sy = 0.0f;
        for (int j = 0; j < 4; ++j) {
            const float* rowX = field.gx.ptr<float>(iy - 1 + j) + ix - 1;
            const float* rowY = field.gy.ptr<float>(iy - 1 + j) + ix - 1;
            const float ax = wx[0] * rowX[0] + wx[1] * rowX[1] + wx[2] * rowX[2] + wx[3] * rowX[3];
            const float ay = wx[0] * rowY[0] + wx[1] * rowY[1] + wx[2] * rowY[2] + wx[3] * rowY[3];
            sx += wy[j] * ax;
            sy += wy[j] * ay;
        }
        const float dot = r.X(f.dx, f.dy) * sx + r.Y(f.dx, f.dy) * sy;
        sum += ignorePolarity_ ? std::fabs(dot) : dot;
    }
    return sum;
}

namespace {

// Model points turned by an angle, their offsets rounded to whole pixels.
template <class Feature>
std::vector<Feature> Rotated(const std::vector<Feature>& features, double degrees)
{
    const Rotation r(degrees);
    std::vector<Feature> out;
    out.reserve(features.size());
    for (const Feature& f : features)
        out.push_back({std::round(r.X(f.x, f.y)), std::round(r.Y(f.x, f.y)), r.X(f.dx, f.dy), r.Y(f.dx, f.dy)});
    return out;
}

// Vertex of the parabola through three equally spaced values, as an offset
// from the middle one in steps, within +/-limit.
double ParabolaPeak(double before, double at, double after, double limit = 0.5)
{
    const double curvature = before - 2.0 * at + after;
    if (curvature >= 0.0)
        return 0.0;
    return std::clamp(0.5 * (before - after) / curvature, -limit, limit);
}

}  // namespace

std::vector<FindShape::Pose> FindShape::CoarseCandidates(const Field& field, float threshold) const
{
    const std::vector<Feature>& features = levels_.back().features;
    const std::vector<double> angles = TopAngles();
    std::vector<Pose> found;
    std::mutex foundLock;
    cv::parallel_for_(cv::Range(0, int(angles.size())), [&](const cv::Range& range) {
        std::vector<Pose> local;
        cv::Mat sum(field.rows, field.cols, CV_32F);
        for (int a = range.start; a < range.end; ++a) {
            const std::vector<Feature> rotated = Rotated(features, angles[a]);
            sum.setTo(0);
            for (const Feature& f : rotated) {
                const int ox = int(f.x) + field.border;
                const int oy = int(f.y) + field.border;
                for (int y = 0; y < field.rows; ++y) {
                    const float* nx = field.nx.ptr<float>(y + oy) + ox;
                    const float* ny = field.ny.ptr<float>(y + oy) + ox;
                    float* s = sum.ptr<float>(y);
                    if (ignorePolarity_) {
                        for (int x = 0; x < field.cols; ++x)
                            s[x] += std::fabs(f.dx * nx[x] + f.dy * ny[x]);
                    } else {
                        for (int x = 0; x < field.cols; ++x)
                            s[x] += f.dx * nx[x] + f.dy * ny[x];
                    }
                }
            }
            sum *= 1.0f / float(rotated.size());
            cv::Mat peaks;
            cv::dilate(sum, peaks, cv::Mat());
            for (int y = 0; y < field.rows; ++y) {
                const float* s = sum.ptr<float>(y);
                const float* p = peaks.ptr<float>(y);
                for (int x = 0; x < field.cols; ++x)
                    if (s[x] >= threshold && s[x] >= p[x])
                        local.push_back({x, y, angles[a], s[x]});
            }
        }
        std::lock_guard<std::mutex> hold(foundLock);
        found.insert(found.end(), local.begin(), local.end());
    });

    std::sort(found.begin(), found.end(), [](const Pose& a, const Pose& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return std::tie(a.angle, a.y, a.x) < std::tie(b.angle, b.y, b.x);
    });
    // One candidate per place and angle: near-copies of a stronger one go.
    const double step = levels_.back().angleStep;
    std::vector<Pose> kept;
    for (const Pose& p : found) {
        const bool near = std::any_of(kept.begin(), kept.end(), [&](const Pose& k) {
            double turn = std::fabs(p.angle - k.angle);
            turn = std::min(turn, 360.0 - turn);
            return std::abs(p.x - k.x) <= 2 && std::abs(p.y - k.y) <= 2 && turn <= 2.5 * step;
        });
        if (!near)
            kept.push_back(p);
        if (int(kept.size()) == kMaxCandidates)
            break;
    }
    return kept;
}

FindShape::Pose FindShape::Refine(const std::vector<Field>& fields, const Pose& coarse) const
{
    Pose best = coarse;
    for (int l = int(levels_.size()) - 2; l >= 0; --l) {
        const Field& field = fields[l];
        const Level& level = levels_[l];
        const Pose from{best.x * 2, best.y * 2, best.angle, -1.0f};
        best = from;
        // The coarser level left the angle uncertain by about its own step.
        const int turns =
            angleRange_ > 0.0 ? int(std::ceil(levels_[l + 1].angleStep / level.angleStep)) + 1 : 0;
        for (int j = -turns; j <= turns; ++j) {
            const double angle = from.angle + j * level.angleStep;
            if (!InRange(angle))
                continue;
            const std::vector<Feature> rotated = Rotated(level.features, angle);
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int x = from.x + dx;
                    const int y = from.y + dy;
                    if (x < 0 || y < 0 || x >= field.cols || y >= field.rows)
                        continue;
                    const float s = ScoreAt(field, rotated, x, y);
                    if (s > best.score)
                        best = {x, y, angle, s};
                }
            }
        }
        if (best.score < 0.0f)
            return best;
    }
    return best;
}

bool FindShape::Find(const cv::Mat& image, int leastScore, int* x, int* y, double* score, double* angle) const
{
    if (!IsValid() || !IsGray8(image))
        return false;
    const int least = leastScore > 0 ? std::min(leastScore, 100) : leastScore_;
    const float accept = float((kScoreFloor + (100.0 - kScoreFloor) * least / 100.0) / 100.0);

    double foundX = 0.0, foundY = 0.0, foundAngle = 0.0;
    float foundScore = 0.0f;
    const bool found = Guarded("FindShape::Find", [&] {
        const int levels = int(levels_.size());
        std::vector<cv::Mat> images;
        Pyramid(image, cv::Mat(), levels, &images, nullptr);
        std::vector<Field> fields(levels);
        for (int l = 0; l < levels; ++l) {
            cv::Mat gx, gy, magnitude;
            Gradients(images[l], &gx, &gy, &magnitude);
            cv::Mat flat = magnitude < kLeastSearchContrast;
            magnitude.setTo(1.0f, flat);
            cv::Mat nx = gx / magnitude;
            cv::Mat ny = gy / magnitude;
            nx.setTo(0.0f, flat);
            ny.setTo(0.0f, flat);
            Field& field = fields[l];
            field.cols = images[l].cols;
            field.rows = images[l].rows;
            if (l == 0) {
                field.gx = gx;
                field.gy = gy;
            }
            if (l == levels - 1) {
                float radius = 0.0f;
                for (const Feature& f : levels_[l].features)
                    radius = std::max(radius, std::hypot(f.x, f.y));
                field.border = int(std::ceil(radius)) + 2;
                cv::copyMakeBorder(nx, field.nx, field.border, field.border, field.border, field.border,
                                   cv::BORDER_CONSTANT, cv::Scalar(0));
                cv::copyMakeBorder(ny, field.ny, field.border, field.border, field.border, field.border,
                                   cv::BORDER_CONSTANT, cv::Scalar(0));
            } else {
                field.nx = nx;
                field.ny = ny;
            }
        }

        Pose best;
        best.score = -1.0f;
        for (const Pose& candidate : CoarseCandidates(fields.back(), std::max(0.2f, 0.6f * accept))) {
            const Pose refined = Refine(fields, candidate);
            if (refined.score > best.score)
                best = refined;
        }
        if (best.score < accept)
            return false;

        // Below a pixel and a step of angle: the pose is polished on the raw
        // gradient, which peaks on the middle of each edge, by parabolas
        // through neighbouring poses with ever smaller steps.
        const Field& field = fields[0];
        double pose[3] = {double(best.x), double(best.y), best.angle};
        double strength = EdgeStrength(field, pose[0], pose[1], pose[2]);
        double steps[3] = {1.0, 1.0, 2.0 * levels_[0].angleStep};
        const int parameters = angleRange_ > 0.0 ? 3 : 2;
        for (int round = 0; round < 5; ++round) {
            for (int p = 0; p < parameters; ++p) {
                double trial[3] = {pose[0], pose[1], pose[2]};
                auto at = [&](double offset) {
                    trial[p] = pose[p] + offset;
                    return EdgeStrength(field, trial[0], trial[1], trial[2]);
                };
                const double h = steps[p];
                const double move = h * ParabolaPeak(at(-h), strength, at(h), 1.0);
                const double moved = at(move);
                // Only moves that gain are kept, and no turn beyond the range.
                if (moved > strength && (p < 2 || InRange(trial[2]))) {
                    pose[p] = trial[p];
                    strength = moved;
                }
                steps[p] *= 0.5;
            }
        }
        foundX = pose[0];
        foundY = pose[1];
        foundAngle = pose[2];
        foundScore = best.score;
        return true;
    });
    if (!found)
        return false;
    if (x)
        *x = int(std::lround(centerX_ - foundX));
    if (y)
        *y = int(std::lround(centerY_ - foundY));
    if (score)
        *score = 100.0 * foundScore;
    if (angle)
        *angle = std::remainder(-foundAngle, 360.0);
    return true;
}
