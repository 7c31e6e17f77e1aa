/*
 * Sets up and tears down the view of one camera, and holds its small lookups and its alarm blink.
 * The constructor opens the camera first and stops there on failure. Otherwise it allocates the
 * frame buffers, builds the panel hidden, loads templates and ignore masks, fills the active ROI
 * store, creates the detector on that store and starts the grab. The destructor frees the raw
 * buffers, stores and detector allocated here, while the timer and panel widgets are Qt children
 * of the view. Later on, resizeEvent keeps the scales between image, display and widget up to
 * date, and TimerShowAlarm toggles the alarm marks until the camera is OK again.
 */
#include "cammerwidget.h"

#include "camerahost.h"
#include "cameraglobals.h"
#include "checkbox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "detectalgorithm.h"
#include "framefiles.h"
#include "globals.h"
#include "langtext.h"
#include "machinetype.h"
#include "mainwindowbase.h"
#include "roicheck.h"
#include "roistore.h"
#include "slider.h"
#include "systemparam.h"
#include "uilayout.h"
#include "visionlib.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

namespace {

// The trailing parentheses zero the array. A negative size counts as 0, which still gives a
// pointer that delete[] accepts; the caller owns the result.
unsigned char* NewZeroed(int bytes)
{
    return new unsigned char[size_t(std::max(bytes, 0))]();
}

// The fallback is built once, on the first call, and serves while there is no main window.
const QVector<QRgb>& GrayTable()
{
    static const QVector<QRgb> fallback = MainWindowBase::GrayColorTable();
    return gMainWindowBase ? gMainWindowBase->grayColorTable : fallback;
}

}  // namespace

CammerWidget::CammerWidget(QWidget* parent, int index, const CameraEntry& entry) : CammerWidgetBase(parent, entry)
{
    // Set before the loading below, because the template paths, ignore mask paths and both stores
    // are keyed by it.
    cameraIndex = index;
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    hide();

    // After a failed open the pointers declared here keep their null defaults and the template
    // lists stay empty, so the destructor can run on the half-built view.
    OpenCamera();
    if (!IsOpen())
        return;

    AllocateViewBuffers();
    CreatePanel();
    alarmPixels = NewZeroed(pixelCount);
    LoadTemplates();
    for (int s = 0; s < kDetectSteps; ++s)
        for (unsigned char*& frame : recentNgImages[s])
            frame = NewZeroed(frameBytes);
    LoadIgnoreMasks();

    // The active store is loaded before the detector is built on it and before the thermal set-up,
    // since ActiveStepRois returns an empty list without it. The edit store is only created here,
    // not loaded.
    activeRois = new RoiStore(cameraIndex);
    activeRois->LoadFromDb(this);
    editRois = new RoiStore(cameraIndex);
    CreateDetector();

    ConfigThermalRois();
    StartGrab();

    // Created but not started; TimerShowAlarm stops it again by itself.
    alarmBlinkTimer = new QTimer(this);
    connect(alarmBlinkTimer, SIGNAL(timeout()), this, SLOT(TimerShowAlarm()));
}

CammerWidget::~CammerWidget()
{
    // The grab thread writes only the base's buffers; it ends in the base
    // destructor.
    delete detector;
    // The detector was given this store, so the store goes only after it.
    delete activeRois;
    delete editRois;
    // grayBuffer is null on a gray camera, which delete[] accepts.
    for (unsigned char* buffer : {viewFrame, paintBuffer, grabBuffer, registeredBuffer, positionedBuffer, grayBuffer,
                                  alarmPixels})
        delete[] buffer;
    for (int s = 0; s < kDetectSteps; ++s) {
        delete[] ignoreMasks[s];
        for (unsigned char* frame : templateImages[s])
            delete[] frame;
        for (unsigned char* frame : recentNgImages[s])
            delete[] frame;
    }
}

