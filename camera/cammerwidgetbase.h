#pragma once

#include "cameraentry.h"
#include "hcnetsdk.h"
#include "mindvisionsdk.h"
#include "mvssdk.h"
#include "thermalcamera.h"

#include <QVector>
#include <QWidget>

#include <opencv2/videoio.hpp>

class CameraThread;
struct SystemParam;

// The camera side of a camera view: the adapter of its camera family, the
// frame buffers that acquisition fills and the camera settings. The camera
// view (CammerWidget) derives from it and adds display, ROIs and detection.
// Every operation runs in the GUI thread; the grab thread and the SDK
// callbacks touch only the frame members, under gCamMutex[cameraIndex].
class CammerWidgetBase : public QWidget {
public:
    // Takes camera index gCameraCount and the entry's family, index, serial
    // and (network cameras) address. Opens nothing.
    CammerWidgetBase(QWidget* parent, const CameraEntry& entry);
    // Closes a camera that is still open and frees the frame buffers.
    ~CammerWidgetBase() override;

    // Opens the camera of the entry; success shows only in
    // MainWindowBase::cameraOpened[cameraIndex]. Sets the image size and
    // scales, makes the frame buffers (once) and the grab thread (not
    // started) and applies the settings.
    void OpenCamera();
    // Starts frame delivery and the grab thread; false when the camera is
    // not open. A network camera whose real play does not start stays open
    // without frames (true, no thread).
    bool StartGrab();
    // Stops frame delivery and tells the grab thread to end; does not wait.
    void StopGrab();
    // Waits for the grab thread, deletes it and closes the device.
    void CloseCamera();

    // Camera settings from the system parameters (the editing copy while the
    // settings screen is visible). Each does nothing while the camera is not
    // open.
    void SetExposure();
    void SetGain();
    void SetSharpness();
    void SetContrast();
    void SetGamma();
    void SetTriggerMode();
    void WhiteBalanceOnce();
    // Loads the camera's factory parameters and reads exposure, gain,
    // sharpness, contrast and gamma back into the editing copy.
    void RestoreCameraDefaults();
    // One-push focus of an open network thermal camera; nothing for any
    // other camera. What the camera answers is not used.
    void FocusOnePush();

    // Thermal cameras (isThermal, not a demo view): pushes the rectangle
    // ROIs with the temperature algorithm of steps 0 and 1 to the camera as
    // its temperature regions. Failures are logged; nothing is shown.
    void ConfigThermalRois();
    // Temperature of region `roi` of `step` times 100: which 1 maximum, 0
    // minimum, otherwise the average. 0 for a view that is not thermal or a
    // demo view; -1 when the camera does not answer or the region was not
    // pushed to it.
    int GetRoiTemperature(int step, int roi, int which);
    // MindVision thermal model: keeps the palette in the main window's
    // thermal block and sends it to the camera.
    void SetColorMode(int palette);
    // Thermal configuration of a network camera.
    void SetThermometryMode();
    void ConfigThermometry();
    void SetThermometryBasicParam();
    // Image parameter of a network camera: kind 1 contrast, 2 sharpness.
    void SetThermalImageParam(int kind, int value);

    // The ROIs of one step of the view's active store, in store order. The
    // camera view supplies them; the camera side alone has none.
    virtual QVector<ActiveRoi> ActiveStepRois(int step) const;

    bool IsOpen() const;

    // Adapter state.
    int playPort = -1;
    int realPlayHandle = 0;
    int mvHandle = 0;
    unsigned char* mvRawBuffer = nullptr;
    MindFrameHead mvFrameHead{};
    MindCapability mvCapability{};
    void* mvsHandle = nullptr;
    MvsConvertParam mvsConvert{};
    bool sdkFrameReady = false;
    int loginId = 0;
    char netAddress[16] = {};
    NetPreviewInfo previewInfo{};
    int netChannel = 0;
    NetStdConfig stdConfig{};
    unsigned char* statusBuffer = nullptr;  // 8 KiB
    unsigned char ruleTemperature[44] = {};
    cv::VideoCapture capture;
    int captureIndex = -1;

    int cameraIndex = 0;
    int cameraType = CamNone;
    int sdkIndex = 0;
    char serial[100] = {};
    bool colourSensor = false;
    bool isThermal = false;
    bool sizeChangeLogged = false;
    // A failed open of this camera is in the operation record; cleared when
    // it opens. A lost camera is retried on every tick of the lost-camera
    // cycle, and its failure is recorded once, not on every retry.
    bool openFailureRecorded = false;
    int sensorMaxWidth = 0;
    int sensorMaxHeight = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int pixelCount = 0;
    int frameBytes = 0;
    float viewScaleX = 1.0f;
    float viewScaleY = 1.0f;
    float roiScaleX = 1.0f;
    float roiScaleY = 1.0f;
    int triggerFlag = 0;
    // Cleared when the camera is lost; the evaluation reads it.
    bool cameraOk = true;
    // MindVision thermal model: the user ROI number (1..8) each temperature
    // region of steps 0 and 1 was pushed as, 0 when it was not pushed.
    int thermalUserRoiNo[2][50] = {};
    CameraThread* grabThread = nullptr;

    // Written by acquisition under gCamMutex[cameraIndex]: the newest frame,
    // gray (pixelCount bytes) or B, G, R, 0 per pixel (frameBytes bytes).
    unsigned char* displayBuffer = nullptr;
    // SDK work buffer, 4 x pixelCount bytes; a network camera's decoded
    // picture waits here (under the same lock) until the grab thread takes it.
    unsigned char* sdkBuffer = nullptr;
    // Colour mode only: colour conversion buffer, frameBytes bytes.
    unsigned char* rgbBuffer = nullptr;

private:
    // The frame hand-over buffers for the opened size: displayBuffer,
    // sdkBuffer and, in colour mode, rgbBuffer; made at the first open.
    void AllocateFrameBuffers();
    bool OpenMindVision();
    bool OpenHikrobot();
    bool OpenNetCamera();
    bool OpenCapture();
    void ApplyMindResolution();
    void ApplyMindOutputFormat(bool thermalPalette);
    unsigned MvsPixelFormat() const;
    void ApplyFrameRate(int grabSpeed);
    void RestoreMindVisionDefaults();
    void RestoreHikrobotDefaults();
    void SetOpened(bool opened);
    // Stops, closes and frees the network camera's player port when held.
    void ReleasePlayer();
    bool SetCapture(int property, double value);
    void FillThermometryRule(NetThermRule& rule, int step, int index, const ActiveRoi& roi) const;
    void PushMindUserRoi(int number, const ActiveRoi& roi);
    // Points stdConfig at these buffers and the status buffer.
    void PrepareStdConfig(void* condition, unsigned conditionSize, void* in, unsigned inSize, void* out,
                          unsigned outSize);
    // The record the setters read: the editing copy while the settings
    // screen is visible, the live one otherwise.
    const SystemParam& SettingsRecord() const;

    friend void SetAllCamerasFrameRate();
};

// Stops grabbing, applies SystemParam::grabSpeed and starts grabbing again,
// for every camera view in turn.
void SetAllCamerasFrameRate();

// The first capture device index i >= n not used by a view; -1 when n > 31
// or none is free up to 31.
int NextFreeVideoIndex(int n);
