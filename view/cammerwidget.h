#pragma once

#include "cammerwidgetbase.h"
#include "linefit.h"
#include "roicircle.h"
#include "roirect.h"
#include "roitypes.h"

#include <QColor>
#include <QImage>
#include <QVector>
#include <QPoint>
#include <QString>

#include <opencv2/core.hpp>

#include <vector>

class CheckBox;
class ColorButton;
class ComboBox;
class DetectAlgorithm;
class QLabel;
class QMouseEvent;
class QPainter;
class QTimer;
class RoiStore;
class Slider;

// The view of one camera: its live or edited picture with the ROIs of the
// step, the OK/NG result with the alarm marks, the status line and the
// counters. It owns everything of its camera: the adapter and frame buffers
// (from CammerWidgetBase), the active and edited ROI stores with their
// masks, the detection engine, the templates and ignore masks of all eight
// steps and the per-ROI results of the last run. GUI thread only.
//
// Three coordinate spaces: image pixels (imageWidth x imageHeight), display
// coordinates (gShowW x gShowH, in which ROI geometry is held; display =
// image x roiScaleX/Y) and widget pixels (display x viewToScreenX/Y, image x
// viewScaleX/Y).
class CammerWidget : public CammerWidgetBase {
    Q_OBJECT
public:
    // Opens the camera of the entry as camera `index` (the main window's
    // entry index; template folders and the per-camera tables follow it).
    // When the camera does not open only the base members exist and the
    // main window discards the view.
    CammerWidget(QWidget* parent, int index, const CameraEntry& entry);
    ~CammerWidget() override;

    // Loads every step's ignore mask from "./cammer%1%2/ignorepoint.bmp";
    // a missing file, another size or another depth than 8 bits loads as
    // all zero.
    void LoadIgnoreMasks();
    // Writes one step's ignore mask as an 8-bit BMP; false (and logged)
    // when it could not be written.
    bool SaveIgnoreMask(int step);

    // The ROIs of one step of the active store for the thermal control;
    // the rectangle is the shape's image rectangle (x2, y2 inclusive).
    QVector<ActiveRoi> ActiveStepRois(int step) const override;

    // Whether what the view would paint now of the cycle's state, the
    // counters and the layout differs from what its last whole paint showed.
    // The frame itself is not compared: whoever puts a new one into
    // viewFrame repaints; nor is the countdown's figure, whose corner the
    // countdown repaints every 100 ms.
    bool ShownStateChanged() const;

    // Slot among the main window's kept views, -1 when it is not one.
    int ViewSlot() const;
    // This view covers the screen on its own (the main window's showCamera).
    bool IsShownAlone() const;

    // Name of detection step s on the status lines (by machine type).
    static QString StepName(int step);

    // Touch editing of the edited store in the main window's editStep.
    // Ends any drawing and clears the selection (also the drawing tool).
    void DeselectRoi();
    // Hit tests on display points: inside the selected ROI (rectangles and
    // circles grown by 20 pixels) or on one of its handles or vertices.
    bool HitTestSelectedRoi(const QPoint& p);
    // The first ROI under p, from the selected one on and wrapping, becomes
    // selectedRoi (the tap is kept in lastHitPoint).
    bool SelectRoiAt(const QPoint& p);
    bool IsOverAnyRoi(const QPoint& p);
    // selectedRoi := the first ROI whose shape carries the selected flag.
    bool FindSelectedRoi();
    // Mask banks between the stores: edit := active for every step; active
    // := edit for every step that CopyPara does not mirror.
    void CopyActiveMasksToEdit();
    void CopyEditMasksToActive();
    // Removes ROI `index` of the edited step: its ignore points are cleared
    // (and the step's ignore mask rewritten), later ROIs move down a slot.
    void DeleteROI(int index);
    // The image pixel under a widget point, into the main window's
    // cursorX/cursorY (its zoom keeps that point in place).
    void UpdateCursorPosition(int x, int y);

    // The texts over the top of the view as they are painted now: on
    // the view's own picture the status line, countdown, counters (or the
    // template line) and, with a result, the mean on the first line; the
    // result word, the template's time or the mould numbers on the second.
    // Most lie in display coordinates (painted under viewToScreenX/Y; their
    // unit is viewToScreenX); the result word and the mean lie in widget
    // pixels under the zoom. Each line keeps clear of the column at the
    // screen's right edge.
    struct HeaderText {
        LineText line;
        QColor colour;
        bool zoomed = false;
        // The running countdown's figure (empty once below 0.02 s).
        bool countdown = false;
    };
    QVector<HeaderText> HeaderTexts() const;
    // Where the running countdown stands, widget pixels; empty without one.
    // A tick of the countdown repaints this alone.
    QRect CountdownArea() const;
    // The legend of the template page at the bottom left, widget pixels:
    // caption, its box, and the square in the colour it explains.
    struct LegendEntry {
        QString text;
        QFont font;
        QRect textBox;
        QRect square;
        QColor colour;
    };
    QVector<LegendEntry> Legend() const;
    // Right end of the legend's squares.
    static int LegendRight();