void CammerWidget::AllocateViewBuffers()
{
    // displayBuffer, sdkBuffer and rgbBuffer come with the open.
    if (gColorCamera)
        grayBuffer = NewZeroed(pixelCount);
    viewFrame = NewZeroed(frameBytes);
    paintBuffer = NewZeroed(4 * pixelCount);
    // The image neither copies nor owns its pixels: what is written to paintBuffer shows in
    // viewImage, and the buffer must outlive its use. A row is 4 * imageWidth bytes, so 2560 for a
    // width of 640.
    viewImage = QImage(paintBuffer, imageWidth, imageHeight, 4 * imageWidth, QImage::Format_RGB32);
    grabBuffer = NewZeroed(frameBytes);
    positionedBuffer = NewZeroed(frameBytes);
    registeredBuffer = NewZeroed(frameBytes);
}

void CammerWidget::CreatePanel()
{
    const bool small = IsSmallScreen();
    minWHSlider = new Slider(0, 10, 1, 25, this, QString());
    sensitivitySlider = new Slider(0, 255, 1, 25, this, QString());
    areaSlider = new Slider(0, 1000, 1, 50, this, QString());
    connect(minWHSlider, SIGNAL(valueChanged(int)), this, SLOT(SlotMinWH(int)));
    connect(sensitivitySlider, SIGNAL(valueChanged(int)), this, SLOT(SlotSensitivity(int)));
    connect(areaSlider, SIGNAL(valueChanged(int)), this, SLOT(SlotArea(int)));

    funcLabel = new QLabel(LangText(2), this);
    funcLabel->setFont(KitFont(QStringLiteral("wqy-microhei"), small ? 16 : 30));
    QPalette palette = funcLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::green);
    funcLabel->setPalette(palette);

    funcButton = new ColorButton(QString(), this, 3);
    connect(funcButton, SIGNAL(clicked()), this, SLOT(SlotChangeFunc()));
    graySwitchButton = new ColorButton(LangText(3), this, 3);
    connect(graySwitchButton, SIGNAL(clicked()), this, SLOT(SlotChangeParaSow()));

    outputCombo = new ComboBox(this);
    for (int n = 0; n < kNgOutputs; ++n)
        outputCombo->addItem(QStringLiteral("N%1").arg(n + 1), n);
    outputCombo->setFont(KitFont(QStringLiteral("wqy-microhei"), small ? 12 : 20));
    SetComboItemHeight(outputCombo, 50);
    // Connected after the items are added, so filling the list cannot call SlotOutN.
    connect(outputCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotOutN(int)));

    roiSwitchButton = new ColorButton(LangText(4), this, 3);
    connect(roiSwitchButton, SIGNAL(clicked()), this, SLOT(SlotNextROI()));
    changeObjectButton = new ColorButton(QString(), this, 3);
    connect(changeObjectButton, SIGNAL(clicked()), this, SLOT(SlotChangeObject()));

    const char* sizeSlots[4] = {SLOT(SlotAdd10()), SLOT(SlotAdd1()), SLOT(SlotSub1()), SLOT(SlotSub10())};
    for (int i = 0; i < 4; ++i) {
        sizeButtons[i] = new ColorButton(QString(), this, 3);
        SetButtonAutoRepeat(sizeButtons[i]);
        connect(sizeButtons[i], SIGNAL(clicked()), this, sizeSlots[i]);
    }

    const char* moveSlots[5] = {SLOT(SlotMoveT()), SLOT(SlotMoveB()), SLOT(SlotMoveL()), SLOT(SlotMoveR()),
                                SLOT(SlotMoveAll())};
    // The large row is drawn for a 1920-pixel screen and narrows with it;
    // it starts right of the legend of the template page. The small row
    // is as high as the panel's rows, a size gloves can hit.
    const int h = small ? 40 : 75;
    const int w = small ? 70 : WidthScaled(200);
    const int step = small ? w + 5 : w + WidthScaled(10);
    int x = std::max(small ? 380 : WidthScaled(300), LegendRight() + 10);
    for (int i = 0; i < 5; ++i) {
        moveButtons[i] = new ColorButton(i < 4 ? LangText(5 + i) : QString(), this, 4);
        if (i < 4)
            SetButtonAutoRepeat(moveButtons[i]);
        connect(moveButtons[i], SIGNAL(clicked()), this, moveSlots[i]);
        // On a small screen w is 70 and step 75, so a legend ending at 400 puts the buttons at x =
        // 410, 485, 560, 635 and 710. With gShowH = 480 their top is 480 - 40 - 5 = 435. The last
        // button is 20 wider.
        moveButtons[i]->setGeometry(x, gShowH - h - 5, i < 4 ? w : w + 20, h);
        x += step;
    }

    const char* cavitySlots[kCavityChecks] = {SLOT(SlotClickCheckBox0()), SLOT(SlotClickCheckBox1()),
                                              SLOT(SlotClickCheckBox2()), SLOT(SlotClickCheckBox3()),
                                              SLOT(SlotClickCheckBox4()), SLOT(SlotClickCheckBox5()),
                                              SLOT(SlotClickCheckBox6()), SLOT(SlotClickCheckBox7())};
    // The boxes narrow with the screen and stay left of the editor's
    // column, under the status line.
    const int boxX = WidthScaled(450);
    const int boxW = WidthScaled(120);
    const int editorLeft = gShowW - (small ? 130 : 240);
    // The pitch shrinks when the last box would pass the editor's column. With gShowW = 1920,
    // unscaled sizes and eight boxes, (1680 - 5 - 450 - 120) / 7 = 157, so 155 holds and the last
    // box ends at 450 + 7 * 155 + 120 = 1655.
    const int boxPitch = std::min(WidthScaled(155), (editorLeft - 5 - boxX - boxW) / (kCavityChecks - 1));
    for (int i = 0; i < kCavityChecks; ++i) {
        cavityBoxes[i] = new CheckBox(this, LangText(460 + i));
        cavityBoxes[i]->setGeometry(boxX + boxPitch * i, 35, boxW, WidthScaled(75));
        connect(cavityBoxes[i], SIGNAL(clicked()), this, cavitySlots[i]);
    }

    for (QWidget* widget : std::initializer_list<QWidget*>{minWHSlider, sensitivitySlider, areaSlider, funcLabel,
                                                      funcButton, graySwitchButton, outputCombo, roiSwitchButton,
                                                      changeObjectButton})
        widget->hide();
    for (ColorButton* b : sizeButtons)
        b->hide();
    for (ColorButton* b : moveButtons)
        b->hide();
    for (CheckBox* b : cavityBoxes)
        b->hide();
}

