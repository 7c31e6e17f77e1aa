#pragma once

// Pictures of a four-cavity mould as the camera over an injection-moulding
// machine shows them, with what is known about each: the accuracy benchmark
// and the verdict tests run the engine on them.
//
// The mould is drawn once from a height map (plate, four pockets with a boss,
// ribs, ejector pins and an engraved cavity number, screw holes, runners),
// shaded by a light from the upper left, with machined and eroded texture,
// stains and scratches. Each picture then moves it (shift and turn), lights
// it (gain, ramps, glare), defocuses it and adds sensor noise; an NG picture
// also holds a left-in part, a thin metal sheet or a small chip in one
// cavity. Everything is drawn from seeded generators: the same seed gives the
// same pixels.
//
// A second mould (the fine-textured one) has the same four pockets in a
// plate of fine random machined texture without stains, scratches or
// engravings: few distinctive corners, and the cavities, their ejector pins,
// bosses and screw holes identical, a repeated pattern. Its pictures are lit
// with an offset and a ramp of gray levels as well as a gain, and on its
// hardest tier reflections fall at random places.

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace press {

const cv::Size kFrame(1280, 1024);
constexpr int kCavities = 4;

// Which mould a picture shows.
enum class Scene { Machined, Fine };

// What lies in a picture besides the mould.
enum class Kind { Good, Part, Sheet, Chip, Missing, Changed };

const char* KindName(Kind kind);
bool KindFromName(const std::string& name, Kind* kind);

// Everything that makes one picture: the nuisances and the object.
struct Shot {
    std::string name;
    bool isTemplate = false;
    Kind kind = Kind::Good;
    Scene scene = Scene::Machined;
    unsigned seed = 0;  // noise and drawing details

    // The mould as seen: turned by angle degrees about the frame centre,
    // then shifted (frame pixels).
    float dx = 0, dy = 0, angle = 0;
    // Gain at the frame centre; relative change of the gain at the right
    // and bottom edges (the opposite edges get the opposite change).
    float gain = 1, rampX = 0, rampY = 0;
    // Gray levels added everywhere, and a ramp of gray levels: slope levels
    // from one side of the frame to the other, rising towards slopeAngle
    // degrees (0 to the right, 90 down).
    float offset = 0, slope = 0, slopeAngle = 0;
    float noise = 0;  // standard deviation of the sensor noise, gray levels
    float blur = 0;   // defocus, standard deviation in pixels
    // The mould's relief as seen: 1 as drawn; below 1 its texture, pins,
    // screw holes and walls show that share of their contrast against the
    // pockets' floor (a worn, dull or hazy mould).
    float relief = 1;
    // Glare: bright soft spots fixed to the camera (frame coordinates).
    std::vector<cv::Vec4f> glare;  // x, y, sigma, amplitude

    // The object (mould coordinates of the frame at rest): which cavity,
    // where, its size (chip diameter, part width, sheet length), its width
    // (part height, sheet width), its turn in degrees and its contrast
    // against the floor in gray levels.
    int cavity = -1;
    cv::Point2f at;
    float size = 0, width = 0, turn = 0, contrast = 0;
    // Where it lies in the frame (empty for good pictures).
    cv::Rect truth;
};

// One tier of difficulty: the ranges the nuisances and objects are drawn
// from, and what the benchmark asks of the engine there.
struct Tier {
    std::string name;
    float shift, angle;            // +/- pixels, +/- degrees
    float gainSpread, ramp;        // gain 1 +/- spread, ramps +/- ramp
    float noiseLow, noiseHigh;     // sensor noise range
    float blurLow, blurHigh;       // defocus range
    int glareSpots;                // soft glare spots per picture
    float glareLow, glareHigh;     // their amplitude
    float chipLow, chipHigh;       // chip diameter, pixels
    float chipContrastLow, chipContrastHigh;
    float sheetWidth;              // pixels
    float sheetContrastLow, sheetContrastHigh;  // gray levels above the floor
    int alarmArea;                 // chosen for the tier's smallest object
    int templates, good, ng;
    // The fine-textured mould's tiers: the mould, the offset (+/- levels),
    // the ramp of gray levels (magnitude range), the share of defocused
    // pictures, reflections at random places (spots per picture up to
    // glareSpots, their sigma range), the sheets' width and length ranges.
    Scene scene = Scene::Machined;
    float offset = 0;
    float slopeLow = 0, slopeHigh = 0;
    float blurShare = 1;
    bool glareAnywhere = false;
    float glareSigmaLow = 25, glareSigmaHigh = 45;
    float sheetWidthHigh = 0;
    float sheetLengthLow = 40, sheetLengthHigh = 80;
    float relief = 1;  // the mould's relief (Shot::relief) on every picture
};

// The tiers of the benchmark: steady, vibrating, and the hardest (large
// shifts and turns, glare, 5 px chips, faint sheets) of the machined mould;
// then the fine-textured mould shaken by 6, 12 and 20 px (the last with
// reflections and faint sheets), and the same mould dull and defocused
// (few features for registration) shaken by 6 and 12 px.
const std::vector<Tier>& Tiers();

// The seed the accuracy benchmark draws tier t (0-based) with.
unsigned TierSeed(int tier);

// The pictures of a tier: its templates first (the first shows the mould
// at rest), then the good and NG pictures (objects in turn: part, sheet,
// chip).
std::vector<Shot> TierShots(const Tier& tier, unsigned seed);

// The mould drawn once: its radiance on a canvas larger than the frame.
struct Mould {
    cv::Mat radiance;       // CV_32F, gray levels before lighting
    cv::Mat floor;          // CV_8U, 255 on the free floor of the pockets
    cv::Point2f origin;     // canvas point that lies on the frame's (0, 0) at rest
};
const Mould& TheMould(Scene scene = Scene::Machined);

// The pocket of each cavity and the ROI drawn over it (the pocket with its
// walls), in frame pixels of the mould at rest.
cv::Rect Pocket(int cavity);
cv::Rect CavityRoi(int cavity);
// The centre of a cavity's boss (with its core pin) and a 100 x 100 ROI
// over it, for the similarity cases.
cv::Point2f BossCentre(int cavity);
cv::Rect SimilarityRoi(int cavity);

// The picture of a shot (8-bit, kFrame), and where its object lies in it.
cv::Mat Render(const Shot& shot, cv::Rect* truth = nullptr);

// A box of the frame of one shot where the same part of the mould lies in
// the frame of another (what positioning or registration onto the other
// would show).
cv::Rect MovedBetween(const Shot& from, const Shot& to, cv::Rect box);

// Changes whenever the generator draws different pixels: a folder of
// pictures written by another version is drawn again.
constexpr int kGeneratorVersion = 6;

// Truth files: one "<name>.txt" beside each "<name>.png", lines of
// "key value...". Written and read back whole.
bool WriteShot(const std::string& folder, const Shot& shot, const cv::Mat& picture);
bool ReadShot(const std::string& folder, const std::string& name, Shot* shot, cv::Mat* picture);
// The names listed in "<folder>/pictures.txt", in order; empty when the
// folder holds no set of this generator version.
bool WriteIndex(const std::string& folder, const std::vector<Shot>& shots);
std::vector<std::string> ReadIndex(const std::string& folder);

}  // namespace press
