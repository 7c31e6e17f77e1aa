/*
 * Supplies the surroundings the engine runs in during tests: a view made of plain memory buffers
 * and ROI stores, services that record what they are sent, and the global settings. The view owns
 * its storage and hands the engine raw pointers into it, so it must outlive the engine.
 * EngineSettings has to exist before a TestView, whose constructor sizes the template slots from a
 * global set there. ROIs, masks and templates are added next, and MakeEngine then ties view and
 * services together.
 */
#include "detectfixture.h"

#include "visionlib.h"

#include <cstring>

TestView::TestView(cv::Size size, int camera, bool colour)
    : cameraIndex(camera),
      imageWidth(size.width),
      imageHeight(size.height),
      pixelCount(size.area()),
      frameBytes(colour ? 4 * size.area() : size.area()),
      active(std::make_unique<RoiStore>(camera)),
      activeRois(active.get()),
      editRois(nullptr)
{
    // Globals, so they follow the view that was built last.
    gShowW = size.width;
    gShowH = size.height;
    // The first three buffers hold whole frames, four bytes per pixel in colour; the gray picture
    // and the alarm marks take one byte per pixel either way.
    for (int i = 0; i < 3; ++i)
        storage[i].assign(size_t(frameBytes), 0);
    storage[3].assign(size_t(pixelCount), 0);
    storage[4].assign(size_t(pixelCount), 0);
    // These pointers stay valid because the vectors are not resized after this.
    grabBuffer = storage[0].data();
    registeredBuffer = storage[1].data();
    positionedBuffer = storage[2].data();
    grayBuffer = storage[3].data();
    alarmPixels = storage[4].data();
    for (int s = 0; s < kDetectSteps; ++s) {
        ignoreStorage[s].assign(size_t(pixelCount), 0);
        ignoreMasks[s] = ignoreStorage[s].data();
        // The slot count is fixed here, so raising gTemplateCount later adds no slots to an
        // existing view.
        templateStorage[s].assign(size_t(gTemplateCount), std::vector<unsigned char>(size_t(frameBytes), 0));
        for (auto& t : templateStorage[s])
            templateImages[s].push_back(t.data());
        templateValid[s].assign(size_t(gTemplateCount), 0);
    }
}

namespace {

// The next ROI of the step with its kind and parameters; the caller adds
// the geometry.
int NewRoi(RoiStore& store, int step, int shape, int code, int minWH, int sensitivity, int area)
{
    // Returns the old count as the index, so the first ROI of a step is 0.
    const int r = store.roiCount[step]++;
    store.algorithm[step][r] = code;
    store.minWH[step][r] = minWH;
    store.sensitivity[step][r] = sensitivity;
    store.area[step][r] = area;
    store.shapeType[step][r] = shape;
    return r;
}

}  // namespace

// Shared by the active and the edited ROIs, which differ in store and mask table. The mask comes
// last because it is made from the geometry set before it.
int TestView::Append(RoiStore& store, cv::Mat (*masks)[kMaxRois], int step, cv::Rect box, int code, int minWH,
                     int sensitivity, int area)
{
    const int r = NewRoi(store, step, RoiShapeRect, code, minWH, sensitivity, area);
    RoiRect& rect = store.rects[step][r];
    rect.rect = QRect(box.x, box.y, box.width, box.height);
    rect.SetScale(roiScaleX, roiScaleY);
    rect.UpdateImageRect();
    masks[step][r] = rect.CreateMask();
    return r;
}

int TestView::AddRect(int step, cv::Rect box, int code, int minWH, int sensitivity, int area)
{
    return Append(*active, activeMasks, step, box, code, minWH, sensitivity, area);
}

int TestView::AddEditRect(int step, cv::Rect box, int code, int minWH, int sensitivity, int area)
{
    // The edit store is created on first use; until then editRois is null.
    if (!edit) {
        edit = std::make_unique<RoiStore>(cameraIndex);
        editRois = edit.get();
    }
    return Append(*edit, editMasks, step, box, code, minWH, sensitivity, area);
}

