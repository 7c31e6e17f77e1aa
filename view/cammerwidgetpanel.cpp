// The parameter panel of the view shown alone in the ROI editor: sliders,
// kind cycle, nudge and resize buttons, NG output, arrows and cavity boxes.
// Everything edits the selected ROI of the edited step in editRois.

#include "cammerwidget.h"

#include "cameraglobals.h"
#include "checkbox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "detectalgorithm.h"
#include "globals.h"
#include "imageutils.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "mindvisionsdk.h"
#include "roistore.h"
#include "slider.h"
#include "systemparam.h"
#include "uilayout.h"
#include "visionlib.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace {

// The kinds offered by the kind cycle, in order; 8 (blob only) never is.
constexpr int kKindCycle[] = {AlgoDefect,     AlgoSpot,       AlgoIgnoreArea, AlgoPosition,    AlgoBlackArea,
                              AlgoWhiteArea,  AlgoSimilarity, AlgoWhiteCount, AlgoTemperature, AlgoAngleCorrection};
// Taken from the table, so a kind added there joins the cycle without another change here.
constexpr int kKindCount = int(sizeof(kKindCycle) / sizeof(kKindCycle[0]));
constexpr int kDrawHintMs = 3000;

// Some parameters hold two values in one int. The spot default 12800 is 0x3200: its low byte is 0
// and its high byte 50.
int LowByte(int v)
{
    return v & 0xFF;
}

int HighByte(int v)
{
    return (v >> 8) & 0xFF;
}

// Replaces bits 0 to 7 and keeps everything above them, so 12800 with a byte of 7 becomes 12807
// and the upper value survives.
int WithLowByte(int v, int byte)
{
    return (v & ~0xFF) | (byte & 0xFF);
}

// Replaces bits 8 to 15 and keeps the rest. 12800 with a byte of 60 becomes 15360, and the low
// byte stays 0.
int WithHighByte(int v, int byte)
{
    return (v & ~0xFF00) | ((byte & 0xFF) << 8);
}

// Range and caption of one slider for one kind; captionRow is the row handed to LangText.
struct SliderSetting {
    bool set;  // false: the slider keeps its previous setting
    int minimum, maximum;
    int captionRow;
};

// The settings that FillSliders applies for a kind. funcRow is the text row shown on the kind
// button.
struct KindPanel {
    SliderSetting minWH, sensitivity, area;
    int funcRow;
};

// Ranges and captions by kind. The high temperature alarm is one byte of
// the third parameter, so its slider spans what that byte holds.
KindPanel PanelOf(int code)
{
    switch (code) {
    case AlgoSpot:
        return {{true, 0, 255, 10}, {true, 0, 99999, 13}, {true, 0, 99999, 14}, 15};
    case AlgoIgnoreArea:
        return {{true, 0, 255, 16}, {true, 0, 255, 16}, {true, 0, 255, 16}, 17};
    case AlgoPosition:
        return {{true, 1, 100, 20}, {true, 1, 32, 16}, {true, 1, 100, 16}, 21};
    case AlgoBlackArea:
        // The zeros after a false are placeholders that FillSliders does not read. UpdateParaPanel
        // hides the sliders marked this way, so the two lists of kinds have to be kept in step.
        return {{false, 0, 0, 0}, {true, 0, 255, 11}, {true, 0, 50000, 24}, 392};
    case AlgoWhiteArea:
        return {{false, 0, 0, 0}, {true, 0, 255, 10}, {true, 0, 50000, 24}, 393};
    case AlgoSimilarity:
        return {{false, 0, 0, 0}, {true, 0, 100, 362}, {false, 0, 0, 0}, 398};
    case AlgoWhiteCount:
        return {{true, 1, 100, 22}, {true, 0, 255, 10}, {true, 0, 100, 522}, 521};
    case AlgoTemperature:
        return {{true, 0, 100, 571}, {true, -40, 600, 569}, {true, 0, 255, 568}, 570};
    case AlgoAngleCorrection:
        return {{true, 1, 2, 20}, {true, 1, 2, 16}, {true, 1, 2, 16}, 583};
    default:  // defect, blob only and unknown codes
        return {{true, 1, 10, 22}, {true, 0, 255, 23}, {true, 0, 1000, 24}, 25};
    }
}