// Meant to run once per view: assign replaces the buffer pointers without deleting the buffers
// behind them.
void CammerWidget::LoadTemplates()
{
    // Every step gets its slots, also those beyond the step count at start:
    // the count can grow at run time.
    const int slotCount = std::max(gTemplateCount, 1);
    const int bytesPerPixel = gColorCamera ? 4 : 1;
    for (int s = 0; s < kDetectSteps; ++s) {
        templateCount[s] = 0;
        // slotCount is at least 1, so slot 0 exists even when gTemplateCount is 0.
        templateImages[s].assign(slotCount, nullptr);
        templateValid[s].assign(slotCount, 0);
        for (int n = 0; n < slotCount; ++n) {
            // The buffer is allocated whether or not a file exists; templateValid, not the
            // pointer, tells a loaded template from an empty slot.
            templateImages[s][n] = NewZeroed(frameBytes);
            if (ReadFrameFile(TemplatePath(cameraIndex, s, n), imageWidth, imageHeight, bytesPerPixel,
                              templateImages[s][n])) {
                templateValid[s][n] = 1;
                ++templateCount[s];
            }
        }
        if (templateValid[s][0])
            continue;
        // Without a stored reference the step starts from a bright centre.
        templateValid[s][0] = 1;
        ++templateCount[s];
        unsigned char* reference = templateImages[s][0];
        // For a 640 x 480 gray frame this fills columns 160 to 480 and rows 120 to 360, both ends
        // included, hence the + 1 in the length. The limits against the width and height keep tiny
        // frames in bounds.
        const int x1 = imageWidth / 4, x2 = 3 * (imageWidth / 4);
        const int y1 = imageHeight / 4, y2 = 3 * (imageHeight / 4);
        for (int y = y1; y <= y2 && y < imageHeight; ++y)
            std::memset(reference + size_t(y) * imageWidth + x1, 255, size_t(std::min(x2, imageWidth - 1) - x1 + 1));
    }
}