int TestView::AddCircle(int step, cv::Point centre, int radius, int code, int minWH, int sensitivity, int area)
{
    const int r = NewRoi(*active, step, RoiShapeCircle, code, minWH, sensitivity, area);
    RoiCircle& circle = active->circles[step][r];
    circle.centerX = centre.x;
    circle.centerY = centre.y;
    circle.radius = radius;
    // Box, scale and image geometry are brought up to date in this order before the mask is drawn
    // from them.
    circle.UpdateRect();
    circle.SetScale(roiScaleX, roiScaleY);
    circle.UpdateImageGeometry();
    activeMasks[step][r] = circle.CreateMask();
    return r;
}

void TestView::SetTemplate(int step, int slot, const cv::Mat& image)
{
    Put(image, templateImages[step][size_t(slot)]);
    // Filling a slot again replaces its picture without counting it twice.
    if (!templateValid[step][size_t(slot)])
        ++templateCount[step];
    templateValid[step][size_t(slot)] = 1;
}

void TestView::SetIgnoreMask(int step, const cv::Mat& mask)
{
    Put(mask, ignoreMasks[step]);
}

void TestView::Put(const cv::Mat& image, unsigned char* buffer)
{
    // A sub-image has gaps between its rows; cloning packs them, so one copy suffices. The length
    // comes from the image, 3072 bytes for 64 x 48 gray, so the image must match the buffer in
    // size and type.
    const cv::Mat continuous = image.isContinuous() ? image : image.clone();
    std::memcpy(buffer, continuous.data, continuous.total() * continuous.elemSize());
}

cv::Mat TestView::Image(unsigned char* buffer) const
{
    // A header over the buffer without a copy: writing to the result changes the buffer.
    return cv::Mat(imageHeight, imageWidth, frameBytes == pixelCount ? CV_8UC1 : CV_8UC4, buffer);
}

cv::Mat TestView::Alarm() const
{
    // Tests also write through this header to plant old marks, although the method is const.
    return cv::Mat(imageHeight, imageWidth, CV_8UC1, alarmPixels);
}

cv::Rect TestView::Box(int step, int roi, int n) const
{
    const int* b = alarmBoxes[step][roi][n];
    // The second corner is exclusive: 20, 22, 23, 25 gives a 3 x 3 box.
    return cv::Rect(cv::Point(b[0], b[1]), cv::Point(b[2], b[3]));
}

int TestView::GetRoiTemperature(int, int, int which)
{
    ++temperatureReads;
    // Just selector 3 gives the prepared reading. The call is counted either way, so tests can
    // prove that no reading took place.
    return which == 3 ? temperatureReading : -1;
}

void RecordingServices::AddTemperaturePoint(int camera, const QString& key, double, double temperature)
{
    // The unnamed double is dropped; camera, key and temperature are kept.
    points.push_back({camera, key, temperature});
}

void RecordingServices::InsertTemperatureRow(int camera, int step, const QVector<int>& rois, const QVector<qint64>&,
                                             const QVector<double>& temperatures)
{
    rows.push_back({camera, step, rois, temperatures});
}

EngineSettings::EngineSettings()
{
    param.motionCorrect = -1;
    param.angleCorrection = 0;
    // With both opening sizes at 1 blobs keep their drawn shape, which the expected areas rely on.
    param.filterSize = 1;
    param.minSpot = 1;
    param.alarmArea = 0;
    param.maxOffset = 40;
    // Points into this object, so it must stay alive while an engine runs; the destructor resets
    // the pointer.
    gSystemParam = &param;
    gTemplateCount = 3;
    gColorCamera = 0;
    gHueMode = 1;
}

EngineSettings::~EngineSettings()
{
    gSystemParam = nullptr;
}

std::unique_ptr<DetectAlgorithm> MakeEngine(TestView& view, RecordingServices& services)
{
    // The constructor does the training, so the view must be complete by now. The services are
    // attached afterwards and are not available during it.
    auto engine = std::make_unique<DetectAlgorithm>(view.activeRois, &view);
    engine->services = &services;
    return engine;
}