// Tells whether the system parameters allow a kind. Blob only and unknown codes fall to the
// default and are refused, so the cycle cannot land on them.
bool KindEnabled(int code, bool thermal)
{
    const SystemParam& sp = *gSystemParam;
    switch (code) {
    case AlgoDefect:
        return sp.defectEnabled;
    case AlgoSpot:
        return sp.spotEnabled;
    case AlgoIgnoreArea:
        return sp.ignoreAreaEnabled;
    case AlgoPosition:
        return sp.manualLocateEnabled;
    case AlgoBlackArea:
        return sp.blackAreaEnabled;
    case AlgoWhiteArea:
        return sp.whiteAreaEnabled;
    case AlgoSimilarity:
        return sp.similarityEnabled;
    case AlgoWhiteCount:
        return sp.whiteNumberEnabled;
    case AlgoTemperature:
        // The temperature alarm needs a thermal camera besides its setting.
        return sp.temperatureAlarm && thermal;
    case AlgoAngleCorrection:
        return sp.angleCorrection;
    default:
        return false;
    }
}

// UpdateParaPanel uses this to hide the kind button and its caption when pressing the button could
// not select anything.
bool AnyKindEnabled(bool thermal)
{
    for (int code : kKindCycle)
        if (KindEnabled(code, thermal))
            return true;
    return false;
}

// Widths of the button row, left to right, for one screen layout; the four
// size buttons share what is left, so the row ends where the sliders end.
struct ButtonRow {
    int label, func, gray, combo, roiSwitch, changeObject, size, gap;
};

// The large panel is as wide as on a 1920-pixel screen while it fits
// between the zoom column and the editor's column; the large row is drawn
// for that width and narrows with the panel. The "Func" caption keeps the
// room it needs.
constexpr int kLargePanelWidth = 985;

ButtonRow ButtonWidths(bool small, int panelWidth, int labelNeeds)
{
    // Scales a length drawn for a panel of 985 pixels down to the real one: at 788 pixels, 150
    // becomes 120. The min keeps buttons from growing past their drawn width on wider panels.
    // Multiplying before dividing keeps the integer result from collapsing to 0.
    auto px = [panelWidth](int length) { return length * std::min(panelWidth, kLargePanelWidth) / kLargePanelWidth; };
    ButtonRow row = small ? ButtonRow{44, 90, 80, 56, 80, 80, 0, 2}
                          : ButtonRow{px(70),  px(150), px(gLanguage == 3 ? 180 : 140), px(80), px(130), px(130),
                                      0,       std::max(2, px(4))};
    // A longer translated caption widens the label, and the size buttons give up the space.
    row.label = std::max(row.label, labelNeeds);
    // Six widgets and four size buttons make ten in the row, hence nine gaps.
    const int fixed = row.label + row.func + row.gray + row.combo + row.roiSwitch + row.changeObject + 9 * row.gap;
    // In the small layout the fixed part is 430 + 18 = 448 when the label keeps its 44 pixels, so
    // a 600 pixel panel leaves 152, or 38 for each size button. Integer division can leave up to
    // three pixels over.
    row.size = std::max(small ? 34 : px(52), (panelWidth - fixed) / 4);
    return row;
}

// Right of the zoom column, and left of the editor's column with a margin.
constexpr int kPanelLeft = 80;

// The left edge that the panel must stay clear of: 894 on a 1024 pixel wide screen, 1680 on a 1920
// one.
int EditorColumnLeft()
{
    return gShowW - (gShowW <= 1024 ? 130 : 240);
}

}  // namespace

// Called at the end of the three slider slots, after the new value is in editRois. Without a
// detector or a valid selection it does nothing.
void CammerWidget::PreviewSelected()
{
    if (detector && ValidRoi(selectedRoi))
        detector->PreviewSpots(EditStep(), selectedRoi);
}

