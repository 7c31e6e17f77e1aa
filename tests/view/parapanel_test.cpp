/*
 * Drives the ROI parameter panel of one camera view with synthesised mouse events and checks its
 * widgets against the edited ROI store. The usual path is: put a ROI with its values into
 * `view->editRois`, tap it so that selection fills the sliders, captions and visible controls,
 * then click a control and read the store back. Switches in `param` and `host.editStep` decide
 * which controls appear and which step is edited, so they are set before the selection. With the
 * fixture's own camera a display coordinate is twice the image coordinate; the rendering test adds
 * cameras for other screen sizes.
 */
#include "editfixture.h"

#include "checkbox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "detectalgorithm.h"
#include "globals.h"
#include "slider.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstring>

namespace {

// Supplies the state many of these tests start from: a rectangle of a chosen kind, already
// selected, with the panel showing its values. The tests read results at step 0 of the store
// unless they change `host.editStep` themselves.
class ParaPanel : public EditTest {
protected:
    // One rectangle of the kind in the edited step, selected by a tap.
    int SelectNewRect(int code, int minWH, int sensitivity, int area, QRect display = QRect(200, 200, 200, 100))
    {
        // Selection loads the panel from the store, so the kind and the three values have to be
        // stored before the tap.
        const int r = AddEditRect(display, host.editStep);
        RoiStore& st = *view->editRois;
        st.algorithm[host.editStep][r] = code;
        st.minWH[host.editStep][r] = minWH;
        st.sensitivity[host.editStep][r] = sensitivity;
        st.area[host.editStep][r] = area;
        // Dropping any earlier selection first makes the tap select the new ROI afresh, so the
        // sliders cannot merely be left over from the ROI before.
        view->DeselectRoi();
        view->UpdateParaPanel();
        Tap(display.center());
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void
        // and this one returns the index.
        EXPECT_EQ(view->selectedRoi, r);
        return r;
    }
    // With no position given, QTest clicks the centre of the widget.
    static void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

// What one slider must show after a selection. `captionRow` is a row of the language table, and
// the slider's object name is compared with that text. With `set` false the other fields are not
// read.
struct Range {
    bool set;
    int minimum, maximum, value, captionRow;
};

// One ROI kind with the values put into the store and the panel expected for them. A slider's
// expected value can differ from the stored number, because some fields pack two bytes and the
// slider shows one of them.
struct KindCase {
    int code;
    int minWH, sensitivity, area;  // stored, all inside the ranges
    Range minSlider, sensSlider, areaSlider;
    int funcRow;
    bool minShown, areaShown, grayShown;
};

// Compares nothing when the range is not set, which is how a kind leaves out a slider it has no
// use for, such as the first slider of a black area.
void ExpectSlider(const Slider* slider, const Range& range, const char* which)
{
    SCOPED_TRACE(which);
    if (!range.set)
        return;
    EXPECT_EQ(slider->minimum(), range.minimum);
    EXPECT_EQ(slider->maximum(), range.maximum);
    EXPECT_EQ(slider->value(), range.value);
    EXPECT_EQ(slider->objectName(), LangText(range.captionRow));
}

// Selects one ROI of each listed kind. For packed fields the slider shows the low byte: the spot's
// 0x3214 gives 0x14 = 20, and the temperature's area 0x1E41 gives 0x41 = 65. The negative
// sensitivity -30 shows that this slider's range can go below zero.
TEST_F(ParaPanel, SelectingRoiFillsSlidersCaptionsAndControlsByKind)
{
    param.showAllParams = 1;
    const KindCase cases[] = {
        {AlgoDefect, 4, 30, 700, {true, 1, 10, 4, 22}, {true, 0, 255, 30, 23}, {true, 0, 1000, 700, 24}, 25, true,
         true, false},
        {AlgoSpot, 0x3214, 900, 5000, {true, 0, 255, 0x14, 10}, {true, 0, 99999, 900, 13},
         {true, 0, 99999, 5000, 14}, 15, true, true, true},
        {AlgoIgnoreArea, 9, 8, 7, {true, 0, 255, 9, 16}, {true, 0, 255, 8, 16}, {true, 0, 255, 7, 16}, 17, true, true,
         false},
        {AlgoPosition, 60, 20, 40, {true, 1, 100, 60, 20}, {true, 1, 32, 20, 16}, {true, 1, 100, 40, 16}, 21, true,
         true, false},
        {AlgoBlackArea, 77, 50, 30000, {false}, {true, 0, 255, 50, 11}, {true, 0, 50000, 30000, 24}, 392, false, true,
         false},
        {AlgoWhiteArea, 77, 200, 100, {false}, {true, 0, 255, 200, 10}, {true, 0, 50000, 100, 24}, 393, false, true,
         false},
        {AlgoSimilarity, 77, 80, 77, {false}, {true, 0, 100, 80, 362}, {false}, 398, false, false, false},
        {AlgoWhiteCount, 5, 128, 3, {true, 1, 100, 5, 22}, {true, 0, 255, 128, 10}, {true, 0, 100, 3, 522}, 521, true,
         true, false},
        {AlgoBlobOnly, 2, 3, 4, {true, 1, 10, 2, 22}, {true, 0, 255, 3, 23}, {true, 0, 1000, 4, 24}, 25, true, true,
         false},
        {AlgoTemperature, 0x1E5F, -30, 0x1E41, {true, 0, 100, 0x5F, 571}, {true, -40, 600, -30, 569},
         {true, 0, 255, 0x41, 568}, 570, true, true, false},
        {AlgoAngleCorrection, 1, 2, 1, {true, 1, 2, 1, 20}, {true, 1, 2, 2, 16}, {true, 1, 2, 1, 16}, 583, true, true,
         false},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.code);
        // Deselecting comes before the store is replaced, so no selection points at a ROI that is
        // gone; the next rectangle then starts in an empty store.
        view->DeselectRoi();
        *view->editRois = RoiStore(0);
        const int r = SelectNewRect(c.code, c.minWH, c.sensitivity, c.area);
        ExpectSlider(view->minWHSlider, c.minSlider, "minWH");
        ExpectSlider(view->sensitivitySlider, c.sensSlider, "sensitivity");
        ExpectSlider(view->areaSlider, c.areaSlider, "area");
        EXPECT_EQ(view->funcButton->text(), LangText(c.funcRow));
        EXPECT_EQ(!view->minWHSlider->isHidden(), c.minShown);
        EXPECT_EQ(!view->areaSlider->isHidden(), c.areaShown);
        EXPECT_EQ(!view->graySwitchButton->isHidden(), c.grayShown);
        // These controls do not depend on the kind, so they must be visible in every case of the
        // table.
        for (QWidget* w : std::initializer_list<QWidget*>{view->sensitivitySlider, view->funcButton, view->funcLabel,
                                                     view->roiSwitchButton, view->changeObjectButton,
                                                     view->sizeButtons[0], view->moveButtons[4]})
            EXPECT_FALSE(w->isHidden());
        // The output choice needs `ejectorPulseOnNg`, which this test does not switch on.
        EXPECT_TRUE(view->outputCombo->isHidden());
        // Values inside their ranges come back unchanged, other bytes too.
        EXPECT_EQ(view->editRois->minWH[0][r], c.minWH);
        // Filling a slider must not write a changed value back. For 0x3214 a write of the shown
        // byte alone would leave 0x14 and lose the upper 0x32.
        EXPECT_EQ(view->editRois->sensitivity[0][r], c.sensitivity);
        EXPECT_EQ(view->editRois->area[0][r], c.area);
    }
}

// Here `showAllParams` is not switched on, so the first and the area slider stay hidden although
// the defect kind uses both.
TEST_F(ParaPanel, WithoutAllParametersOnlyTheSensitivitySliderShows)
{
    SelectNewRect(AlgoDefect, 3, 25, 50);
    EXPECT_TRUE(view->minWHSlider->isHidden());
    EXPECT_TRUE(view->areaSlider->isHidden());
    EXPECT_FALSE(view->sensitivitySlider->isHidden());

    // With nothing selected the panel and the arrow buttons disappear, and the mode button, though
    // hidden, carries its first caption again.
    view->DeselectRoi();
    view->UpdateParaPanel();
    for (QWidget* w : std::initializer_list<QWidget*>{view->sensitivitySlider, view->funcButton,
                                                 view->roiSwitchButton, view->moveButtons[0], view->moveButtons[4]})
        EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(view->moveButtons[4]->text(), LangText(12));
}

// A stored area of 5000 must become 1000 and a minWH of 0 must become 1, in the store as well as
// on the slider. The second case starts with the area slider at 1000: if the store were written
// only when the slider's value changes, 5000 would stay there.
TEST_F(ParaPanel, SelectionClampsStoredParametersIntoTheSliderRanges)
{
    param.showAllParams = 1;
    // The slider may already show the clamped value from the ROI before.
    struct Case {
        const char* name;
        int previousArea;  // -1: no ROI selected before
    } cases[] = {{"fresh slider", -1}, {"slider already at 1000", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->DeselectRoi();
        *view->editRois = RoiStore(0);
        // This ROI lies clear of the one tested next, so each tap hits only its own rectangle.
        if (c.previousArea >= 0)
            SelectNewRect(AlgoDefect, 3, 25, c.previousArea, QRect(600, 200, 100, 100));
        const int r = SelectNewRect(AlgoDefect, 0, 25, 5000);
        EXPECT_EQ(view->areaSlider->value(), 1000);
        EXPECT_EQ(view->editRois->area[0][r], 1000);
        EXPECT_EQ(view->editRois->minWH[0][r], 1);
    }
}

// One click on a plus or minus button changes the stored value by one: 25 to 26, 50 to 49 and 3 to
// 4.
TEST_F(ParaPanel, SliderButtonsEditTheSelectedRoisParameters)
{
    param.showAllParams = 1;
    const int r = SelectNewRect(AlgoDefect, 3, 25, 50);
    Click(view->sensitivitySlider->plusButton);
    Click(view->areaSlider->minusButton);
    Click(view->minWHSlider->plusButton);
    EXPECT_EQ(view->editRois->sensitivity[0][r], 26);
    EXPECT_EQ(view->editRois->area[0][r], 49);
    EXPECT_EQ(view->editRois->minWH[0][r], 4);
    // The active store is left alone until the editor commits.
    EXPECT_EQ(view->activeRois->roiCount[0], 0);
}

// Each slider has to restart the timer itself, so the timer is set to another interval before
// every click.
TEST_F(ParaPanel, EachSliderRestartsTheMainWindowsParameterHintForThreeSeconds)
{
    param.showAllParams = 1;
    SelectNewRect(AlgoDefect, 3, 25, 50);
    QTimer hint;
    hint.setSingleShot(true);
    host.drawHintTimer = &hint;
    for (Slider* slider : {view->minWHSlider, view->sensitivitySlider, view->areaSlider}) {
        SCOPED_TRACE(slider->objectName().toStdString());
        // The long interval cannot be mistaken for the expected one: reading 3000 ms afterwards
        // proves that the click restarted the timer.
        hint.start(100000);
        Click(slider->plusButton);
        EXPECT_TRUE(hint.isActive());
        EXPECT_EQ(hint.interval(), 3000);
    }
    // `hint` is a local object, so the host must let go of it before it is destroyed at the end of
    // the test.
    host.drawHintTimer = nullptr;
}

// For a spot the first slider edits one byte of minWH at a time. 12800 is 50 * 256 + 0, so it
// shows 0 first and 50 after the switch.
TEST_F(ParaPanel, GraySwitchMovesTheFirstSliderToTheOtherByte)
{
    param.showAllParams = 1;
    param.spotEnabled = 1;
    const int r = SelectNewRect(AlgoSpot, 12800, 80, 500);
    EXPECT_EQ(view->minWHSlider->objectName(), LangText(10));
    EXPECT_EQ(view->minWHSlider->value(), 0);
    Click(view->graySwitchButton);
    EXPECT_TRUE(view->paramSwitch);
    EXPECT_EQ(view->minWHSlider->objectName(), LangText(11));
    EXPECT_EQ(view->minWHSlider->value(), 50);
    Click(view->minWHSlider->minusButton);
    // Minus on the upper byte gives 49 * 256 = 12544. After switching back, plus on the lower byte
    // gives 12545, so each edit keeps the other byte.
    EXPECT_EQ(view->editRois->minWH[0][r], 49 << 8);
    Click(view->graySwitchButton);
    Click(view->minWHSlider->plusButton);
    EXPECT_EQ(view->editRois->minWH[0][r], (49 << 8) | 1);
}

// One round of clicks on the kind button. `enabled` holds pointers to the switches to turn on, and
// `steps` lists the whole stored state expected after each click.
struct CycleCase {
    const char* name;
    std::vector<int SystemParam::*> enabled;
    bool thermal;
    int startCode;
    std::vector<std::array<int, 4>> steps;  // code, minWH, sensitivity, area after each click
};

// The button goes to the next enabled kind and wraps round, loading values for it. With only
// defect enabled it returns to defect but still replaces 7, 7, 7 by 3, 25, 50. Temperature is
// passed over unless the view is thermal. From blob only the round ends on defect, not on blob
// only. Black area expects the same minWH as the spot before it, and similarity the same minWH and
// area as the position before it.
TEST_F(ParaPanel, KindButtonCyclesEnabledKindsWithTheirDefaults)
{
    const CycleCase cases[] = {
        {"defect, spot, black",
         {&SystemParam::defectEnabled, &SystemParam::spotEnabled, &SystemParam::blackAreaEnabled},
         false,
         AlgoDefect,
         {{AlgoSpot, 12800, 80, 500}, {AlgoBlackArea, 12800, 50, 100}, {AlgoDefect, 3, 25, 50}}},
        {"only defect", {&SystemParam::defectEnabled}, false, AlgoDefect, {{AlgoDefect, 3, 25, 50}}},
        {"blob only, thermal", {&SystemParam::defectEnabled, &SystemParam::temperatureAlarm}, true, AlgoBlobOnly,
         {{AlgoTemperature, 20, 20, 65}, {AlgoDefect, 3, 25, 50}}},
        {"blob only, temperature without thermal camera",
         {&SystemParam::defectEnabled, &SystemParam::temperatureAlarm, &SystemParam::angleCorrection},
         false,
         AlgoBlobOnly,
         {{AlgoAngleCorrection, 1, 1, 1}, {AlgoDefect, 3, 25, 50}}},
        {"white count, similarity, position",
         {&SystemParam::whiteNumberEnabled, &SystemParam::similarityEnabled, &SystemParam::manualLocateEnabled},
         false,
         AlgoSimilarity,
         {{AlgoWhiteCount, 1, 128, 100}, {AlgoPosition, 10, 10, 10}, {AlgoSimilarity, 10, 80, 10}}},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture switches the defect kind on, so it is cleared here and comes back only where
        // the case lists it.
        param.defectEnabled = 0;
        for (int SystemParam::*f : c.enabled)
            param.*f = 1;
        view->isThermal = c.thermal;
        view->DeselectRoi();
        *view->editRois = RoiStore(0);
        // 7 is not among the expected values of any step, so a value the first click failed to
        // load would show up.
        const int r = SelectNewRect(c.startCode, 7, 7, 7);
        for (const auto& step : c.steps) {
            Click(view->funcButton);
            EXPECT_EQ(view->editRois->algorithm[0][r], step[0]);
            EXPECT_EQ(view->editRois->minWH[0][r], step[1]);
            EXPECT_EQ(view->editRois->sensitivity[0][r], step[2]);
            EXPECT_EQ(view->editRois->area[0][r], step[3]);
            EXPECT_FALSE(view->paramSwitch);
        }
        // Switched off again so that one case's kinds do not enter the next case's round.
        for (int SystemParam::*f : c.enabled)
            param.*f = 0;
    }
}

// The size buttons work on the top-left corner first and on the bottom-right after the change
// button. The left edge starts at 4, one pixel above the smallest x allowed, so the second X -1
// has no effect.
TEST_F(ParaPanel, SizeButtonsMoveTheChosenRectangleCornerInsideTheDisplay)
{
    const int r = SelectNewRect(AlgoDefect, 3, 25, 50, QRect(4, 200, 200, 100));
    const QString pointCaptions[4] = {"Y -1", "X -1", "Y +1", "X +1"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view->sizeButtons[i]->text(), pointCaptions[i]);
    EXPECT_EQ(view->changeObjectButton->text(), LangText(30));
    QRect& rect = view->editRois->rects[0][r].rect;
    Click(view->sizeButtons[1]);  // X -1: left 4 -> 3
    Click(view->sizeButtons[1]);  // stays 3
    Click(view->sizeButtons[0]);  // Y -1
    EXPECT_EQ(rect.topLeft(), QPoint(3, 199));
    // The image rectangle follows the display one: 199 / 2 = 99.5 becomes 100.
    EXPECT_EQ(view->editRois->rects[0][r].imageRect.top(), 100);
    Click(view->changeObjectButton);
    EXPECT_EQ(view->moveObject, 1);
    EXPECT_EQ(view->changeObjectButton->text(), LangText(29));
    Click(view->sizeButtons[3]);  // X +1 on the bottom-right corner
    Click(view->sizeButtons[2]);  // Y +1
    // A QRect's right is left + width - 1, so this corner started at (203, 299); the moves of the
    // other corner left it there, and one click each way gives (204, 300).
    EXPECT_EQ(rect.bottomRight(), QPoint(204, 300));
    Click(view->changeObjectButton);
    EXPECT_EQ(view->moveObject, 0);
}

// For a circle the change button goes from inner radius to outer radius to centre, and the four
// size buttons take new captions to match: radius steps of 10 and 1 first, then the same one-pixel
// moves as for a rectangle.
TEST_F(ParaPanel, SizeButtonsChangeCircleRadiiAndCentre)
{
    view->DeselectRoi();
    AddCircle(view, view->editRois, view->editMasks, 0, QPoint(200, 150), 50);  // display (400, 300) r 100
    Tap({400, 300});
    ASSERT_EQ(view->selectedRoi, 0);
    const QString radiusCaptions[4] = {"+10", "+1", "-1", "-10"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view->sizeButtons[i]->text(), radiusCaptions[i]);
    RoiCircle& circle = view->editRois->circles[0][0];
    EXPECT_EQ(view->changeObjectButton->text(), LangText(28));
    Click(view->sizeButtons[0]);  // inner +10
    Click(view->sizeButtons[0]);
    Click(view->sizeButtons[2]);  // inner -1
    // The inner radius starts at 0, so 10 + 10 - 1 = 19.
    EXPECT_EQ(circle.innerRadius, 19);
    Click(view->changeObjectButton);
    EXPECT_EQ(view->changeObjectButton->text(), LangText(26));
    Click(view->sizeButtons[3]);  // outer -10
    EXPECT_EQ(circle.radius, 90);
    EXPECT_EQ(circle.imageRadius, 45);
    // The mask is rebuilt with the radius: display 90 is image 45, and the mask is twice that
    // wide, 90 columns.
    EXPECT_EQ(view->editMasks[0][0].cols, 90);
    Click(view->changeObjectButton);
    EXPECT_EQ(view->changeObjectButton->text(), LangText(27));
    const QString pointCaptions[4] = {"Y -1", "X -1", "Y +1", "X +1"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view->sizeButtons[i]->text(), pointCaptions[i]);
    Click(view->sizeButtons[3]);  // centre right
    Click(view->sizeButtons[0]);  // centre up
    // Moving the centre must leave both radii as they were set.
    EXPECT_EQ(QPoint(circle.centerX, circle.centerY), QPoint(401, 299));
    EXPECT_EQ(circle.radius, 90);
    EXPECT_EQ(circle.innerRadius, 19);
}

// The rectangle moves as a whole and keeps its size. From x 4 the first move left reaches the
// limit of 3 and the second is refused; one move right then gives 4 again.
TEST_F(ParaPanel, ArrowButtonsMoveTheSelectedRoiAndStopAtTheDisplayEdge)
{
    const int r = SelectNewRect(AlgoDefect, 3, 25, 50, QRect(4, 200, 200, 100));
    const QRect& rect = view->editRois->rects[0][r].rect;
    Click(view->moveButtons[2]);  // Move L
    Click(view->moveButtons[2]);
    EXPECT_EQ(rect, QRect(3, 200, 200, 100));
    Click(view->moveButtons[3]);  // Move R
    Click(view->moveButtons[1]);  // Move D
    EXPECT_EQ(rect, QRect(4, 201, 200, 100));
    EXPECT_EQ(view->editRois->rects[0][r].imageRect.topLeft(), QPoint(2, 100));  // 201 / 2 rounds to even
}

TEST_F(ParaPanel, ArrowButtonsMoveASelectedCircleOrPolygonAsADragWould)
{
    // A circle keeps its radius against the display edge, refitted.
    AddCircle(view, view->editRois, view->editMasks, 0, QPoint(52, 200), 50);  // display box 4..203 x 300..499
    Tap({104, 400});
    ASSERT_EQ(view->selectedRoi, 0);
    Click(view->moveButtons[2]);  // Move L
    Click(view->moveButtons[2]);
    const RoiCircle& circle = view->editRois->circles[0][0];
    EXPECT_EQ(circle.rect.left(), 3);
    EXPECT_EQ(QPoint(circle.centerX, circle.centerY), QPoint(103, 400));
    EXPECT_EQ(circle.radius, 100);
    EXPECT_EQ(circle.imageCenterX, 51);  // rebuilt: 103 / 2 cut

    // A polygon one pixel from the edge moves there, then no further.
    view->DeselectRoi();
    *view->editRois = RoiStore(0);
    AddEditPolygon({{4, 400}, {200, 300}, {200, 500}});
    // At y 400 the triangle spans x 4 to 200, so this point lies inside it.
    Tap({150, 400});
    ASSERT_EQ(view->selectedRoi, 0);
    const RoiPolygon& polygon = view->editRois->polygons[0][0];
    Click(view->moveButtons[2]);
    EXPECT_EQ(polygon.points[0], QPoint(3, 400));
    EXPECT_EQ(polygon.imageRect.left(), 2);
    Click(view->moveButtons[2]);
    EXPECT_EQ(polygon.points[0], QPoint(3, 400));
    // The refused second move must leave every point alone: this one went from 200 to 199 once and
    // stays there.
    EXPECT_EQ(polygon.points[1], QPoint(199, 300));
}

// The mode button steps `moveTarget` through 0, 1 and 2 and back to 0. The parameter controls are
// hidden once it leaves 0, while the arrow buttons stay. The polygon begins at x 3, the limit, so
// it can go right but not left.
TEST_F(ParaPanel, MoveAllModeHidesThePanelThenMovesEveryRoiUntilABlockedPolygon)
{
    AddEditRect(QRect(200, 200, 100, 100));
    AddEditPolygon({{3, 400}, {200, 400}, {200, 600}});
    AddEditRect(QRect(600, 200, 100, 100));
    Tap({250, 250});
    ASSERT_EQ(view->selectedRoi, 0);

    Click(view->moveButtons[4]);
    EXPECT_EQ(view->moveTarget, 1);
    EXPECT_EQ(view->moveButtons[4]->text(), LangText(32));
    EXPECT_TRUE(view->sensitivitySlider->isHidden());
    EXPECT_TRUE(view->funcButton->isHidden());
    EXPECT_TRUE(view->sizeButtons[0]->isHidden());
    EXPECT_FALSE(view->moveButtons[0]->isHidden());

    Click(view->moveButtons[4]);
    EXPECT_EQ(view->moveTarget, 2);
    EXPECT_EQ(view->moveButtons[4]->text(), LangText(34));
    Click(view->moveButtons[3]);  // right: all three move
    EXPECT_EQ(view->editRois->rects[0][0].rect.left(), 201);
    EXPECT_EQ(view->editRois->polygons[0][1].points[0], QPoint(4, 400));
    EXPECT_EQ(view->editRois->rects[0][2].rect.left(), 601);
    Click(view->moveButtons[2]);  // left
    // The first move left restores 200, 3 and 600. In the second, ROI 0 has already gone to 199
    // when the polygon is refused; ROI 0 is not put back and ROI 2 is never reached, so the
    // spacing between them changes.
    Click(view->moveButtons[2]);  // the polygon at x 3 stops this move after ROI 0
    EXPECT_EQ(view->editRois->rects[0][0].rect.left(), 199);
    EXPECT_EQ(view->editRois->polygons[0][1].points[0], QPoint(3, 400));
    EXPECT_EQ(view->editRois->rects[0][2].rect.left(), 600);

    Click(view->moveButtons[4]);
    EXPECT_EQ(view->moveTarget, 0);
    EXPECT_EQ(view->moveButtons[4]->text(), LangText(12));
    EXPECT_FALSE(view->sensitivitySlider->isHidden());
}

// `ngOutput` is indexed by ROI alone, without a step, so ROI 0 of step 1 would share its entry
// with ROI 0 of step 0. Choices made while step 1 is edited must therefore not be stored.
TEST_F(ParaPanel, NgOutputChoiceBelongsToTheProductStep)
{
    param.ejectorPulseOnNg = 1;
    const int r = SelectNewRect(AlgoDefect, 3, 25, 50);
    // A known start value, so the 2 read below can only come from the combo box.
    view->editRois->ngOutput[r] = 0;
    EXPECT_FALSE(view->outputCombo->isHidden());
    view->outputCombo->setCurrentIndex(2);
    EXPECT_EQ(view->editRois->ngOutput[r], 2);

    host.editStep = 1;
    const int r1 = SelectNewRect(AlgoDefect, 3, 25, 50);
    ASSERT_EQ(r1, 0);
    EXPECT_TRUE(view->outputCombo->isHidden());
    // Changing the hidden box from code still alters its index, so hiding it is not enough: the
    // stored 2 must survive.
    view->outputCombo->setCurrentIndex(3);
    EXPECT_EQ(view->editRois->ngOutput[0], 2);
}

// The cavity set is kept in row 1 although the test leaves `host.editStep` alone. A checked box is
// stored as 2 and an unchecked one as 0.
TEST_F(ParaPanel, CavityBoxesEditTheCavitySetOfStepOne)
{
    param.showMoldNo = 1;
    view->ShowCavityChecks(true);
    EXPECT_FALSE(view->cavityBoxes[2]->isHidden());
    // A tap on its indicator.
    const QPoint indicator(8, view->cavityBoxes[2]->height() / 2);
    QTest::mouseClick(view->cavityBoxes[2], Qt::LeftButton, Qt::NoModifier, indicator);
    EXPECT_EQ(view->editRois->cavityChecks[1][2], 2);
    QTest::mouseClick(view->cavityBoxes[2], Qt::LeftButton, Qt::NoModifier, indicator);
    EXPECT_EQ(view->editRois->cavityChecks[1][2], 0);

    // Written straight into the store, so the box shows it only after `LoadCavityChecks`. Box 2,
    // set back to 0 above, must come out unchecked.
    view->editRois->cavityChecks[1][5] = 2;
    view->LoadCavityChecks(1);
    EXPECT_TRUE(view->cavityBoxes[5]->IsChecked());
    EXPECT_FALSE(view->cavityBoxes[2]->IsChecked());
    view->ShowCavityChecks(false);
    EXPECT_TRUE(view->cavityBoxes[2]->isHidden());
}

// Moving a spot slider marks the pixels found inside the ROI on the template. The ROI covers image
// 100..199 x 80..179 and so overlaps the bright block only in part, which gives one point to be
// marked and one to be left.
TEST_F(ParaPanel, SpotSlidersPreviewTheBlobsOnTheTemplate)
{
    param.spotEnabled = 1;
    param.stepEnabled[0] = 1;
    // The templates are trained before the slider is touched, since its click starts the preview
    // on them.
    view->detector->TrainTemplates(0);
    // The synthetic reference is 255 over image 128..384 x 96..288.
    const int r = SelectNewRect(AlgoSpot, (255 << 8) | 200, 1, 99999, QRect(200, 160, 200, 200));
    Click(view->sensitivitySlider->plusButton);
    EXPECT_TRUE(view->spotPreview);
    // `alarmPixels` is one row of 512 after another, indexed y * 512 + x. Image (150, 120) is in
    // the ROI and in the bright block; (110, 90) is in the ROI but outside the block.
    EXPECT_EQ(view->alarmPixels[120 * 512 + 150], 255);
    EXPECT_EQ(view->alarmPixels[90 * 512 + 110], 0);
    EXPECT_GT(view->roiValue[0][r], 0);
    const QImage picture = Grab(view);
    // The same two points in display coordinates, doubled: (300, 240) is painted and (220, 180) is
    // not.
    EXPECT_EQ(QColor(picture.pixel(300, 240)), QColor(Qt::cyan));
    EXPECT_NE(QColor(picture.pixel(220, 180)), QColor(Qt::cyan));

    // Any refresh ends the preview.
    view->UpdateParaPanel();
    view->DeselectRoi();
    view->UpdateParaPanel();
    EXPECT_FALSE(view->spotPreview);
}

// The panel as the operator sees it, in both screen layouts; the pictures
// are kept for looking at.
TEST_F(ParaPanel, PanelRendersInBothLayouts)
{
    // The target is a relative path, so the pictures land in the current working folder; they are
    // copied before `LoadSharedPictures` is called.
    ASSERT_TRUE(CopyTree(QStringLiteral(MOULD_WORKDIR "/images"), QStringLiteral("images")));
    LoadSharedPictures();
    QDir().mkpath(QStringLiteral(VIEW_RENDER_DIR));
    param.showAllParams = 1;
    param.spotEnabled = 1;
    param.ejectorPulseOnNg = 1;
    param.showMoldNo = 1;
    const QSize screens[] = {{1920, 1080}, {1280, 800}, {1024, 768}, {800, 600}};
    for (const QSize& screen : screens) {
        SCOPED_TRACE(screen.width());
        // The screen size is set before the view is added, so that the new view is made for it.
        // Each round adds one more camera, and `showCamera` picks the newest, which is also the
        // view the tap goes to.
        gShowW = screen.width();
        gShowH = screen.height();
        view = AddView(640, 480);
        host.showCamera = gCameraCount - 1;
        // A diagonal pattern of grey levels 60 to 139 as the template, copied to the live frame
        // below so that both show the same picture.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                view->templateImages[0][0][y * 640 + x] = uchar(60 + (x + y) % 80);
        std::memcpy(view->viewFrame, view->templateImages[0][0], 640 * 480);
        const int r = AddRect(view, view->editRois, view->editMasks, 0, QRect(160, 160, 128, 96), AlgoSpot);
        view->editRois->minWH[0][r] = 12800;
        view->editRois->sensitivity[0][r] = 80;
        view->editRois->area[0][r] = 500;
        // The rectangle was given in image pixels. Its display position depends on the screen, so
        // it is read back from the store for the tap and for the layout checks.
        const QRect roi = view->editRois->rects[0][r].rect;
        Tap(roi.center());
        ASSERT_EQ(view->selectedRoi, r);
        view->ShowCavityChecks(true);
        const QImage picture = Grab(view);
        const QString name =
            QStringLiteral(VIEW_RENDER_DIR "/panel-%1x%2.png").arg(screen.width()).arg(screen.height());
        EXPECT_TRUE(picture.save(name));

        // Every control of the panel lies on the screen and below the ROI.
        for (QWidget* w : std::initializer_list<QWidget*>{view->sensitivitySlider, view->areaSlider,
                                                     view->minWHSlider, view->funcButton, view->graySwitchButton,
                                                     view->outputCombo, view->sizeButtons[3], view->moveButtons[4]}) {
            EXPECT_FALSE(w->isHidden());
            EXPECT_TRUE(QRect(0, 0, gShowW, gShowH).contains(w->geometry())) << w->geometry().x();
            // The mode button belongs to the arrow row, whose place is not tied to the ROI, so
            // only the other controls must lie below it.
            if (w != view->moveButtons[4])
                EXPECT_GT(w->geometry().top(), roi.bottom());
        }
        EXPECT_EQ(view->moveButtons[4]->text(), LangText(12));
        // All eight cavity boxes are on the screen, side by side.
        for (int i = 0; i < 8; ++i) {
            EXPECT_TRUE(QRect(0, 0, gShowW, gShowH).contains(view->cavityBoxes[i]->geometry())) << i;
            if (i > 0)
                EXPECT_LT(view->cavityBoxes[i - 1]->geometry().right(), view->cavityBoxes[i]->geometry().left());
        }
        // The button row ends with the sliders; the rows keep clear of the
        // arrow row.
        EXPECT_LE(std::abs(view->sizeButtons[3]->geometry().right() - view->sensitivitySlider->geometry().right()), 4);
        EXPECT_LE(view->sizeButtons[0]->geometry().bottom(), view->moveButtons[0]->geometry().top());
        // The panel is painted over the picture.
        const QRect button = view->funcButton->geometry();
        // Grabbing the button alone gives its own coordinates, hence the subtraction of its
        // top-left corner. Equal pixels at the centre show that the button, not the camera
        // picture, is seen there.
        EXPECT_EQ(picture.pixel(button.center()), Grab(view->funcButton).pixel(button.center() - button.topLeft()));
        view->DeselectRoi();
        view->UpdateParaPanel();
    }
}

}  // namespace