    // Parameter panel: refilled from the selected ROI, hidden without one.
    void UpdateParaPanel();
    void ShowCavityChecks(bool show);
    // Box i := entry i of that step's cavity set is non-zero.
    void LoadCavityChecks(int step);

    RoiStore* activeRois = nullptr;
    RoiStore* editRois = nullptr;
    DetectAlgorithm* detector = nullptr;

    float viewToScreenX = 1.0f;
    float viewToScreenY = 1.0f;

    cv::Mat activeMasks[kDetectSteps][kMaxRois];
    cv::Mat editMasks[kDetectSteps][kMaxRois];

    // The frame painted: gray, or B, G, R, 0 per pixel with gColorCamera.
    unsigned char* viewFrame = nullptr;
    // RGB32 pixels of each paint, and the image over them.
    unsigned char* paintBuffer = nullptr;
    QImage viewImage;
    // A detection run's frames: taken by the cycle, registered, positioned.
    unsigned char* grabBuffer = nullptr;
    unsigned char* registeredBuffer = nullptr;
    unsigned char* positionedBuffer = nullptr;
    // Colour cameras only: gray or hue picture of a colour frame.
    unsigned char* grayBuffer = nullptr;

    // Blinks the alarm pixels; started with 1000 ms for an NG camera.
    QTimer* alarmBlinkTimer = nullptr;

    // Touch editing state.
    int hitHandle = -1;
    int editAction = 0;
    bool shapeDrag = false;
    RoiRect sketchRect;
    RoiCircle sketchCircle;
    QPoint dragOrigin;
    QPoint dragPoint;
    QPoint lastHitPoint;
    QPoint sketchPoints[kMaxPolygonPoints];
    int sketchPointCount = 0;
    bool polygonAction = false;
    bool pressed = false;

    bool paramSwitch = false;
    // Per step: set by the editor's skip and add-template actions, this
    // camera is left out of the editor's re-checks of the step until the
    // cycle clears it (cycle start, mould step, door, manual trigger).
    bool noCheck[kDetectSteps] = {};

    // Parameter panel, created hidden.
    Slider* minWHSlider = nullptr;
    Slider* sensitivitySlider = nullptr;
    Slider* areaSlider = nullptr;
    QLabel* funcLabel = nullptr;
    ColorButton* funcButton = nullptr;
    ColorButton* graySwitchButton = nullptr;
    ComboBox* outputCombo = nullptr;
    int moveObject = 0;
    ColorButton* changeObjectButton = nullptr;
    ColorButton* sizeButtons[4] = {};
    ColorButton* roiSwitchButton = nullptr;
    int moveTarget = 0;
    ColorButton* moveButtons[5] = {};
    CheckBox* cavityBoxes[kCavityChecks] = {};

    int selectedRoi = -1;
    int previousRoi = -1;
    int meanGray = 0;

    // Results of the last run; cameraOk (every ROI passed) is the base's.
    bool roiOk[kDetectSteps][kMaxRois] = {};
    bool stepTrain[kDetectSteps] = {};
    int roiValue[kDetectSteps][kMaxRois] = {};
    // Per ROI: entry 0 the blob count, entries 1..99 boxes x1, y1, x2, y2 in
    // image pixels (x2, y2 exclusive).
    int alarmBoxes[kDetectSteps][kMaxRois][100][4] = {};
    unsigned char* alarmPixels = nullptr;
    // 1 while the alarm pixels are shown red (toggled by the blink).
    int alarmMarkMode = 0;
    bool spotPreview = false;

    // Per step, non-zero = pixel excluded from detection.
    unsigned char* ignoreMasks[kDetectSteps] = {};
    // Per step gTemplateCount frame buffers; template 0 is the reference.
    std::vector<unsigned char*> templateImages[kDetectSteps];
    int templateCount[kDetectSteps] = {};
    int shownTemplate = 0;
    std::vector<int> templateValid[kDetectSteps];
    // Per step the three latest NG frames.
    unsigned char* recentNgImages[kDetectSteps][3] = {};
    int shownRecentNg = 0;
    int recentNgCount[kDetectSteps] = {};

public slots:
    void SaveReTrainImage(int step);
    void SaveFailImage(int step, int ok);
    void UpdateFailImage(int step, int kind);
    void SavePolygon();
    void SlotCopyArea(QPoint p);
    void CopyPara();
    void TimerShowAlarm();
    void SlotMinWH(int value);
    void SlotSensitivity(int value);
    void SlotArea(int value);
    void SlotOutN(int index);
    void SlotChangeFunc();
    void SlotChangeParaSow();
    void SlotChangeTemper();
    void SlotChangeObject();
    void SlotAdd10();
    void SlotAdd1();
    void SlotSub1();
    void SlotSub10();
    void SlotSize(int button);
    void SlotNextROI();
    void SlotMove(int dx, int dy);
    void SlotMoveT();
    void SlotMoveB();
    void SlotMoveL();
    void SlotMoveR();
    void SlotMoveAll();
    void SlotClickCheckBox0();
    void SlotClickCheckBox1();
    void SlotClickCheckBox2();
    void SlotClickCheckBox3();
    void SlotClickCheckBox4();
    void SlotClickCheckBox5();
    void SlotClickCheckBox6();
    void SlotClickCheckBox7();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What a paint shows besides the frame; see ShownStateChanged.
    struct ShownState {
        int source = 0, runState = 0, stepProgress = 0, displayState = 0, step = 0, editStep = 0;
        int showCamera = 0, machineType = 0, stepCount = 0, language = 0;
        bool countdown = false;
        int failCount = 0, totalCount = 0, fps = 0, meanGray = 0;
        bool cameraOk = true;
        int alarmMarkMode = 0;
        double zoomX = 0, zoomY = 0, zoomScale = 1;
        int showRoiLive = 0, showMoldNo = 0, showAllParams = 0;
        bool operator==(const ShownState& o) const;
    };
    ShownState CurrentShownState() const;
    // What the last paint of the whole view showed; none before it.
    ShownState painted_;
    bool paintedOnce_ = false;