// Brings the whole panel in line with the selected ROI: position, slider ranges and values,
// captions, and which controls are visible. It is run after changes of kind, part, position and
// move mode, so those slots need not touch the widgets themselves. Any spot preview ends here.
void CammerWidget::UpdateParaPanel()
{
    spotPreview = false;
    if (!editRois || !ValidRoi(selectedRoi)) {
        for (QWidget* w : std::initializer_list<QWidget*>{minWHSlider, sensitivitySlider, areaSlider, funcLabel,
                                                     funcButton, graySwitchButton, changeObjectButton,
                                                     roiSwitchButton, outputCombo})
            w->hide();
        for (ColorButton* b : sizeButtons)
            b->hide();
        for (ColorButton* b : moveButtons)
            b->hide();
        // Losing the selection also resets the move mode and the chosen part, so the next selected
        // ROI starts in mode 0 on its first part.
        moveTarget = 0;
        moveObject = 0;
        moveButtons[4]->setText(LangText(12));
        update();
        return;
    }

    const int s = EditStep();
    const int r = selectedRoi;
    const SystemParam& sp = *gSystemParam;
    PlacePanel(r);
    // Must be cleared before FillSliders. That call loads the low gray byte and may write it back
    // through SlotMinWH, which would put it into the high byte while the switch is still on.
    paramSwitch = false;
    FillSliders(r);

    const int code = editRois->algorithm[s][r];
    const int type = editRois->shapeType[s][r];
    for (ColorButton* b : moveButtons)
        b->show();
    static const int moveModeRow[3] = {12, 32, 34};
    moveButtons[4]->setText(LangText(moveModeRow[std::clamp(moveTarget, 0, 2)]));
    // The switch chooses which gray limit the first slider edits, and spot is the one kind that
    // SlotMinWH treats this way.
    graySwitchButton->setVisible(code == AlgoSpot && moveTarget == 0);
    // In the two move modes the arrows and the mode button stay, and everything that edits
    // parameters or size is put away.
    if (moveTarget != 0) {
        for (QWidget* w : std::initializer_list<QWidget*>{minWHSlider, sensitivitySlider, areaSlider, funcLabel,
                                                     funcButton, changeObjectButton, roiSwitchButton, outputCombo})
            w->hide();
        for (ColorButton* b : sizeButtons)
            b->hide();
    } else {
        // The kinds left out here and for the area slider are those whose setting in PanelOf is
        // not set, so a slider with another kind's range is not shown.
        minWHSlider->setVisible(sp.showAllParams && code != AlgoBlackArea && code != AlgoWhiteArea &&
                                code != AlgoSimilarity);
        areaSlider->setVisible(sp.showAllParams && code != AlgoSimilarity);
        const bool kinds = AnyKindEnabled(isThermal);
        funcLabel->setVisible(kinds);
        funcButton->setVisible(kinds);
        sensitivitySlider->show();
        changeObjectButton->show();
        for (ColorButton* b : sizeButtons)
            b->show();
        roiSwitchButton->show();
        // Outputs belong to step 0, and SlotOutN refuses to store them for another step, so the
        // box is hidden elsewhere.
        if (s == 0 && sp.ejectorPulseOnNg) {
            outputCombo->setCurrentIndex(std::clamp(editRois->ngOutput[r], 0, kNgOutputs - 1));
            outputCombo->show();
        } else {
            outputCombo->hide();
        }
    }

    static const char* const radiusCaptions[4] = {"+10", "+1", "-1", "-10"};
    static const char* const pointCaptions[4] = {"Y -1", "X -1", "Y +1", "X +1"};
    // For a circle, parts 0 and 1 are the inner and outer radius, part 2 the centre. Radii change
    // by amounts and points by direction, and the order of both caption lists must match the step
    // tables in SlotSize.
    const bool radius = type == RoiShapeCircle && (moveObject == 0 || moveObject == 1);
    for (int i = 0; i < 4; ++i)
        sizeButtons[i]->setText(QString::fromLatin1(radius ? radiusCaptions[i] : pointCaptions[i]));

    if (type == RoiShapeRect)
        changeObjectButton->setText(LangText(moveObject == 1 ? 29 : 30));
    else if (type == RoiShapeCircle)
        changeObjectButton->setText(LangText(moveObject == 1 ? 26 : moveObject == 2 ? 27 : 28));
    else if (type == RoiShapePolygon)
        changeObjectButton->setText(LangText(31).arg(moveObject + 1));
    update();
}