// Can be called again: buffers are allocated on the first call and then overwritten in place, so
// pointers to them stay valid.
void CammerWidget::LoadIgnoreMasks()
{
    for (int s = 0; s < kDetectSteps; ++s) {
        if (!ignoreMasks[s])
            ignoreMasks[s] = NewZeroed(pixelCount);
        // On a repeated call the buffer still holds the earlier mask, so a failed read has to
        // clear it.
        if (!ReadFrameFile(IgnoreMaskPath(cameraIndex, s), imageWidth, imageHeight, 1, ignoreMasks[s]))
            std::memset(ignoreMasks[s], 0, size_t(pixelCount));
    }
}

// A step out of range or without a buffer returns false without a log entry; only a failed write
// is logged.
bool CammerWidget::SaveIgnoreMask(int step)
{
    if (step < 0 || step >= kDetectSteps || !ignoreMasks[step])
        return false;
    const QString path = IgnoreMaskPath(cameraIndex, step);
    if (WriteFrameFile(path, ignoreMasks[step], imageWidth, imageHeight, 1, GrayTable()))
        return true;
    LOG(ERROR) << "Ignore mask not written: " << path.toStdString();
    return false;
}

// Needs activeRois, and runs after the templates and ignore masks are loaded because the engine
// trains at once.
void CammerWidget::CreateDetector()
{
    detector = new DetectAlgorithm(activeRois, this);
}

QVector<ActiveRoi> CammerWidget::ActiveStepRois(int step) const
{
    QVector<ActiveRoi> rois;
    if (!activeRois || step < 0 || step >= kDetectSteps)
        return rois;
    const int count = std::clamp(activeRois->roiCount[step], 0, kMaxRois);
    for (int r = 0; r < count; ++r) {
        const cv::Rect box = RoiImageBox(*activeRois, step, r);
        ActiveRoi roi;
        roi.algorithm = activeRois->algorithm[step][r];
        roi.shapeType = activeRois->shapeType[step][r];
        roi.x1 = box.x;
        roi.y1 = box.y;
        // The end is inclusive: a box at x = 100 with width 50 gives x2 = 149.
        roi.x2 = box.x + box.width - 1;
        roi.y2 = box.y + box.height - 1;
        roi.minWH = activeRois->minWH[step][r];
        roi.area = activeRois->area[step][r];
        rois.append(roi);
    }
    return rois;
}

// Searches by pointer, since the slot need not equal cameraIndex. It stays -1 until the main
// window has stored this view, so also during the constructor.
int CammerWidget::ViewSlot() const
{
    if (!gCameraHost)
        return -1;
    for (int slot = 0; slot < std::min(gCameraCount, kCameraSlots); ++slot)
        if (gCameraHost->cammerWidgets[slot] == this)
            return slot;
    return -1;
}

bool CammerWidget::IsShownAlone() const
{
    const int slot = ViewSlot();
    // Without the slot check, a showCamera of -1 would match a view that is not kept.
    return gMainWindowBase && slot >= 0 && gMainWindowBase->showCamera == slot;
}

QString CammerWidget::StepName(int step)
{
    return LangText(StepNameRow(gSystemParam ? gSystemParam->machineType : 0, step));
}

void CammerWidget::resizeEvent(QResizeEvent*)
{
    // A widget 960 wide with gShowW = 1920 gives 0.5 here, and with an image 640 wide viewScaleX
    // becomes 1.5.
    viewToScreenX = float(width()) / float(gShowW);
    viewToScreenY = float(height()) / float(gShowH);
    if (imageWidth > 0 && imageHeight > 0) {
        viewScaleX = float(width()) / float(imageWidth);
        viewScaleY = float(height()) / float(imageHeight);
    }
}

// While the camera is NG each tick flips the marks. The first tick after it turns OK clears them
// and stops the timer, and the update then paints the view without red.
void CammerWidget::TimerShowAlarm()
{
    if (cameraOk) {
        alarmMarkMode = 0;
        alarmBlinkTimer->stop();
    } else {
        alarmMarkMode = alarmMarkMode ? 0 : 1;
    }
    update();
}
