/*
 * Draws synthetic gray pictures of a mould with four pockets, with or without an object on it, and
 * the box where the object lies. Two moulds are built once each from fixed seeds, as a radiance
 * map and a free floor mask on a canvas wider than the frame, and TheMould hands out these shared
 * copies. TierShots turns a tier's ranges and a seed into Shot records, and Render draws a picture
 * from one record. Shot positions are in the frame of the mould at rest: adding the mould's origin
 * gives canvas coordinates, and Motion maps the canvas onto the shifted and turned frame. The last
 * functions keep records, pictures and a versioned index on disk.
 */
#include "pressscenes.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace press {

namespace {

// Shifts and turns bring parts of the mould from outside the frame into view. With this margin
// they show real plate, and Render's reflected border is needed only past the canvas.
constexpr int kMargin = 64;  // canvas beyond the frame on every side
constexpr double kPi = 3.14159265358979323846;
const cv::Point2f kFrameCentre(kFrame.width / 2.0f, kFrame.height / 2.0f);
// Frame coordinates, left before right and upper row before lower. CutSprueAndRunners relies on
// this order, taking the column from c % 2 and the row from c / 2, and FineShots spans all the
// pockets by uniting cavities 0 and 3.
const cv::Point kPocketCentres[kCavities] = {{340, 282}, {940, 282}, {340, 742}, {940, 742}};
const cv::Size kPocketSize(380, 300);
// Inside each pocket, relative to its centre.
const cv::Point kBoss(-70, -10);
constexpr int kBossRadius = 42;
constexpr int kCoreRadius = 14;
const cv::Point kPins[6] = {{-150, -110}, {0, -110}, {150, -110}, {-150, 110}, {0, 110}, {150, 110}};
constexpr int kPinRadius = 8;
const cv::Point kEngraving(70, 75);

// Takes a value from the generator on each call, even when low equals high. The order of the calls
// is therefore part of what makes a seed give its pictures: an added or dropped call changes
// everything drawn after it.
float Uniform(cv::RNG& rng, float low, float high)
{
    return low + (high - low) * float(rng.uniform(0.0, 1.0));
}

float Either(cv::RNG& rng, float magnitude)
{
    return Uniform(rng, -magnitude, magnitude);
}

// A filled rounded rectangle as a polygon.
std::vector<cv::Point> RoundedRect(cv::Point2f centre, cv::Size2f size, float radius, float turnDegrees)
{
    std::vector<cv::Point> points;
    // The corner centres lie inside the rectangle by the radius, so the radius must not exceed
    // half the shorter side. Corner k carries the arc from 90k to 90k + 90 degrees. The corners
    // stand in that same order, which gives 28 points running once round without crossing.
    const float hx = size.width / 2 - radius;
    const float hy = size.height / 2 - radius;
    const cv::Point2f corners[4] = {{hx, hy}, {-hx, hy}, {-hx, -hy}, {hx, -hy}};
    // With y pointing down, a positive turn is clockwise on the picture. Motion turns the other
    // way for a positive angle.
    const double c = std::cos(turnDegrees * kPi / 180.0);
    const double s = std::sin(turnDegrees * kPi / 180.0);
    for (int k = 0; k < 4; ++k) {
        for (int step = 0; step <= 6; ++step) {
            const double a = (90.0 * k + 15.0 * step) * kPi / 180.0;
            const double x = corners[k].x + radius * std::cos(a);
            const double y = corners[k].y + radius * std::sin(a);
            // Four fractional bits, as the drawing calls below expect.
            points.emplace_back(int(std::lround((centre.x + c * x - s * y) * 16)),
                                int(std::lround((centre.y + s * x + c * y) * 16)));
        }
    }
    return points;
}

// The shift of 4 reads the points as sixteenths of a pixel: 168 means 10.5. Edge pixels get
// partial values, which callers use either as coverage in Blend or cut at half with `> 127`.
void FillSubpixel(cv::Mat& canvas, const std::vector<cv::Point>& polygon, double value)
{
    cv::fillPoly(canvas, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(value), cv::LINE_AA, 4);
}

cv::Mat Field(cv::Size size, int cell, double sigma, cv::RNG& rng)
{
    // The three spare nodes leave room for cropping one cell off the start and still covering the
    // size. For 100 px and a cell of 40 there are 5 nodes, enlarged to 200 px, of which 40..140 is
    // kept.
    cv::Mat coarse(size.height / cell + 3, size.width / cell + 3, CV_32F);
    rng.fill(coarse, cv::RNG::NORMAL, 0.0, 1.0);
    cv::Mat fine;
    cv::resize(coarse, fine, cv::Size(coarse.cols * cell, coarse.rows * cell), 0, 0, cv::INTER_CUBIC);
    fine = fine(cv::Rect(cell, cell, size.width, size.height)).clone();
    if (sigma > 0)
        cv::GaussianBlur(fine, fine, cv::Size(), sigma);
    cv::Scalar mean, deviation;
    cv::meanStdDev(fine, mean, deviation);
    // Scaled after the blur, because blurring shrinks the spread. Callers can then give their
    // factor directly as a standard deviation. The lower bound keeps a constant field from
    // dividing by zero.
    fine = (fine - mean[0]) / std::max(1e-6, deviation[0]);
    return fine;
}

// The sprue cup in the middle and a runner from it to the inner corner of
// each pocket, cut into the plate (not into the pockets).
void CutSprueAndRunners(cv::Mat& height, const cv::Mat& pockets, cv::Point2f origin)
{
    cv::Mat mask(height.size(), CV_8U, cv::Scalar(0));
    const cv::Point sprue = cv::Point(kFrameCentre + origin);
    for (int c = 0; c < kCavities; ++c) {
        // The offset points from the pocket's centre towards the middle of the plate. Cavity 0 at
        // (340, 282) gets (150, 110), so its runner ends at (490, 392), near its lower right
        // corner.
        const cv::Point inner = kPocketCentres[c] + cv::Point(c % 2 ? -150 : 150, c / 2 ? -110 : 110);
        cv::line(mask, sprue, inner + cv::Point(origin), cv::Scalar(255), 10, cv::LINE_AA);
    }
    cv::Mat groove = mask.clone();
    // Clears the groove wherever the pocket mask is not zero, faint edge pixels included, so the
    // runner stops at the wall and the floor keeps its height.
    groove.setTo(0, pockets);
    height.setTo(-7, groove > 127);
    cv::Mat cup(height.size(), CV_8U, cv::Scalar(0));
    cv::circle(cup, sprue, 17, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    // Set after the runners, since setTo replaces heights: the deeper cup has to win where the
    // four runners meet.
    height.setTo(-22, cup > 127);
}

// Lambert shading of the height map under a distant light.
cv::Mat Shade(const cv::Mat& height, const cv::Vec3f& light)
{
    cv::Mat gx, gy;
    // The 3x3 Sobel kernel sums to eight times the slope, hence the factor 1/8: a ramp rising 2
    // per pixel gives 2. The normal in the loop needs true slopes against its z of 1.
    cv::Sobel(height, gx, CV_32F, 1, 0, 3, 1.0 / 8);
    cv::Sobel(height, gy, CV_32F, 0, 1, 3, 1.0 / 8);
    cv::Mat shade(height.size(), CV_32F);
    for (int y = 0; y < height.rows; ++y) {
        const float* px = gx.ptr<float>(y);
        const float* py = gy.ptr<float>(y);
        float* out = shade.ptr<float>(y);
        for (int x = 0; x < height.cols; ++x) {
            const cv::Vec3f n = cv::normalize(cv::Vec3f(-px[x], -py[x], 1.0f));
            // The light must have unit length for the dot product to be a cosine. Faces turned
            // away keep the ambient 0.25. Flat plate has the normal (0, 0, 1) and gets 0.25 + 0.85
            // * light z, about 0.85 for the machined mould's light.
            out[x] = 0.25f + 0.85f * std::max(0.0f, n.dot(light));
        }
    }
    return shade;
}

// Less light deep down than on the plate; the holes darkest.
cv::Mat Occlusion(const cv::Mat& height, const cv::Mat& holes)
{
    cv::Mat depth;
    cv::GaussianBlur(height, depth, cv::Size(), 12);
    // The blurred height stands for how deep the surroundings lie, the second term for how the
    // pixel differs from them. In the middle of a wide floor at -30 both heights agree, giving 1 -
    // 0.135 = 0.865. The limits then keep the factor within 0.35..1 before the holes get their
    // fixed value.
    cv::Mat occlusion = 1.0 + 0.0045 * depth + 0.004 * (height - depth);
    cv::max(occlusion, 0.35, occlusion);
    cv::min(occlusion, 1.0, occlusion);
    occlusion.setTo(0.45, holes > 127);
    return occlusion;
}

// Free floor: inside the pockets, away from their walls and from `taken`.
cv::Mat FreeFloorMask(const cv::Mat& pockets, const cv::Mat& taken)
{
    cv::Mat inner;
    // Eroding with a 29 px ellipse keeps the floor 14 px off the walls, and the 13 px dilation
    // below adds 6 px around the features. This keeps the slopes and shading at their edges out of
    // the floor's gray levels and out of the places for objects.
    cv::erode(pockets > 200, inner, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(29, 29)));
    cv::Mat near;
    cv::dilate(taken, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(13, 13)));
    return inner & ~near;
}