// Places the panel below the ROI if there is room, else above it, else at the bottom of the
// screen, and then lays out the sliders and the button row. It needs a valid ROI index and the
// arrow buttons already in position.
void CammerWidget::PlacePanel(int r)
{
    const int s = EditStep();
    const bool small = gShowW <= 1024;
    const int rowH = small ? 40 : 45;
    const int room = EditorColumnLeft() - 10 - kPanelLeft;
    // On a 1920 pixel wide screen the room is 1590 and the panel 985. At 1280 the room is 950,
    // less than 985, so the panel shrinks to 950.
    const int panelW = small ? 600 : std::min(room, std::max(gShowW / 2 + 25, kLargePanelWidth));
    QRect image;
    switch (editRois->shapeType[s][r]) {
    case RoiShapeCircle:
        image = editRois->circles[s][r].imageRect;
        break;
    case RoiShapePolygon:
        image = editRois->polygons[s][r].imageRect;
        break;
    default:
        image = editRois->rects[s][r].imageRect;
        break;
    }
    const int top = int(image.top() * roiScaleY);
    // QRect's bottom() is the last row inside the rectangle, so one is added to get the edge below
    // it before scaling.
    const int bottom = int((image.bottom() + 1) * roiScaleY);
    const int left = int(image.left() * roiScaleX);
    const int block = (rowH + 6) * (gSystemParam->showAllParams ? 4 : 2);
    const int limit = gShowH - (small ? 50 : 70);
    int y;
    // With a screen height of 1080 and four large rows, the block is 204 and the limit 1010. A ROI
    // from 700 to 900 does not fit below (1104), so the panel starts at 700 - 204 = 496.
    if (block + bottom < limit)
        y = bottom + 5;
    else if (block < top)
        y = top - block;
    else
        y = limit - block;
    // The rows end above the arrow row.
    const int rows = gSystemParam->showAllParams ? 4 : 2;
    // Four rows of 45 with gaps of 5 are 195 high; this caps y so that the last row ends 3 pixels
    // above the arrows, whichever case was chosen above.
    y = std::min(y, moveButtons[0]->y() - 3 - (rows * (rowH + 5) - 5));
    // The small layout follows the ROI's left edge within limits. The large one starts at 400 and
    // moves left when the panel would reach the editor's column, but not past kPanelLeft.
    const int x = small ? std::max(kPanelLeft, std::min(left, gShowW - 160 - panelW))
                        : std::max(kPanelLeft, std::min(400, EditorColumnLeft() - 10 - panelW));

    // Hands out the current row and steps y to the next, so the order of the calls below is the
    // order on screen.
    auto nextRow = [&]() {
        const int rowY = y;
        y += rowH + 5;
        return rowY;
    };
    sensitivitySlider->setGeometry(x, nextRow(), panelW, rowH);
    if (gSystemParam->showAllParams) {
        areaSlider->setGeometry(x, nextRow(), panelW, rowH);
        minWHSlider->setGeometry(x, nextRow(), panelW, rowH);
    }
    const int rowY = nextRow();
    const ButtonRow w =
        ButtonWidths(small, panelW, QFontMetrics(funcLabel->font()).horizontalAdvance(funcLabel->text()) + 6);
    int bx = x;
    // Hidden widgets are placed too and keep their space, so the row does not shift when the gray
    // switch or the output box comes and goes.
    auto place = [&](QWidget* widget, int width) {
        widget->setGeometry(bx, rowY, width, rowH);
        bx += width + w.gap;
    };
    place(funcLabel, w.label);
    place(funcButton, w.func);
    place(graySwitchButton, w.gray);
    place(outputCombo, w.combo);
    place(roiSwitchButton, w.roiSwitch);
    place(changeObjectButton, w.changeObject);
    for (ColorButton* b : sizeButtons)
        place(b, w.size);
}

// Loads the three sliders with the selected kind's ranges and the stored values. Packed parameters
// are unpacked first, because the slots pack the value again when they store it.
void CammerWidget::FillSliders(int r)
{
    const int s = EditStep();
    RoiStore& st = *editRois;
    const int code = st.algorithm[s][r];
    const KindPanel panel = PanelOf(code);
    const bool lowByteFirst = code == AlgoSpot || code == AlgoTemperature;
    const bool lowByteThird = code == AlgoTemperature;
    funcButton->setText(LangText(panel.funcRow));

    // Setting the range before the value clamps a stored parameter into
    // it, and the clamped value flows back through the slot. When the
    // slider already showed the clamped value no signal comes, so the
    // store is brought in line here as well.
    auto fill = [](Slider* slider, const SliderSetting& setting, int stored, void (CammerWidget::*slot)(int),
                   CammerWidget* view) {
        if (!setting.set)
            return;
        slider->SetParam(setting.minimum, setting.maximum, 1, stored, LangText(setting.captionRow));
        // A defect ROI with a stored minWH of 0, for example, shows 1 on its slider of 1 to 10,
        // and the slot then stores that 1. Calling the slot a second time with the same value does
        // no harm to the store.
        if (slider->value() != stored)
            (view->*slot)(slider->value());
    };
    fill(minWHSlider, panel.minWH, lowByteFirst ? LowByte(st.minWH[s][r]) : st.minWH[s][r], &CammerWidget::SlotMinWH,
         this);
    fill(sensitivitySlider, panel.sensitivity, st.sensitivity[s][r], &CammerWidget::SlotSensitivity, this);
    fill(areaSlider, panel.area, lowByteThird ? LowByte(st.area[s][r]) : st.area[s][r], &CammerWidget::SlotArea,
         this);
}

