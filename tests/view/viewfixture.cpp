#include "viewfixture.h"

#include "roiplacing.h"

#include "cameraglobals.h"
#include "globals.h"
#include "langtext.h"
#include "mvssdk.h"
#include "resultimages.h"
#include "roistore.h"
#include "visionlib.h"
#include "widgetapp.h"

#include <QDir>

void ViewTest::SetUp()
{
    FillLangText();
    gLanguage = 1;
    // A mutex that already exists is kept, so the locks are not created again for each test.
    if (!gResultMutex)
        CreateProcessLocks();
    CameraSimulation::Reset();
    gMvsDevices.clear();
    // No step trains at construction unless a test wants it.
    param.stepEnabled[1] = 0;
    param.filterSize = 3;
    param.alarmArea = 50;
    gSystemParam = &param;
    gSystemParamEdit = &param;
    gMainWindowBase = &host;
    gCameraHost = &host;
    gCameraCount = 0;
    gColorCamera = 0;
    gTemplateCount = 3;
    gDetectStepCount = 2;
    gShowW = 640;
    gShowH = 480;
    gEditorSource = -1;
    // These tables are global and would otherwise carry counts and save requests over from the
    // previous test.
    for (int c = 0; c < 8; ++c) {
        gTotalCount[c] = 0;
        gFailCount[c] = 0;
        for (int s = 0; s < 8; ++s) {
            gAlarmRoiNo[c][s] = 0;
            for (int k = 0; k < 2; ++k)
                gSaveRequest[c][s][k] = false;
        }
    }
}

void ViewTest::TearDown()
{
    // The views go first, so that their destructors still find the simulated cameras and the
    // globals that are cleared below.
    views.clear();
    CameraSimulation::Reset();
    for (auto& camera : gResultImages)
        for (auto& step : camera)
            for (unsigned char*& image : step) {
                // delete[] on a null entry does nothing, so unfilled entries need no check.
                // Nulling the pointer keeps the next test from using or freeing the picture again.
                delete[] image;
                image = nullptr;
            }
    gCameraHost = nullptr;
    gMainWindowBase = nullptr;
    gSystemParam = nullptr;
    gSystemParamEdit = nullptr;
    gCameraCount = 0;
}

CameraEntry ViewTest::AddCamera(const CameraSimulation::MvsDevice& device)
{
    const int id = CameraSimulation::AddMvsDevice(device);
    CameraSimulation::SetFramesStopped(id, true);
    MvsDeviceList list{};
    MV_CC_EnumDevices(kMvsLayerGige | kMvsLayerUsb, &list);
    // The list is rebuilt in full, and the new camera is taken to be enumerated last: with two
    // devices the size is 2 and sdkIndex becomes 1.
    gMvsDevices.clear();
    for (unsigned i = 0; i < list.deviceCount; ++i)
        gMvsDevices.append(*list.devices[i]);
    CameraEntry entry;
    entry.cameraType = CamHikrobot;
    entry.sdkIndex = gMvsDevices.size() - 1;
    return entry;
}

std::unique_ptr<CammerWidget> ViewTest::MakeView(int width, int height, int index)
{
    CameraSimulation::MvsDevice device;
    device.serial = "SIM" + std::to_string(index);
    device.width = width;
    device.height = height;
    const CameraEntry entry = AddCamera(device);
    for (int s = 1; s <= 8; ++s)
        QDir().mkpath(QStringLiteral("cammer%1%2").arg(index + 1).arg(s));
    return std::make_unique<CammerWidget>(nullptr, index, entry);
}

CammerWidget* ViewTest::AddView(int width, int height, int index)
{
    // The view's index and its slot may differ: with one view kept, AddView(w, h, 2) makes the
    // view of index 2 but stores it in slot 1.
    views.push_back(MakeView(width, height, index < 0 ? gCameraCount : index));
    CammerWidget* view = views.back().get();
    EXPECT_TRUE(view->IsOpen());
    gCameraHost->cammerWidgets[gCameraCount] = view;
    ++gCameraCount;
    view->resize(gShowW, gShowH);
    return view;
}

void ViewTest::MakeResultFolders(MainWindowBase& host, int cameras)
{
    for (int c = 0; c < cameras; ++c)
        for (int s = 0; s < 8; ++s)
            for (int k = 0; k < 2; ++k) {
                const QString dir = QStringLiteral("./alarmimage//camera%1//detect%2//%3")
                                        .arg(c + 1)
                                        .arg(s + 1)
                                        .arg(k ? "OK" : "NG");
                host.alarmImageDirs[c][s][k] = QDir(dir);
                QDir().mkpath(dir);
            }
}

void ViewTest::FillFrame(CammerWidget* view, int gray)
{
    // Every byte gets the same value, so all colour channels are equal and 100 shows as the gray
    // (100, 100, 100).
    std::memset(view->viewFrame, gray, size_t(view->frameBytes));
}

int ViewTest::AddRect(CammerWidget* view, RoiStore* store, cv::Mat (*masks)[kMaxRois], int step, QRect imageRect,
                      int algorithm)
{
    return PlaceRectRoi(view, store, masks, step, imageRect, algorithm);
}

int ViewTest::AddCircle(CammerWidget* view, RoiStore* store, cv::Mat (*masks)[kMaxRois], int step, QPoint centre,
                        int radius)
{
    return PlaceCircleRoi(view, store, masks, step, centre, radius);
}

QImage Grab(QWidget* widget)
{
    // One fixed format lets two grabs be compared as whole images.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool WriteGrayBmp(const QString& path, int width, int height, int (*value)(int x, int y))
{
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(MainWindowBase::GrayColorTable());
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = uchar(value(x, y));
    }
    // The folder has to exist before saving, because QImage::save does not create it.
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path, "BMP");
}