// Builds a height map first, since shading and occlusion are computed from it, then the albedo and
// the surface texture, and multiplies them into the radiance. The masks collected while the
// heights are cut are used again for albedo, texture and the free floor.
Mould BuildMould()
{
    const cv::Size canvas(kFrame.width + 2 * kMargin, kFrame.height + 2 * kMargin);
    const cv::Point2f origin(kMargin, kMargin);
    // A fixed seed, so each run builds the same mould. Stains, scratches and grain share this
    // generator, and a draw added between them changes all that follow.
    cv::RNG rng(0x6d6f756cu);

    cv::Mat height(canvas, CV_32F, cv::Scalar(0));
    cv::Mat pockets(canvas, CV_8U, cv::Scalar(0));
    cv::Mat features(canvas, CV_8U, cv::Scalar(0));  // what is not free floor
    cv::Mat pinFaces(canvas, CV_8U, cv::Scalar(0));
    cv::Mat pinGaps(canvas, CV_8U, cv::Scalar(0));
    cv::Mat holes(canvas, CV_8U, cv::Scalar(0));

    // Writes an absolute height, not a step relative to what is there, so the last call wins. Each
    // cavity is cut from the outside in: the core's middle becomes -30, then -12, then -48.
    auto level = [&](const cv::Mat& mask, float h) { height.setTo(h, mask); };
    for (int c = 0; c < kCavities; ++c) {
        const cv::Point2f centre = cv::Point2f(kPocketCentres[c]) + origin;
        cv::Mat mask(canvas, CV_8U, cv::Scalar(0));
        FillSubpixel(mask, RoundedRect(centre, cv::Size2f(kPocketSize), 30, 0), 255);
        pockets |= mask;
        level(mask > 127, -30);

        const cv::Point boss = cv::Point(centre) + kBoss;
        mask.setTo(0);
        cv::circle(mask, boss, kBossRadius, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        // Two ribs, 7 px thick, run from the boss's centre to the right and downwards, at the
        // height of the boss top, 18 above the floor. They start at the centre, so the core hole
        // has to be cut after them.
        cv::rectangle(mask, boss + cv::Point(0, -3), boss + cv::Point(80, 3), cv::Scalar(255), cv::FILLED);
        cv::rectangle(mask, boss + cv::Point(-3, 0), boss + cv::Point(3, 80), cv::Scalar(255), cv::FILLED);
        level(mask > 127, -12);
        features |= mask;
        mask.setTo(0);
        cv::circle(mask, boss, kCoreRadius, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        level(mask > 127, -48);
        holes |= mask;

        for (const cv::Point& pin : kPins) {
            // Pins leave the height map alone and show by albedo only. The gap disc is 2 px larger
            // than the face, and the face is painted over it later, which leaves a dark ring 2 px
            // wide.
            cv::circle(pinGaps, cv::Point(centre) + pin, kPinRadius + 2, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
            cv::circle(pinFaces, cv::Point(centre) + pin, kPinRadius, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
            cv::circle(features, cv::Point(centre) + pin, kPinRadius + 2, cv::Scalar(255), cv::FILLED);
        }
        // The engraved cavity number, raised a little from the floor.
        mask.setTo(0);
        const std::string number = "K" + std::to_string(c + 1);
        cv::putText(mask, number, cv::Point(centre) + kEngraving, cv::FONT_HERSHEY_SIMPLEX, 1.1, cv::Scalar(255), 3,
                    cv::LINE_AA);
        // 1.5 above the floor at -30, enough for a faint shaded edge. Adding the digits to
        // `features` keeps them out of the free floor.
        level(mask > 127, -28.5f);
        features |= mask;
    }
    // Screw holes with counterbores, between the cavities and at the corners.
    const cv::Point screws[] = {{640, 282}, {640, 742}, {340, 512}, {940, 512},
                                {90, 90},   {1190, 90}, {90, 934},  {1190, 934}};
    // The positions are frame coordinates, so the origin is added. The wide counterbore at -4
    // comes first and the narrower hole at -40 after it, or the counterbore would fill the hole
    // again.
    for (const cv::Point& s : screws) {
        cv::Mat mask(canvas, CV_8U, cv::Scalar(0));
        cv::circle(mask, s + cv::Point(origin), 19, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        level(mask > 127, -4);
        mask.setTo(0);
        cv::circle(mask, s + cv::Point(origin), 11, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        level(mask > 127, -40);
        holes |= mask;
    }
    // Sprue and runners to the inner corner of each pocket.
    CutSprueAndRunners(height, pockets, origin);
    // Drafts and chamfers: every step is a slope of a few pixels.
    cv::GaussianBlur(height, height, cv::Size(), 1.6);

    // Albedo: steel plate, eroded pocket floors (darker), ground pins with
    // their dark gap, deep holes, stains and scratches.
    cv::Mat albedo(canvas, CV_32F, cv::Scalar(0.75));
    // Later values replace earlier ones: floor over plate, gap over floor, pin face over gap.
    // Changing the order would hide the pins or their rings.
    albedo.setTo(0.58, pockets > 127);
    albedo.setTo(0.30, pinGaps > 127);
    albedo.setTo(1.02, pinFaces > 127);
    albedo = albedo.mul(1.0 + 0.025 * Field(canvas, 40, 8, rng) + 0.012 * Field(canvas, 8, 2, rng));
    cv::Mat scratches(canvas, CV_8U, cv::Scalar(0));
    cv::Mat brightScratches(canvas, CV_8U, cv::Scalar(0));
    for (int i = 0; i < 90; ++i) {
        const cv::Point a(rng.uniform(0, canvas.width), rng.uniform(0, canvas.height));
        const double direction = rng.uniform(0.0, kPi);
        const double length = rng.uniform(15.0, 140.0);
        const cv::Point b = a + cv::Point(int(length * std::cos(direction)), int(length * std::sin(direction)));
        // Every third scratch, starting with the first, is bright: 30 bright and 60 dark. A line
        // may run off the canvas, where cv::line clips it.
        cv::line(i % 3 ? scratches : brightScratches, a, b, cv::Scalar(rng.uniform(90, 256)), 1, cv::LINE_AA);
    }
    cv::Mat s32, b32;
    // Scaled so that a scratch at full strength takes 14 % off the albedo, while a bright one adds
    // 12 %. Being factors, they weigh alike on light and dark surfaces.
    scratches.convertTo(s32, CV_32F, 0.14 / 255.0);
    brightScratches.convertTo(b32, CV_32F, 0.12 / 255.0);
    albedo = albedo.mul(1.0 - s32 + b32);

    // Shading: Lambert with a light from the upper left, darker deep down.
    const cv::Mat shade = Shade(height, cv::normalize(cv::Vec3f(-0.45f, -0.55f, 0.70f)));
    const cv::Mat occlusion = Occlusion(height, holes);

    // Texture: face-milling arcs on the plate, eroded grain on the floors,
    // fine grinding on the pins.
    cv::Mat texture(canvas, CV_32F, cv::Scalar(0));
    // The centre of the milling circles lies far left of the canvas, so the arcs cross the plate
    // as almost upright, slightly bent lines. They repeat every 3.7 px and swing 3.2 gray levels
    // either way.
    const cv::Point2f mill(-2600.0f, 380.0f);
    for (int y = 0; y < canvas.height; ++y) {
        float* t = texture.ptr<float>(y);
        for (int x = 0; x < canvas.width; ++x) {
            const float d = std::hypot(float(x) - mill.x, float(y) - mill.y);
            t[x] = 3.2f * std::sin(float(2 * kPi) * d / 3.7f);
        }
    }
    cv::Mat grain(canvas, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 1.0);
    cv::GaussianBlur(grain, grain, cv::Size(), 0.8);
    cv::Scalar mean, deviation;
    cv::meanStdDev(grain, mean, deviation);
    // The blur has lowered the grain's deviation by an amount that is measured rather than
    // assumed, and this brings it to 3.8 gray levels.
    grain *= 3.8 / deviation[0];
    // The copy replaces the milling arcs inside the pockets instead of adding to them.
    grain.copyTo(texture, pockets > 127);

    Mould mould;
    mould.origin = origin;
    // Plain plate comes to about 255 * 0.82 * 0.75 * 0.85 = 133, which leaves room above for gain,
    // ramps and glare before the picture saturates.
    cv::Mat lit = 255.0 * 0.82 * albedo.mul(shade).mul(occlusion);
    // Texture scales with albedo relative to the plate: full strength at 0.75, while a floor at
    // 0.58 keeps 77 % of it, so a grain of 3.8 shows as about 2.9.
    mould.radiance = lit + texture.mul(albedo / 0.75);

    // Free floor: inside the pockets, away from walls and features.
    mould.floor = FreeFloorMask(pockets, features | holes);
    return mould;
}

// The fine-textured mould: the same pockets, each with the same boss, core,
// ejector pins and four screw holes around it, a sprue with runners alike
// to every cavity; the plate and floors finely ground, without stains,
// scratches or engravings.
Mould BuildFineMould()
{
    const cv::Size canvas(kFrame.width + 2 * kMargin, kFrame.height + 2 * kMargin);
    const cv::Point2f origin(kMargin, kMargin);
    // A seed of its own, so changes to one mould's drawing leave the other as it is.
    cv::RNG rng(0x66696e65u);

    cv::Mat height(canvas, CV_32F, cv::Scalar(0));
    cv::Mat pockets(canvas, CV_8U, cv::Scalar(0));
    cv::Mat features(canvas, CV_8U, cv::Scalar(0));
    cv::Mat pinFaces(canvas, CV_8U, cv::Scalar(0));
    cv::Mat pinGaps(canvas, CV_8U, cv::Scalar(0));
    cv::Mat holes(canvas, CV_8U, cv::Scalar(0));
    auto level = [&](const cv::Mat& mask, float h) { height.setTo(h, mask); };
    for (int c = 0; c < kCavities; ++c) {
        const cv::Point2f centre = cv::Point2f(kPocketCentres[c]) + origin;
        cv::Mat mask(canvas, CV_8U, cv::Scalar(0));
        FillSubpixel(mask, RoundedRect(centre, cv::Size2f(kPocketSize), 30, 0), 255);
        pockets |= mask;
        level(mask > 127, -30);
        const cv::Point boss = cv::Point(centre) + kBoss;
        mask.setTo(0);
        cv::circle(mask, boss, kBossRadius, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        level(mask > 127, -12);
        features |= mask;
        mask.setTo(0);
        cv::circle(mask, boss, kCoreRadius, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        level(mask > 127, -48);
        holes |= mask;
        for (const cv::Point& pin : kPins) {
            cv::circle(pinGaps, cv::Point(centre) + pin, kPinRadius + 2, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
            cv::circle(pinFaces, cv::Point(centre) + pin, kPinRadius, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
            cv::circle(features, cv::Point(centre) + pin, kPinRadius + 2, cv::Scalar(255), cv::FILLED);
        }
        // Screw holes on the plate at the pocket's corners.
        for (const cv::Point corner : {cv::Point(-215, -170), cv::Point(215, -170), cv::Point(-215, 170),
                                       cv::Point(215, 170)}) {
            // The pocket reaches 190 by 150 px from its centre, so these holes lie 25 and 20 px
            // outside its edges, and the counterbore of radius 15 stays on the plate.
            const cv::Point at = cv::Point(centre) + corner;
            mask.setTo(0);
            cv::circle(mask, at, 15, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
            level(mask > 127, -4);
            mask.setTo(0);
            cv::circle(mask, at, 8, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
            level(mask > 127, -40);
            holes |= mask;
        }
    }
    CutSprueAndRunners(height, pockets, origin);
    // Has to come before Shade: without it each step would be a single jump in height and its lit
    // or dark edge only a pixel or two wide.
    cv::GaussianBlur(height, height, cv::Size(), 1.6);

    cv::Mat albedo(canvas, CV_32F, cv::Scalar(0.72));
    albedo.setTo(0.60, pockets > 127);
    albedo.setTo(0.32, pinGaps > 127);
    albedo.setTo(0.98, pinFaces > 127);
    albedo = albedo.mul(1.0 + 0.004 * Field(canvas, 60, 10, rng));

    // The light stands steeper than on the machined mould, so flat faces are brighter and slopes
    // differ less from them. Flat plate gets about 0.95 here, or a gray of about 143.
    const cv::Mat shade = Shade(height, cv::normalize(cv::Vec3f(-0.35f, -0.45f, 0.82f)));
    const cv::Mat occlusion = Occlusion(height, holes);

    // Fine random grinding: isotropic grain below a pixel or two, and the
    // lay of the grinding as streaks along x on the plate, along y on the
    // floors. Streaks have edges but no corners.
    cv::Mat grain(canvas, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 1.0);
    cv::GaussianBlur(grain, grain, cv::Size(), 0.5);
    cv::Scalar mean, deviation;
    cv::meanStdDev(grain, mean, deviation);
    grain *= 2.0 / deviation[0];
    constexpr int kLay = 160;  // pixels a streak of the lay runs
    // One random value per row and per 160 px of width. Only the width is enlarged, so each value
    // becomes a long streak one row thick. The two spare columns make the stretched image cover
    // the canvas whatever the remainder of the division.
    cv::Mat along(canvas.height, canvas.width / kLay + 2, CV_32F);
    rng.fill(along, cv::RNG::NORMAL, 0.0, 1.0);
    cv::resize(along, along, cv::Size((canvas.width / kLay + 2) * kLay, canvas.height), 0, 0, cv::INTER_CUBIC);
    along = along(cv::Rect(0, 0, canvas.width, canvas.height)).clone();
    cv::GaussianBlur(along, along, cv::Size(), 0.6);
    // The same with the axes exchanged, for streaks along y.
    cv::Mat across(canvas.height / kLay + 2, canvas.width, CV_32F);
    rng.fill(across, cv::RNG::NORMAL, 0.0, 1.0);
    cv::resize(across, across, cv::Size(canvas.width, (canvas.height / kLay + 2) * kLay), 0, 0, cv::INTER_CUBIC);
    across = across(cv::Rect(0, 0, canvas.width, canvas.height)).clone();
    cv::GaussianBlur(across, across, cv::Size(), 0.6);
    cv::Mat texture = grain + 1.2 * along;
    cv::Mat floors = grain + 1.2 * across;
    // Plate and floors share the grain and differ only in the lay, which the pocket mask selects.
    floors.copyTo(texture, pockets > 127);

    Mould mould;
    mould.origin = origin;
    cv::Mat lit = 255.0 * 0.82 * albedo.mul(shade).mul(occlusion);
    mould.radiance = lit + texture.mul(albedo / 0.72);

    mould.floor = FreeFloorMask(pockets, features | holes);
    return mould;
}

// The transform of the mould canvas onto the frame for a shot.
cv::Mat Motion(const Shot& shot, const Mould& mould)
{
    // The turn is about the frame's centre, which on the canvas lies further in by the origin.
    const cv::Point2f pivot = kFrameCentre + mould.origin;
    cv::Mat m = cv::getRotationMatrix2D(pivot, shot.angle, 1.0);
    // Taking the origin off turns canvas coordinates into frame coordinates. For a shot at rest
    // the matrix is a plain move by (-64, -64), so canvas point (64, 64) lands on frame point (0,
    // 0).
    m.at<double>(0, 2) += shot.dx - mould.origin.x;
    m.at<double>(1, 2) += shot.dy - mould.origin.y;
    return m;
}

cv::Point2f Apply(const cv::Mat& m, cv::Point2f p)
{
    // Reads the matrix as 2x3 doubles, the type getRotationMatrix2D returns and
    // invertAffineTransform keeps. A float matrix would be misread.
    return cv::Point2f(float(m.at<double>(0, 0) * p.x + m.at<double>(0, 1) * p.y + m.at<double>(0, 2)),
                       float(m.at<double>(1, 0) * p.x + m.at<double>(1, 1) * p.y + m.at<double>(1, 2)));
}

// The median radiance of the free floor around a canvas point.
float FloorAround(const Mould& mould, cv::Point2f at, int radius)
{
    // The window is cut to the canvas, so points near the border use fewer pixels. With radius 20
    // it spans 41 by 41 px.
    const cv::Rect window = cv::Rect(cv::Point(at) - cv::Point(radius, radius), cv::Size(2 * radius + 1, 2 * radius + 1)) &
                            cv::Rect(0, 0, mould.radiance.cols, mould.radiance.rows);
    std::vector<float> values;
    for (int y = window.y; y < window.br().y; ++y)
        for (int x = window.x; x < window.br().x; ++x)
            if (mould.floor.at<uchar>(y, x))
                values.push_back(mould.radiance.at<float>(y, x));
    // With no free floor nearby the pixel itself is the answer, so `at` must lie on the canvas.
    if (values.empty())
        return mould.radiance.at<float>(cv::Point(at));
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

float MedianOf(const cv::Mat& radiance, const cv::Mat& mask)
{
    // The mask has to be as large as the radiance, since both are read at the same coordinates. An
    // empty mask gives 0, and for an even count the upper of the two middle values is taken.
    std::vector<float> values;
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x)
            if (mask.at<uchar>(y, x))
                values.push_back(radiance.at<float>(y, x));
    if (values.empty())
        return 0.0f;
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Lays value over the radiance with the coverage drawn into `cover`.
void Blend(cv::Mat& radiance, const cv::Mat& cover, const cv::Mat& value)
{
    cv::Mat alpha;
    // Full cover replaces the surface with its texture, and edge pixels mix: a cover of 128 gives
    // about half object and half mould.
    cover.convertTo(alpha, CV_32F, 1.0 / 255);
    radiance = radiance.mul(1.0 - alpha) + value.mul(alpha);
}

// Draws the shot's object onto a copy of the mould's radiance (canvas
// coordinates); returns the object's outline for the truth box.
std::vector<cv::Point2f> PaintObject(const Shot& shot, const Mould& mould, cv::Mat& radiance)
{
    if (shot.kind == Kind::Good)
        return {};
    const cv::Point2f at = shot.at + mould.origin;
    // Seeded by the shot alone, so an object's shape does not depend on which shots were rendered
    // before it.
    cv::RNG rng(shot.seed * 7919u + 17u);
    cv::Mat cover(radiance.size(), CV_8U, cv::Scalar(0));
    cv::Mat value;
    std::vector<cv::Point> polygon;
    const float floor = FloorAround(mould, at, 20);

    switch (shot.kind) {
    case Kind::Chip: {
        const int corners = 7;
        for (int k = 0; k < corners; ++k) {
            // The corners are 0.90 rad apart and move by at most 0.3 each, so they keep their
            // order and the outline never crosses itself. A chip of size 4 has its corners 1.5 to
            // 2.3 px from its centre.
            const double a = 2 * kPi * k / corners + rng.uniform(-0.3, 0.3);
            const double r = shot.size / 2 * rng.uniform(0.75, 1.15);
            polygon.emplace_back(int(std::lround((at.x + r * std::cos(a)) * 16)),
                                 int(std::lround((at.y + r * std::sin(a)) * 16)));
        }
        FillSubpixel(cover, polygon, 255);
        value = cv::Mat(radiance.size(), CV_32F, cv::Scalar(floor + shot.contrast));
        break;
    }
    case Kind::Sheet: {
        polygon = RoundedRect(at, cv::Size2f(shot.size, shot.width), 0.5f, shot.turn);
        FillSubpixel(cover, polygon, 255);
        value = cv::Mat(radiance.size(), CV_32F, cv::Scalar(floor + shot.contrast));
        break;
    }
    case Kind::Part: {
        polygon = RoundedRect(at, cv::Size2f(shot.size, shot.width), std::min(shot.size, shot.width) * 0.25f,
                              shot.turn);
        FillSubpixel(cover, polygon, 255);
        // A moulded part of its own gray, lit from the upper left.
        value = cv::Mat(radiance.size(), CV_32F);
        // The gray falls towards the lower right: for a size of 60, a point 30 px right of the
        // centre is 5 levels darker and one 30 px left is 5 lighter. The bound of 1 in the divisor
        // guards against a size of zero.
        const float gray = floor + shot.contrast;
        for (int y = 0; y < value.rows; ++y) {
            float* v = value.ptr<float>(y);
            for (int x = 0; x < value.cols; ++x)
                v[x] = gray - 10.0f * ((x - at.x) + (y - at.y)) / std::max(shot.size, 1.0f);
        }
        // Its rim: a shadow along the lower right.
        cv::Mat rim(radiance.size(), CV_8U, cv::Scalar(0));
        cv::polylines(rim, std::vector<std::vector<cv::Point>>{polygon}, true, cv::Scalar(255), 2, cv::LINE_AA, 4);
        value.setTo(gray * 0.7f, rim > 127);
        break;
    }
    case Kind::Missing: {
        // The core pin of the boss broken off: its hole filled as the boss top.
        const cv::Point2f core = at;
        // Samples the boss top in a ring from 19 to 26 px around the core, clear of the hole's
        // slope at 14 px and inside the boss at 42 px. `at` has to be the boss's centre, as
        // nothing here looks for the boss.
        cv::Mat ring(radiance.size(), CV_8U, cv::Scalar(0));
        cv::circle(ring, cv::Point(core), kCoreRadius + 12, cv::Scalar(255), cv::FILLED);
        cv::circle(ring, cv::Point(core), kCoreRadius + 5, cv::Scalar(0), cv::FILLED);
        const float top = MedianOf(radiance, ring);
        cv::circle(cover, cv::Point(core), kCoreRadius + 4, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        // Softens the filled disc's edge so that it blends into the boss top.
        cv::GaussianBlur(cover, cover, cv::Size(), 1.5);
        value = cv::Mat(radiance.size(), CV_32F, cv::Scalar(top));
        polygon = RoundedRect(core, cv::Size2f(2 * kCoreRadius + 8, 2 * kCoreRadius + 8), 1, 0);
        break;
    }
    case Kind::Changed: {
        // Another insert: a square boss in place of the round one.
        polygon = RoundedRect(at, cv::Size2f(76, 76), 6, shot.turn);
        // The ring from 20 to 38 px takes the gray of the old boss top before it is painted over,
        // so the new insert differs in shape and edges, not in level.
        cv::Mat ring(radiance.size(), CV_8U, cv::Scalar(0));
        cv::circle(ring, cv::Point(at), kBossRadius - 4, cv::Scalar(255), cv::FILLED);
        cv::circle(ring, cv::Point(at), kCoreRadius + 6, cv::Scalar(0), cv::FILLED);
        const float top = MedianOf(radiance, ring);
        FillSubpixel(cover, polygon, 255);
        value = cv::Mat(radiance.size(), CV_32F, cv::Scalar(top));
        cv::Mat lit(radiance.size(), CV_8U, cv::Scalar(0));
        cv::Mat dark(radiance.size(), CV_8U, cv::Scalar(0));
        cv::polylines(lit, std::vector<std::vector<cv::Point>>{polygon}, true, cv::Scalar(255), 3, cv::LINE_AA, 4);
        lit.copyTo(dark);
        // Bright along the upper left edges, shadow along the lower right.
        const cv::Point c = cv::Point(at);
        // The outline is split at the column of the centre: `lit` keeps the part left of it,
        // `dark` the part from it to the right. The column must lie on the canvas, or the
        // rectangles would be invalid.
        lit(cv::Rect(c.x, 0, lit.cols - c.x, lit.rows)).setTo(0);
        dark(cv::Rect(0, 0, c.x, dark.rows)).setTo(0);
        value.setTo(top * 1.35f, lit > 127);
        value.setTo(top * 0.45f, dark > 127);
        break;
    }
    default:
        return {};
    }
    Blend(radiance, cover, value);
    std::vector<cv::Point2f> outline;
    // Every kind builds its polygon in sixteenths of a pixel, so one division serves them all. The
    // outline stays in canvas coordinates, and Render moves it.
    for (const cv::Point& p : polygon)
        outline.emplace_back(p.x / 16.0f, p.y / 16.0f);
    return outline;
}

// A free floor point of the cavity with room for an object of the radius.
cv::Point2f FreeFloor(const Mould& mould, int cavity, float radius, cv::RNG& rng)
{
    // The distance transform gives each floor pixel its distance to the nearest pixel that is not
    // free floor, so one comparison tells whether an object of a given radius fits.
    const auto distanceOf = [](Scene scene) {
        cv::Mat d;
        cv::distanceTransform(TheMould(scene).floor, d, cv::DIST_L2, 5);
        return d;
    };
    // Both distance maps are computed on the first call and then kept, which also builds both
    // moulds, whichever was asked for.
    static const cv::Mat machined = distanceOf(Scene::Machined);
    static const cv::Mat fine = distanceOf(Scene::Fine);
    // Tells the moulds apart by address, so the argument must be the reference TheMould returned.
    // A copy of the fine mould would be taken for the machined one.
    const cv::Mat& distance = &mould == &TheMould(Scene::Fine) ? fine : machined;
    const cv::Rect pocket = Pocket(cavity) + cv::Point(mould.origin);
    float need = radius;
    for (int attempt = 0;; ++attempt) {
        const cv::Point p(rng.uniform(pocket.x, pocket.br().x), rng.uniform(pocket.y, pocket.br().y));
        if (distance.at<float>(p) >= need)
            return cv::Point2f(p) - mould.origin;
        // After 200 misses the demand drops by a fifth, so an object too large for the floor still
        // gets a place: a radius of 40 becomes 32, then 25.6. Such an object may then overlap
        // walls or features.
        if (attempt % 200 == 199)
            need *= 0.8f;
    }
}

}  // namespace

// These words are written to the shot files and form part of picture names, so changing one makes
// files already written unreadable to KindFromName.
const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Good:
        return "good";
    case Kind::Part:
        return "part";
    case Kind::Sheet:
        return "sheet";
    case Kind::Chip:
        return "chip";
    case Kind::Missing:
        return "missing";
    case Kind::Changed:
        return "changed";
    }
    return "good";
}

bool KindFromName(const std::string& name, Kind* kind)
{
    // Searches through KindName, so the two cannot disagree. A new kind has to be added to this
    // list as well as to the switch. An unknown name leaves *kind untouched.
    for (Kind k : {Kind::Good, Kind::Part, Kind::Sheet, Kind::Chip, Kind::Missing, Kind::Changed}) {
        if (name == KindName(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

const std::vector<Tier>& Tiers()
{
    // The values are matched to Tier's members by position, so a member inserted there shifts
    // everything behind it. Rows that stop early leave the remaining members at their defaults.
    static const std::vector<Tier> tiers = {
        // name, shift, angle, gain, ramp, noise, blur, glare (spots, amplitude),
        // chip (size, contrast), sheet (width, contrast), alarm area, counts
        {"steady", 3, 0.3f, 0.05f, 0.06f, 1.2f, 1.8f, 0.3f, 0.6f, 0, 0, 0, 12, 16, 50, 80, 4, 40, 60, 40, 5, 40, 40},
        {"vibration", 6, 1.0f, 0.10f, 0.15f, 1.5f, 2.5f, 0.3f, 0.9f, 0, 0, 0, 8, 12, 45, 70, 3, 35, 55, 20, 5, 40,
         40},
        {"hardest", 20, 2.0f, 0.15f, 0.20f, 2.0f, 3.0f, 0.4f, 1.0f, 2, 20, 60, 5, 5, 40, 60, 3, 20, 30, 8, 5, 40, 40},
        // The fine-textured mould: gain, offset and a ramp of levels, strong
        // noise, some pictures defocused; the last with reflections at
        // random places and faint sheets. Sheets 3..5 px wide, 60..160 long.
        {"fine6", 6, 0.5f, 0.15f, 0.0f, 4.0f, 5.0f, 0.8f, 1.4f, 0, 0, 0, 5, 15, 40, 70, 3, 20, 45, 3, 5, 40, 40,
         Scene::Fine, 8, 12, 20, 0.35f, false, 20, 40, 5, 60, 160},
        {"fine12", 12, 1.0f, 0.15f, 0.0f, 4.0f, 5.0f, 0.8f, 1.4f, 0, 0, 0, 5, 15, 40, 70, 3, 20, 45, 3, 5, 40, 40,
         Scene::Fine, 8, 12, 20, 0.35f, false, 20, 40, 5, 60, 160},
        {"fine20", 20, 2.0f, 0.20f, 0.0f, 4.0f, 5.0f, 0.8f, 1.4f, 2, 15, 30, 5, 15, 40, 70, 3, 20, 30, 3, 5, 40, 40,
         Scene::Fine, 8, 12, 20, 0.35f, true, 20, 40, 5, 60, 160},
        // The fine-textured mould dull (its relief at 60 %) and defocused on
        // every picture: few corners stand above the noise.
        {"dim6", 6, 0.5f, 0.15f, 0.0f, 4.0f, 5.0f, 1.0f, 1.6f, 0, 0, 0, 5, 15, 40, 70, 3, 20, 45, 3, 5, 40, 40,
         Scene::Fine, 8, 12, 20, 1.0f, false, 20, 40, 5, 60, 160, 0.6f},
        {"dim12", 12, 1.0f, 0.15f, 0.0f, 4.0f, 5.0f, 1.0f, 1.6f, 0, 0, 0, 5, 15, 40, 70, 3, 20, 45, 3, 5, 40, 40,
         Scene::Fine, 8, 12, 20, 1.0f, false, 20, 40, 5, 60, 160, 0.6f},
    };
    return tiers;
}

unsigned TierSeed(int tier)
{
    // Consecutive tiers get different seeds, which TierShots multiplies by 1000 for the shots' own
    // seeds: tier 0 starts at 11000, tier 1 at 12000.
    return 11u + unsigned(tier);
}

namespace {

// How a tier's sheets are shaped: 40-80 px long and of the tier's one width
// (the machined mould's tiers), or of the tier's length and width ranges.
enum class SheetShape { Fixed, OfFineTier };

// Names shot `i` of `tier` and, for a picture with an object, chooses its
// kind, cavity, turn, size and contrast and a free place on the floor.
void NameAndPlaceObject(Shot& s, const Tier& tier, int i, const Mould& mould, SheetShape sheets, cv::RNG& rng)
{
    // Shots run in the order templates, good pictures, pictures with an object. With 5 templates
    // and 40 good ones, shot 45 has index 0 and becomes a part, 46 a sheet, 47 a chip, and so on
    // in turn. Negative means no object.
    const int ngIndex = i - tier.templates - tier.good;
    if (s.isTemplate) {
        s.name = tier.name + "_template" + std::to_string(i);
        return;
    }
    if (ngIndex < 0) {
        s.name = tier.name + "_good" + std::to_string(i - tier.templates);
        return;
    }
    const Kind kinds[3] = {Kind::Part, Kind::Sheet, Kind::Chip};
    s.kind = kinds[ngIndex % 3];
    // The number counts all pictures with objects, not those of one kind: part0, sheet1, chip2,
    // part3.
    s.name = tier.name + "_" + KindName(s.kind) + std::to_string(ngIndex);
    s.cavity = rng.uniform(0, kCavities);
    s.turn = Uniform(rng, 0, 180);
    switch (s.kind) {
    case Kind::Chip:
        s.size = Uniform(rng, tier.chipLow, tier.chipHigh);
        s.width = s.size;
        // The integer range excludes its upper end, so the draw is 0 or 1 and chips are lighter or
        // darker than the floor with equal chance.
        s.contrast = Uniform(rng, tier.chipContrastLow, tier.chipContrastHigh) * (rng.uniform(0, 2) ? 1 : -1);
        break;
    case Kind::Sheet:
        if (sheets == SheetShape::Fixed) {
            s.size = Uniform(rng, 40, 80);
            s.width = tier.sheetWidth;
        } else {
            s.size = Uniform(rng, tier.sheetLengthLow, tier.sheetLengthHigh);
            s.width = Uniform(rng, tier.sheetWidth, tier.sheetWidthHigh);
        }
        s.contrast = Uniform(rng, tier.sheetContrastLow, tier.sheetContrastHigh);
        break;
    default:
        s.size = Uniform(rng, 45, 90);
        s.width = Uniform(rng, 30, 55);
        // Light or dark plastic.
        s.contrast = rng.uniform(0, 2) ? Uniform(rng, 45, 100) : -Uniform(rng, 35, 55);
        break;
    }
    // Comes after the switch because it needs the final size. The radius is half the longer side
    // plus 3 px to spare: 33 for a part of 60 by 40.
    s.at = FreeFloor(mould, s.cavity, std::max(s.size, s.width) / 2 + 3, rng);
}

// The fine-textured mould's pictures: drawn by a generator of their own, so
// that the machined mould's tiers keep their pictures.
std::vector<Shot> FineShots(const Tier& tier, unsigned seed)
{
    const Mould& mould = TheMould(Scene::Fine);
    // Only the length of the name enters here, so fine12 and fine20 differ in their draws through
    // the seed passed in. Unsigned arithmetic wraps, which is well defined.
    cv::RNG rng(seed * 40503u + unsigned(tier.name.size()) * 131u + 7u);
    std::vector<Shot> shots;
    const int total = tier.templates + tier.good + tier.ng;
    // Where reflections may fall: anywhere over the cavities.
    const cv::Rect over = CavityRoi(0) | CavityRoi(3);
    for (int i = 0; i < total; ++i) {
        Shot s;
        s.scene = Scene::Fine;
        s.isTemplate = i < tier.templates;
        // The extra 500 keeps these seeds apart from those of a machined tier with the same seed,
        // as long as a tier has fewer than 500 pictures.
        s.seed = seed * 1000u + 500u + unsigned(i);
        s.dx = Either(rng, tier.shift);
        s.dy = Either(rng, tier.shift);
        s.angle = Either(rng, tier.angle);
        // Drawn first and cleared afterwards, so the reference uses up as many draws as any other
        // shot and the ones after it do not change.
        if (i == 0)
            s.dx = s.dy = s.angle = 0;
        s.gain = 1.0f + Either(rng, tier.gainSpread);
        s.offset = Either(rng, tier.offset);
        s.slope = Uniform(rng, tier.slopeLow, tier.slopeHigh);
        s.slopeAngle = Uniform(rng, 0, 360);
        s.noise = Uniform(rng, tier.noiseLow, tier.noiseHigh);
        // Drawn even if the picture then stays sharp, so the share can be changed without moving
        // the later draws. A share of 0.35 blurs about one picture in three.
        const float blur = Uniform(rng, tier.blurLow, tier.blurHigh);
        s.blur = Uniform(rng, 0, 1) < tier.blurShare ? blur : 0.0f;
        s.relief = tier.relief;
        if (tier.glareAnywhere) {
            // Gives 1 to glareSpots spots, since the upper end is excluded. Each is stored as
            // centre x, centre y, spread and height in gray levels, the order Render reads.
            const int spots = rng.uniform(1, tier.glareSpots + 1);
            for (int g = 0; g < spots; ++g)
                s.glare.emplace_back(Uniform(rng, float(over.x), float(over.br().x)),
                                     Uniform(rng, float(over.y), float(over.br().y)),
                                     Uniform(rng, tier.glareSigmaLow, tier.glareSigmaHigh),
                                     Uniform(rng, tier.glareLow, tier.glareHigh));
        }
        NameAndPlaceObject(s, tier, i, mould, SheetShape::OfFineTier, rng);
        shots.push_back(s);
    }
    return shots;
}

}  // namespace

// The same tier and seed give the same list. The shots' `truth` is not filled in here, as the box
// is known only once Render has drawn the object.
std::vector<Shot> TierShots(const Tier& tier, unsigned seed)
{
    if (tier.scene == Scene::Fine)
        return FineShots(tier, seed);
    const Mould& mould = TheMould();
    cv::RNG rng(seed * 2654435761u + unsigned(tier.name.size()) * 97u + 1u);
    std::vector<Shot> shots;
    const int total = tier.templates + tier.good + tier.ng;
    for (int i = 0; i < total; ++i) {
        Shot s;
        s.isTemplate = i < tier.templates;
        s.seed = seed * 1000u + unsigned(i);
        s.dx = Either(rng, tier.shift);
        s.dy = Either(rng, tier.shift);
        s.angle = Either(rng, tier.angle);
        // The reference (the first template) shows the mould at rest, so
        // that the tier's shifts and turns are what alignment has to undo.
        if (i == 0)
            s.dx = s.dy = s.angle = 0;
        s.gain = 1.0f + Either(rng, tier.gainSpread);
        s.rampX = Either(rng, tier.ramp);
        s.rampY = Either(rng, tier.ramp);
        s.noise = Uniform(rng, tier.noiseLow, tier.noiseHigh);
        s.blur = Uniform(rng, tier.blurLow, tier.blurHigh);
        // Glare stays near where the lights put it; how strong it is varies.
        for (int g = 0; g < tier.glareSpots; ++g) {
            // Even spots sit near (300, 250), odd ones near (990, 700), each moved by up to 25 px
            // either way. These are frame coordinates: the glare belongs to the lights and does
            // not follow the mould.
            const cv::Point2f home = g % 2 ? cv::Point2f(990, 700) : cv::Point2f(300, 250);
            s.glare.emplace_back(home.x + Either(rng, 25), home.y + Either(rng, 25), Uniform(rng, 25, 45),
                                 Uniform(rng, tier.glareLow, tier.glareHigh));
        }
        NameAndPlaceObject(s, tier, i, mould, SheetShape::Fixed, rng);
        shots.push_back(s);
    }
    return shots;
}

// Each mould is built on the first request for it and lives until the program ends, so the
// reference stays valid and its address is the same on every call. FreeFloor depends on that.
const Mould& TheMould(Scene scene)
{
    if (scene == Scene::Fine) {
        static const Mould fine = BuildFineMould();
        return fine;
    }
    static const Mould mould = BuildMould();
    return mould;
}

// In frame coordinates of the mould at rest. Indices out of range are clamped, so -1 gives cavity
// 0. Cavity 0 spans x from 150 to 530 and y from 132 to 432.
cv::Rect Pocket(int cavity)
{
    const cv::Point c = kPocketCentres[std::clamp(cavity, 0, kCavities - 1)];
    return cv::Rect(c - cv::Point(kPocketSize.width / 2, kPocketSize.height / 2), kPocketSize);
}

// 12 px more than the pocket on each side, so the walls are inside: cavity 0 gives 404 by 324 px
// starting at (138, 120).
cv::Rect CavityRoi(int cavity)
{
    const cv::Rect p = Pocket(cavity);
    return cv::Rect(p.x - 12, p.y - 12, p.width + 24, p.height + 24);
}

// PaintObject draws a missing core or a changed insert around the shot's `at`, so such shots need
// this point there. For cavity 0 it is (270, 272).
cv::Point2f BossCentre(int cavity)
{
    return cv::Point2f(kPocketCentres[std::clamp(cavity, 0, kCavities - 1)] + kBoss);
}

// A square of 100 px around the boss, whose diameter is 84, leaving 8 px of its surroundings on
// each side.
cv::Rect SimilarityRoi(int cavity)
{
    return cv::Rect(cv::Point(BossCentre(cavity)) - cv::Point(50, 50), cv::Size(100, 100));
}

// Follows the way a picture arises: the object is laid on the mould, both are moved, then lit,
// defocused, made noisy and rounded. Each random draw is seeded from the shot, so rendering it
// again gives the same picture. `truth` may be null, and is an empty box for a good shot.
cv::Mat Render(const Shot& shot, cv::Rect* truth)
{
    const Mould& mould = TheMould(shot.scene);
    // A copy, because the mould is shared by all shots and the steps below write into it.
    cv::Mat radiance = mould.radiance.clone();
    if (shot.relief != 1.0f) {
        // Contrast against the pockets' floor, which keeps its level: the
        // object is then drawn against the floor as on any other picture.
        const float floor = MedianOf(mould.radiance, mould.floor);
        // With relief 0.6 and a floor of 100, a pixel of 140 becomes 124 and one of 60 becomes 76.
        radiance = floor + shot.relief * (radiance - floor);
    }
    // Drawn before the warp, so that the object shifts, turns and is resampled together with the
    // mould.
    const std::vector<cv::Point2f> outline = PaintObject(shot, mould, radiance);

    const cv::Mat motion = Motion(shot, mould);
    if (truth) {
        // The object's outline moved as the mould moved.
        std::vector<cv::Point2f> moved;
        for (const cv::Point2f& p : outline)
            moved.push_back(Apply(motion, p));
        *truth = moved.empty() ? cv::Rect() : cv::boundingRect(moved);
    }
    cv::Mat frame;
    // The matrix maps canvas to frame, and warpAffine inverts it itself. The same matrix moved the
    // outline above, which keeps the box on the object.
    cv::warpAffine(radiance, frame, motion, kFrame, cv::INTER_CUBIC, cv::BORDER_REFLECT);

    // Lighting: gain with ramps, offset and the ramp of levels, then the
    // glare spots.
    cv::Mat lit(kFrame, CV_32F);
    // The ramp of levels: slope from one side of the frame to the other
    // along its direction.
    const double along = shot.slopeAngle * kPi / 180.0;
    // The frame's extent along the ramp's direction, so the levels change by exactly `slope`
    // across it whatever the angle. At 0 degrees it is the width, and the left and right edges
    // differ from the centre by half the slope each.
    const float reach = float(std::abs(std::cos(along)) * kFrame.width + std::abs(std::sin(along)) * kFrame.height);
    const float sx = shot.slope * float(std::cos(along)) / std::max(reach, 1.0f);
    const float sy = shot.slope * float(std::sin(along)) / std::max(reach, 1.0f);
    for (int y = 0; y < kFrame.height; ++y) {
        const float* in = frame.ptr<float>(y);
        float* out = lit.ptr<float>(y);
        const float ry = shot.rampY * (y - kFrameCentre.y) / kFrameCentre.y;
        const float levelsY = shot.offset + sy * (y - kFrameCentre.y);
        for (int x = 0; x < kFrame.width; ++x) {
            // Gain and ramps multiply: a gain of 1.1 with rampX 0.2 gives 1.32 at the right edge.
            // Offset, slope and glare are added afterwards and are not scaled by them.
            float g = shot.gain * (1.0f + shot.rampX * (x - kFrameCentre.x) / kFrameCentre.x + ry);
            float v = in[x] * g + levelsY + sx * (x - kFrameCentre.x);
            for (const cv::Vec4f& spot : shot.glare) {
                const float dx = x - spot[0];
                const float dy = y - spot[1];
                v += spot[3] * std::exp(-(dx * dx + dy * dy) / (2 * spot[2] * spot[2]));
            }
            out[x] = v;
        }
    }
    // Comes after lighting and before noise: defocus softens the scene, while the noise arises in
    // the sensor and stays sharp. A blur of 0.2 or less is skipped.
    if (shot.blur > 0.2f)
        cv::GaussianBlur(lit, lit, cv::Size(), shot.blur);
    // Sensor noise grows a little with the signal.
    cv::RNG rng(shot.seed * 31u + 5u);
    cv::Mat noise(kFrame, CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 1.0);
    cv::Mat level;
    // Keeps the square root below from seeing a negative value where a dark offset has pushed the
    // light under zero.
    cv::max(lit, 0.0, level);
    cv::Mat sigma;
    // The fixed noise and the part that grows with the signal add as variances: noise 2 at level
    // 100 gives sqrt(4 + 1.2), about 2.3.
    cv::sqrt(shot.noise * shot.noise + 0.012 * level, sigma);
    lit += noise.mul(sigma);
    cv::Mat picture;
    // Rounds and saturates: 270 becomes 255 and -3 becomes 0, so strong glare wipes out the detail
    // under it.
    lit.convertTo(picture, CV_8U);
    return picture;
}

// Finds where the part of the mould seen in `box` of one picture lies in the other, by going back
// to the canvas and forward again. The result encloses all four moved corners, so it grows when
// the shots are turned against each other.
cv::Rect MovedBetween(const Shot& from, const Shot& to, cv::Rect box)
{
    // Both moulds lie on the same canvas.
    const Mould& mould = TheMould(from.scene);
    cv::Mat back;
    cv::invertAffineTransform(Motion(from, mould), back);
    const cv::Mat forward = Motion(to, mould);
    std::vector<cv::Point2f> moved;
    for (const cv::Point2f& p : {cv::Point2f(box.tl()), cv::Point2f(float(box.br().x), float(box.y)),
                                 cv::Point2f(box.br()), cv::Point2f(float(box.x), float(box.br().y))})
        moved.push_back(Apply(forward, Apply(back, p)));
    return cv::boundingRect(moved);
}

// The picture is written before the text, and false after a failed text file can leave the picture
// behind. The folder must exist.
bool WriteShot(const std::string& folder, const Shot& shot, const cv::Mat& picture)
{
    if (!cv::imwrite(folder + "/" + shot.name + ".png", picture))
        return false;
    std::ofstream out(folder + "/" + shot.name + ".txt");
    // ReadShot splits at blanks, so names must not contain any. Numbers are written with the
    // stream's usual six significant digits, so a shot read back can differ slightly from the one
    // in memory.
    out << "name " << shot.name << "\n";
    out << "template " << (shot.isTemplate ? 1 : 0) << "\n";
    out << "kind " << KindName(shot.kind) << "\n";
    out << "scene " << (shot.scene == Scene::Fine ? "fine" : "machined") << "\n";
    out << "seed " << shot.seed << "\n";
    out << "shift " << shot.dx << " " << shot.dy << "\n";
    out << "angle " << shot.angle << "\n";
    out << "gain " << shot.gain << "\n";
    out << "ramp " << shot.rampX << " " << shot.rampY << "\n";
    out << "levels " << shot.offset << " " << shot.slope << " " << shot.slopeAngle << "\n";
    out << "noise " << shot.noise << "\n";
    out << "blur " << shot.blur << "\n";
    out << "relief " << shot.relief << "\n";
    for (const cv::Vec4f& g : shot.glare)
        out << "glare " << g[0] << " " << g[1] << " " << g[2] << " " << g[3] << "\n";
    // Good shots have no object lines, and on reading the fields keep their defaults.
    if (shot.kind != Kind::Good) {
        out << "cavity " << shot.cavity << "\n";
        out << "at " << shot.at.x << " " << shot.at.y << "\n";
        out << "size " << shot.size << " " << shot.width << "\n";
        out << "turn " << shot.turn << "\n";
        out << "contrast " << shot.contrast << "\n";
        out << "truth " << shot.truth.x << " " << shot.truth.y << " " << shot.truth.width << " " << shot.truth.height
            << "\n";
    }
    // Writing is buffered, so a full disk may show only here. Without the flush the result below
    // could report success too early.
    out.flush();
    return bool(out);
}

// *shot is assigned only when everything has been read, so it is unchanged on failure. *picture
// can already have been replaced by an empty image by then.
bool ReadShot(const std::string& folder, const std::string& name, Shot* shot, cv::Mat* picture)
{
    std::ifstream in(folder + "/" + name + ".txt");
    if (!in)
        return false;
    Shot s;
    std::string line;
    // Lines may come in any order. A line with an unknown key is skipped, and a missing line
    // leaves the field's default.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "name") {
            words >> s.name;
        } else if (key == "template") {
            int t = 0;
            words >> t;
            s.isTemplate = t != 0;
        } else if (key == "kind") {
            std::string kind;
            words >> kind;
            if (!KindFromName(kind, &s.kind))
                return false;
        } else if (key == "scene") {
            std::string scene;
            words >> scene;
            if (scene != "fine" && scene != "machined")
                return false;
            s.scene = scene == "fine" ? Scene::Fine : Scene::Machined;
        } else if (key == "levels") {
            words >> s.offset >> s.slope >> s.slopeAngle;
        } else if (key == "seed") {
            words >> s.seed;
        } else if (key == "shift") {
            words >> s.dx >> s.dy;
        } else if (key == "angle") {
            words >> s.angle;
        } else if (key == "gain") {
            words >> s.gain;
        } else if (key == "ramp") {
            words >> s.rampX >> s.rampY;
        } else if (key == "noise") {
            words >> s.noise;
        } else if (key == "blur") {
            words >> s.blur;
        } else if (key == "relief") {
            words >> s.relief;
        } else if (key == "glare") {
            cv::Vec4f g;
            words >> g[0] >> g[1] >> g[2] >> g[3];
            // The one key that may repeat: each line adds a spot.
            s.glare.push_back(g);
        } else if (key == "cavity") {
            words >> s.cavity;
        } else if (key == "at") {
            words >> s.at.x >> s.at.y;
        } else if (key == "size") {
            words >> s.size >> s.width;
        } else if (key == "turn") {
            words >> s.turn;
        } else if (key == "contrast") {
            words >> s.contrast;
        } else if (key == "truth") {
            words >> s.truth.x >> s.truth.y >> s.truth.width >> s.truth.height;
        }
        // Catches missing or malformed numbers, and blank lines too, since no key can be read from
        // them. Reaching the end of a line after its last value does not count as a failure.
        if (words.fail())
            return false;
    }
    // Refuses a file that was renamed or lacks its name line.
    if (s.name != name)
        return false;
    // A null picture means the caller wants only the record, and the image is not opened.
    if (picture) {
        *picture = cv::imread(folder + "/" + name + ".png", cv::IMREAD_GRAYSCALE);
        if (picture->empty())
            return false;
    }
    *shot = s;
    return true;
}

// The version line ties the folder to the generator that drew it, and ReadIndex rejects a folder
// with another number. Raise kGeneratorVersion when a change alters the pictures, or old ones will
// go on being used.
bool WriteIndex(const std::string& folder, const std::vector<Shot>& shots)
{
    std::ofstream out(folder + "/pictures.txt");
    out << "version " << kGeneratorVersion << "\n";
    for (const Shot& s : shots)
        out << s.name << "\n";
    out.flush();
    return bool(out);
}

// An empty list stands for a missing file, a malformed first line or another version, and equally
// for an index without pictures.
std::vector<std::string> ReadIndex(const std::string& folder)
{
    std::vector<std::string> names;
    std::ifstream in(folder + "/pictures.txt");
    std::string key;
    int version = 0;
    if (!(in >> key >> version) || key != "version" || version != kGeneratorVersion)
        return names;
    std::string name;
    while (in >> name)
        names.push_back(name);
    return names;
}

}  // namespace press