void CammerWidget::SlotMinWH(int value)
{
    RestartDrawHint();
    if (!editRois || !ValidRoi(selectedRoi))
        return;
    const int s = EditStep();
    int& minWH = editRois->minWH[s][selectedRoi];
    const int code = editRois->algorithm[s][selectedRoi];
    if (code == AlgoSpot) {
        // One slider serves both gray limits; paramSwitch tells which byte is meant, and the other
        // one is preserved.
        minWH = paramSwitch ? WithHighByte(minWH, value) : WithLowByte(minWH, value);
    } else if (code == AlgoTemperature) {
        // The first parameter of a temperature ROI is also sent to a MindVision camera as its
        // emissivity. This includes the call FillSliders makes when it corrects a value out of
        // range.
        if (cameraType == CamMindVision)
            CameraSpecialControl(mvHandle, kMindControlEmissivity, value, 0);
        minWH = WithLowByte(minWH, value);
    } else {
        minWH = value;
    }
    PreviewSelected();
}

void CammerWidget::SlotSensitivity(int value)
{
    RestartDrawHint();
    if (!editRois || !ValidRoi(selectedRoi))
        return;
    // Stored whole for every kind. The temperature range goes down to -40, which a masked byte
    // would not keep.
    editRois->sensitivity[EditStep()][selectedRoi] = value;
    PreviewSelected();
}

void CammerWidget::RestartDrawHint()
{
    // Starting a running QTimer begins its interval again, so the hint time counts from the last
    // slider change.
    if (gMainWindowBase && gMainWindowBase->drawHintTimer)
        gMainWindowBase->drawHintTimer->start(kDrawHintMs);
}

void CammerWidget::SlotArea(int value)
{
    RestartDrawHint();
    if (!editRois || !ValidRoi(selectedRoi))
        return;
    const int s = EditStep();
    int& area = editRois->area[s][selectedRoi];
    // A temperature ROI keeps what is stored above the low byte; the other kinds use the whole
    // number.
    area = editRois->algorithm[s][selectedRoi] == AlgoTemperature ? WithLowByte(area, value) : value;
    PreviewSelected();
}

void CammerWidget::SlotOutN(int index)
{
    // The NG outputs belong to the product step.
    if (!editRois || !ValidRoi(selectedRoi) || EditStep() != 0 || index < 0 || index >= kNgOutputs)
        return;
    editRois->ngOutput[selectedRoi] = index;
}