    void AllocateViewBuffers();
    void CreatePanel();
    void LoadTemplates();
    // The engine of this view's active store; it trains at once.
    void CreateDetector();

    // viewFrame into paintBuffer as RGB32.
    void ConvertFrame();
    // The three pictures the editor can put on the view.
    void PaintSavedPicture(QPainter& painter);
    void PaintRecentNg(QPainter& painter);
    void PaintCameraPicture(QPainter& painter);
    // Red alarm pixels, cyan ignore and preview pixels into paintBuffer.
    void MarkPixels(const RoiStore& store, const cv::Mat (*masks)[kMaxRois], int step, int source);
    void PaintRois(QPainter& painter, const RoiStore& store, int step, int source);
    HeaderText MakeHeaderText(const QString& text, const QFont& font, int smallX, int smallY, int largeX, int largeY,
                              const QColor& colour, bool zoomed) const;
    // Label of the selected ROI of the edited step for the template line.
    QString SelectedRoiText(const RoiStore& store, int step) const;
    // The header texts painted in widget pixels under the zoom (zoomed) or
    // in display coordinates.
    static void DrawHeaderTexts(QPainter& painter, const QVector<HeaderText>& texts, bool zoomed);
    void PaintSketch(QPainter& painter);
    // The main window's zoom and pan on the painter (after a save).
    void ApplyZoom(QPainter& painter) const;
    // Scaled to the widget's size and drawn at (0, 0).
    void DrawScaled(QPainter& painter, const QImage& image);

    // Touch editing helpers on the edited store.
    int EditStep() const;
    int EditRoiCount() const;
    bool ValidRoi(int roi) const;
    // p inside the ROI (rectangles and circles grown by 20 pixels) or on a
    // handle or vertex of it.
    bool RoiUnder(int roi, const QPoint& p) const;
    // The ROI's handle (rectangle, circle) or vertex (polygon) under p, into
    // *handle when given; every hit test of the editor asks here.
    bool HandleAt(int roi, const QPoint& p, int* handle) const;
    // Shifts an edited ROI by `delta` display pixels, for a drag and for the
    // arrow buttons alike: a rectangle or circle is pushed back inside the
    // display keeping its size (a circle refitted); a polygon any vertex of
    // which would come within 3 pixels of the view's edge stays where it is
    // (false). The mask is left to the caller (RebuildEditRoi).
    bool MoveRoiBy(int roi, const QPoint& delta);
    bool RoiSelectedFlag(int roi) const;
    void SetRoiSelectedFlag(int roi, bool on);
    // Scale, image geometry and mask of an edited ROI after its display
    // geometry changed.
    void RebuildEditRoi(int roi);
    // Detection kind and parameters of a new ROI n of the step; the count
    // grows by one.
    void ApplyNewRoiDefaults(int step, int n);
    // Shows the ROI limit message when the step is full.
    bool StepIsFull(int step);
    void ClearDrawing();
    // Touch point of an event: widget pixels rounded, and the display point
    // under it through the main window's zoom.
    static QPoint TouchPoint(const QMouseEvent* event);
    QPoint DisplayPoint(const QPoint& touch) const;
    void Pan(int x, int y);
    void PressInEditor(const QPoint& p);
    void MoveWithoutShape(const QPoint& p, QMouseEvent* event);
    void MoveShape(const QPoint& p);
    void CreateSketchRoi();
    // Copies ROI `from` of a step of the store to another step's slot.
    static void CopyRoi(RoiStore& store, cv::Mat (*masks)[kMaxRois], int fromStep, int toStep, int roi);

    // Parameter panel helpers.
    void PlacePanel(int roi);
    void FillSliders(int roi);
    void PreviewSelected();
    // A slider moved: the main window's parameter hint runs 3 s again.
    static void RestartDrawHint();
};