// Moves the selected ROI on to the next enabled kind and gives it that kind's starting parameters,
// since the same three numbers mean different things from kind to kind.
void CammerWidget::SlotChangeFunc()
{
    if (!editRois || !ValidRoi(selectedRoi))
        return;
    const int s = EditStep();
    const int r = selectedRoi;
    const int current = editRois->algorithm[s][r];
    // Position in the cycle to start from: after the current code; a blob
    // only ROI (not in the cycle) goes on with the temperature alarm.
    int start = 0;
    for (int i = 0; i < kKindCount; ++i)
        if (kKindCycle[i] == current)
            start = i + 1;
    if (current == AlgoBlobOnly)
        start = 8;
    int code = -1;
    // Tries each kind once and comes to the current one last. If that is the one kind enabled, it
    // is chosen again and its parameters return to the defaults.
    for (int k = 0; k < kKindCount && code < 0; ++k) {
        const int candidate = kKindCycle[(start + k) % kKindCount];
        if (KindEnabled(candidate, isThermal))
            code = candidate;
    }
    if (code < 0)
        return;

    const SystemParam& sp = *gSystemParam;
    int& minWH = editRois->minWH[s][r];
    int& sensitivity = editRois->sensitivity[s][r];
    int& area = editRois->area[s][r];
    editRois->algorithm[s][r] = code;
    switch (code) {
    case AlgoDefect:
    case AlgoIgnoreArea:
        minWH = sp.filterSize;
        sensitivity = 25;
        area = sp.alarmArea;
        break;
    case AlgoSpot:
        minWH = 12800;  // minimum gray 0, maximum gray 50
        sensitivity = 80;
        area = 500;
        break;
    case AlgoPosition:
        minWH = sensitivity = area = 10;
        break;
    case AlgoBlackArea:
        // Kinds without a slider for a parameter leave it as it was: minWH here and for the white
        // area, minWH and area for similarity.
        sensitivity = 50;
        area = 100;
        break;
    case AlgoWhiteArea:
        sensitivity = 200;
        area = 100;
        break;
    case AlgoSimilarity:
        sensitivity = 80;
        break;
    case AlgoWhiteCount:
        minWH = 1;
        sensitivity = 128;
        area = 100;
        break;
    case AlgoTemperature:
        minWH = 20;
        sensitivity = 20;
        area = 65;
        break;
    case AlgoAngleCorrection:
        minWH = sensitivity = area = 1;
        break;
    default:
        break;
    }
    // The refresh also brings the defaults into the slider ranges: a filterSize of 12 given to a
    // defect ROI is stored back as 10.
    UpdateParaPanel();
    paramSwitch = false;
}

// Switches the first slider of a spot ROI between its minimum and maximum gray.
void CammerWidget::SlotChangeParaSow()
{
    // Flipped before the slider is loaded, because a value change may reach SlotMinWH at once.
    // With 12800 stored the slider goes from 0 to 50, and under the old flag that 50 would be
    // written over the minimum.
    paramSwitch = !paramSwitch;
    if (editRois && ValidRoi(selectedRoi)) {
        const int s = EditStep();
        if (editRois->algorithm[s][selectedRoi] == AlgoSpot) {
            const int minWH = editRois->minWH[s][selectedRoi];
            minWHSlider->SetParam(0, 255, 1, paramSwitch ? HighByte(minWH) : LowByte(minWH),
                                  LangText(paramSwitch ? 11 : 10));
        }
    }
    update();
}

void CammerWidget::SlotChangeTemper() {}

// Steps to the next part that the size buttons act on: two corners for a rectangle, two radii and
// the centre for a circle, each vertex for a polygon.
void CammerWidget::SlotChangeObject()
{
    if (!editRois || !ValidRoi(selectedRoi))
        return;
    const int s = EditStep();
    const int type = editRois->shapeType[s][selectedRoi];
    int n = 2;
    if (type == RoiShapeCircle)
        n = 3;
    else if (type == RoiShapePolygon)
        n = std::max(1, editRois->polygons[s][selectedRoi].count);
    // An index beyond the shape's parts, left from one with more of them, also goes back to 0.
    moveObject = moveObject + 1 >= n ? 0 : moveObject + 1;
    UpdateParaPanel();
    update();
}

// The four size buttons differ just in the index they pass. The names fit a circle's radius; for a
// point the same buttons mean up, left, down and right.
void CammerWidget::SlotAdd10()
{
    SlotSize(0);
}

void CammerWidget::SlotAdd1()
{
    SlotSize(1);
}

void CammerWidget::SlotSub1()
{
    SlotSize(2);
}

void CammerWidget::SlotSub10()
{
    SlotSize(3);
}

// Changes the part chosen in moveObject by one button step, passes the result through CheckInRange
// and has the ROI rebuilt.
void CammerWidget::SlotSize(int button)
{
    if (!editRois || !ValidRoi(selectedRoi) || button < 0 || button > 3)
        return;
    const int s = EditStep();
    const int r = selectedRoi;
    // Buttons left to right: up, left, down, right for a point.
    static const QPoint nudge[4] = {QPoint(0, -1), QPoint(-1, 0), QPoint(0, 1), QPoint(1, 0)};
    static const int radiusStep[4] = {10, 1, -1, -10};
    switch (editRois->shapeType[s][r]) {
    case RoiShapeRect: {
        QRect& rect = editRois->rects[s][r].rect;
        if (moveObject == 1)
            rect.setBottomRight(rect.bottomRight() + nudge[button]);
        else
            rect.setTopLeft(rect.topLeft() + nudge[button]);
        CheckInRange(rect, false);
        break;
    }
    case RoiShapeCircle: {
        RoiCircle& circle = editRois->circles[s][r];
        if (moveObject == 1) {
            circle.radius += radiusStep[button];
            // The bounding rect follows the outer radius and the centre, so it is renewed for
            // those two parts before the range check; the inner radius does not need it.
            circle.UpdateRect();
        } else if (moveObject == 2) {
            circle.centerX += nudge[button].x();
            circle.centerY += nudge[button].y();
            circle.UpdateRect();
        } else {
            circle.innerRadius += radiusStep[button];
        }
        CheckInRange(circle.rect, false);
        // Comes after the range check so that the circle follows the checked rect.
        circle.FitToRect();
        break;
    }
    case RoiShapePolygon: {
        RoiPolygon& polygon = editRois->polygons[s][r];
        // The vertex must exist by both the count and the stored points, or the list would be read
        // past its end.
        if (moveObject < 0 || moveObject >= std::min(polygon.count, int(polygon.points.size())))
            return;
        QPoint& v = polygon.points[moveObject];
        // Each axis is checked on its own, with true for x and false for y.
        v = QPoint(CheckInRange(v.x() + nudge[button].x(), true), CheckInRange(v.y() + nudge[button].y(), false));
        break;
    }
    default:
        return;
    }
    RebuildEditRoi(r);
    update();
}

void CammerWidget::SlotMoveT()
{
    SlotMove(0, -1);
}

void CammerWidget::SlotMoveB()
{
    SlotMove(0, 1);
}

void CammerWidget::SlotMoveL()
{
    SlotMove(-1, 0);
}

void CammerWidget::SlotMoveR()
{
    SlotMove(1, 0);
}

// Shifts the selected ROI, or in move mode 2 every ROI of the edited step, by one pixel per arrow
// press. Y grows downwards, so up is -1.
void CammerWidget::SlotMove(int dx, int dy)
{
    if (!editRois)
        return;
    const bool all = moveTarget == 2;
    if (!all && !ValidRoi(selectedRoi))
        return;
    const int first = all ? 0 : selectedRoi;
    // With no ROIs in the step last is -1 and the loop does not run.
    const int last = all ? EditRoiCount() - 1 : selectedRoi;
    for (int r = first; r <= last; ++r) {
        // A polygon at the border stops the whole move here.
        if (!MoveRoiBy(r, QPoint(dx, dy)))
            return;
        RebuildEditRoi(r);
    }
    // The panel is placed relative to the ROI, so it has to be laid out again after a move.
    UpdateParaPanel();
    update();
}

// Cycles from parameters (0) to moving the selected ROI (1) to moving all of them (2) and back.
// Without a valid selection the mode does not advance, and the refresh sets it to 0.
void CammerWidget::SlotMoveAll()
{
    if (editRois && ValidRoi(selectedRoi)) {
        // The refresh below captions the button by the new mode.
        moveTarget = (moveTarget + 1) % 3;
    }
    UpdateParaPanel();
}

void CammerWidget::ShowCavityChecks(bool show)
{
    for (CheckBox* box : cavityBoxes)
        box->setVisible(show);
}

// Shows the stored cavity set of a step; a step outside the array is ignored. Any value other than
// 0 counts as ticked.
void CammerWidget::LoadCavityChecks(int step)
{
    if (!editRois || step < 0 || step >= kDetectSteps)
        return;
    for (int i = 0; i < kCavityChecks; ++i)
        cavityBoxes[i]->SetChecked(editRois->cavityChecks[step][i] != 0);
}

// The boxes edit the cavity set of detection step 1.
#define CAVITY_SLOT(i)                                                        \
    void CammerWidget::SlotClickCheckBox##i()                                 \
    {                                                                         \
        if (editRois)                                                         \
            editRois->cavityChecks[1][i] = int(cavityBoxes[i]->checkState()); \
    }
// One slot per box, each with its own index built in. Qt's checkState() is 2 for a ticked box and
// 0 for a clear one, so a ticked box is stored as 2, which is why LoadCavityChecks compares with 0
// and not with 1.
CAVITY_SLOT(0)
CAVITY_SLOT(1)
CAVITY_SLOT(2)
CAVITY_SLOT(3)
CAVITY_SLOT(4)
CAVITY_SLOT(5)
CAVITY_SLOT(6)
CAVITY_SLOT(7)
#undef CAVITY_SLOT
