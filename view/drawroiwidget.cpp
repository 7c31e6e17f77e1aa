/*
 * Builds the column of selectors and buttons beside the camera views and turns their signals into
 * changes of shared state. gEditorSource, drawGroup and displayState decide which controls
 * SlotChangePage shows. OpenEditor copies the active ROIs into each view's edit set, chooses a
 * step and selects a page; the drawing and deleting slots then act on the single shown view, and
 * SlotReturn saves and closes. Warn and Ask run a nested event loop, so slots that use them test
 * the state again before acting on an answer.
 */
#include "drawroiwidget.h"

#include "choosebox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "drawroieditor.h"
#include "globals.h"
#include "langtext.h"
#include "machinetype.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "resultimages.h"
#include "roistore.h"
#include "systemparam.h"
#include "uilayout.h"
#include "visionlib.h"
#include "warnbox.h"

#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

// While nonzero, the next SlotReturn that closes the editor clears it and calls BackTrain
// afterwards.
int gAreaSetting = 0;
int gSyncNoteOnce = 1;

namespace editor {

void Warn(const QString& text)
{
    // Without a message box the text is dropped and the caller simply goes on.
    if (!gWarnBox)
        return;
    gWarnBox->setText(text);
    gWarnBox->exec();
}

void Warn(int row)
{
    Warn(LangText(row));
}

bool Ask(const QString& text)
{
    // A missing question box counts as a refusal, so callers that delete or accept on yes leave
    // things as they are.
    if (!gChooseBox)
        return false;
    gChooseBox->setText(text);
    // exec() returns only when the box closes, but timers and other slots keep running meanwhile.
    // Views, pages and alarms read before the call may be out of date after it.
    return gChooseBox->exec() == QDialog::Accepted;
}

bool Ask(int row)
{
    return Ask(LangText(row));
}

}  // namespace editor

using namespace editor;

namespace {

// Font size of the selectors; smaller where an item would not fit.
int ComboPixelSize()
{
    // On a large screen language 3 gets 21 and the others 33; a small screen uses 16 whatever the
    // language.
    return !IsSmallScreen() ? (gLanguage == 3 ? 21 : 33) : 16;
}

}  // namespace

DrawROIWidget::DrawROIWidget(QWidget* parent) : QWidget(parent)
{
    const int w = !IsSmallScreen() ? 240 : 120;
    const int h = !IsSmallScreen() ? 81 : 45;
    const int comboPx = ComboPixelSize();

    // The widget is the parent, so Qt deletes the controls with it, and SlotChangePage finds them
    // as direct children.
    auto button = [&](int row, const char* name) {
        auto* b = new ColorButton(LangText(row), this, 4);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(w, h);
        return b;
    };
    auto combo = [&](const char* name) {
        auto* c = new ComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setFixedSize(w, h);
        c->setFont(KitFont(QStringLiteral("wqy-microhei"), comboPx));
        SetComboItemHeight(c, h);
        return c;
    };

    dispSwitchButton = button(41, "dispSwitchButton");
    sourceCombo = combo("sourceCombo");
    cameraCombo = combo("cameraCombo");
    stepCombo = combo("stepCombo");
    endSetButton = button(42, "endSetButton");
    opButton = button(52, "opButton");
    drawRectButton = button(49, "drawRectButton");
    drawCircleButton = button(51, "drawCircleButton");
    drawPolygonButton = button(53, "drawPolygonButton");
    drawHandButton = button(104, "drawHandButton");
    copyButton = button(9, "copyButton");
    deleteRoiButton = button(55, "deleteRoiButton");
    deleteAllButton = button(57, "deleteAllButton");
    noCheckButton = button(47, "noCheckButton");
    reCheckButton = button(61, "reCheckButton");
    helpButton = button(111, "helpButton");
    liveTempButton = button(212, "liveTempButton");
    prevButton = button(59, "prevButton");
    nextButton = button(62, "nextButton");
    deleteTempButton = button(63, "deleteTempButton");
    addTempButton = button(48, "addTempButton");

    // The item order is the page numbering: SetSourceIndex passes these indexes, and the cases 0
    // to 4 in SlotChangePage must match them.
    const int sourceRows[] = {223, 224, 60, 207, 208};
    for (int i = 0; i < 5; ++i)
        sourceCombo->addItem(LangText(sourceRows[i]), i);
    for (int i = 0; i < CameraCount(); ++i)
        cameraCombo->addItem(LangText(43).arg(i + 1), i);
    // The extra item's index equals the camera count, which ViewAt rejects. With four cameras,
    // items 0 to 3 select a view and item 4 makes ShownView null, which means the grid.
    if (CameraCount() > 1)
        cameraCombo->addItem(LangText(44), CameraCount());
    FillStepCombo();
    FitComboFontToItems(sourceCombo, comboPx);
    FitComboFontToItems(cameraCombo, comboPx);

    layout = new QVBoxLayout(this);
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    // The widget follows the layout's size hint, so the column shrinks when SlotChangePage hides
    // rows or lowers them.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // This order is the order on screen from top to bottom; pages only hide rows and never
    // rearrange them.
    for (QWidget* control :
         {static_cast<QWidget*>(dispSwitchButton), static_cast<QWidget*>(sourceCombo),
          static_cast<QWidget*>(cameraCombo), static_cast<QWidget*>(stepCombo), static_cast<QWidget*>(endSetButton),
          static_cast<QWidget*>(opButton), static_cast<QWidget*>(drawRectButton),
          static_cast<QWidget*>(drawCircleButton), static_cast<QWidget*>(drawPolygonButton),
          static_cast<QWidget*>(drawHandButton), static_cast<QWidget*>(copyButton),
          static_cast<QWidget*>(deleteRoiButton), static_cast<QWidget*>(deleteAllButton),
          static_cast<QWidget*>(noCheckButton), static_cast<QWidget*>(reCheckButton),
          static_cast<QWidget*>(helpButton), static_cast<QWidget*>(liveTempButton),
          static_cast<QWidget*>(prevButton), static_cast<QWidget*>(nextButton),
          static_cast<QWidget*>(deleteTempButton), static_cast<QWidget*>(addTempButton)})
        layout->addWidget(control);

    // Connected only after the selectors are filled, because the first addItem moves the current
    // index from -1 to 0 and would call the slots during construction. The names are matched at
    // run time, so a renamed slot still compiles but its connection fails.
    connect(dispSwitchButton, SIGNAL(clicked()), this, SLOT(SlotShowHide()));
    connect(endSetButton, SIGNAL(clicked()), this, SLOT(SlotReturn()));
    connect(sourceCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotChangeSource(int)));
    connect(cameraCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotChangeCamera(int)));
    connect(stepCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotChangeDetect(int)));
    connect(opButton, SIGNAL(clicked()), this, SLOT(SlotChangeOp()));
    connect(noCheckButton, SIGNAL(clicked()), this, SLOT(SlotNoCheckCur()));
    connect(drawRectButton, SIGNAL(clicked()), this, SLOT(SlotDrawRect()));
    connect(prevButton, SIGNAL(clicked()), this, SLOT(SlotTempLast()));
    connect(addTempButton, SIGNAL(clicked()), this, SLOT(SlotAddTemp()));
    connect(drawCircleButton, SIGNAL(clicked()), this, SLOT(SlotDrawCircle()));
    connect(nextButton, SIGNAL(clicked()), this, SLOT(SlotTempNext()));
    connect(drawPolygonButton, SIGNAL(clicked()), this, SLOT(SlotDrawPloygn()));
    connect(deleteTempButton, SIGNAL(clicked()), this, SLOT(SlotTempDeleteCur()));
    connect(drawHandButton, SIGNAL(clicked()), this, SLOT(SlotDrawHand()));
    connect(copyButton, SIGNAL(clicked()), this, SLOT(SlotCopyArea()));
    connect(deleteRoiButton, SIGNAL(clicked()), this, SLOT(SlotDeleteROI()));
    connect(reCheckButton, SIGNAL(clicked()), this, SLOT(SlotReCheck()));
    connect(deleteAllButton, SIGNAL(clicked()), this, SLOT(SlotDeleteAllROI()));
    connect(helpButton, SIGNAL(clicked()), this, SLOT(SlotHelp()));
    connect(liveTempButton, SIGNAL(clicked()), this, SLOT(SlotAutoChange()));

    SlotChangePage();
}

DrawROIWidget::~DrawROIWidget() = default;

void DrawROIWidget::FillStepCombo()
{
    const int type = gSystemParam ? gSystemParam->machineType : 0;
    if (MultiDetection(type)) {
        FillDetectSteps(gSystemParam->detectNum);
        return;
    }
    // clear() and addItem() change the current index. Unblocked, that would run SlotChangeDetect,
    // which can switch the edited step and open messages.
    const QSignalBlocker quiet(stepCombo);
    stepCombo->clear();
    for (int s = 0; s < StepCount(type, 0); ++s)
        stepCombo->addItem(LangText(StepNameRow(type, s)), s);
    FitComboFontToItems(stepCombo, ComboPixelSize());
}

// The count is limited to 0 to 8 and the names come from consecutive text rows: n = 3 uses rows
// 477 to 479, and n = 12 is cut to 8, ending at row 484.
void DrawROIWidget::FillDetectSteps(int n)
{
    const QSignalBlocker quiet(stepCombo);
    stepCombo->clear();
    for (int s = 0; s < std::clamp(n, 0, 8); ++s)
        stepCombo->addItem(LangText(477 + s), s);
    FitComboFontToItems(stepCombo, ComboPixelSize());
}

// An index outside the list leaves the selection as it is. No slot runs, so the caller must set
// the matching state itself, as OpenEditor does with editStep and SlotReCheck with showCamera.
void DrawROIWidget::SelectQuietly(ComboBox* combo, int index)
{
    if (index < 0 || index >= combo->count())
        return;
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index);
}

bool DrawROIWidget::OneCameraShown() const
{
    return ShownView() != nullptr;
}

// Works out the visible rows from scratch: it hides everything but the switch button, shows the
// current page's controls, then fits heights and position. It must run again after a change of
// gEditorSource, drawGroup or undocked.
void DrawROIWidget::SlotChangePage()
{
    // Only direct children are taken, so the inner widgets of the combo boxes keep their own
    // visibility.
    const QList<QWidget*> controls = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls)
        if (control != dispSwitchButton)
            control->hide();
    dispSwitchButton->show();

    const int state = gMainWindowBase ? gMainWindowBase->displayState : 0;
    const bool cameras = CameraCount() > 1;
    auto show = [](std::initializer_list<QWidget*> list) {
        for (QWidget* w : list)
            w->show();
    };
    cameraCombo->setVisible(cameras);
    switch (gEditorSource) {
    case 0:
        show({stepCombo, endSetButton, sourceCombo, opButton});
        // Page 0 has two tool groups that share the same place in the column. opButton switches
        // between them, and its text changes with the group.
        if (drawGroup == 1) {
            opButton->setText(LangText(52));
            show({drawRectButton, drawCircleButton, drawPolygonButton, drawHandButton, copyButton, deleteRoiButton,
                  deleteAllButton});
        } else {
            opButton->setText(LangText(50));
            show({prevButton, nextButton, deleteTempButton});
            liveTempButton->setVisible(state == 2);
        }
        break;
    case 1:
        show({sourceCombo});
        // In display state 2 this page offers the alarm actions and no endSetButton; in other
        // states endSetButton is the way out.
        if (state == 2)
            show({addTempButton, noCheckButton, helpButton, liveTempButton, reCheckButton});
        else
            show({endSetButton});
        break;
    case 2:
    case 3:
    case 4:
        show({sourceCombo, stepCombo, endSetButton, prevButton, nextButton});
        addTempButton->setVisible(gEditorSource == 2);
        break;
    // Other values, such as the -1 that SlotReturn sets, leave only the switch button visible.
    default:
        cameraCombo->hide();
        break;
    }

    // The column is laid out for a screen 1080 pixels high. Where the page's
    // rows need more than the screen (above the status bar on the pages
    // that show it), every row gets the same smaller height.
    const int rowHeight = !IsSmallScreen() ? 81 : 45;
    QList<QWidget*> shown;
    // isHidden() is tested because isVisible() is false for all rows while the column itself is
    // hidden, as it can be when OpenEditor selects the page before calling show().
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* control = layout->itemAt(i)->widget(); control && !control->isHidden())
            shown << control;
    const int room = gShowH - (gEditorSource > 0 ? StatusBarHeight() : 0);
    const int rows = std::max(1, int(shown.size()));
    // Thirteen rows have twelve one-pixel gaps. With 1080 pixels of room, (1080 - 12) / 13 gives
    // 82, so large rows keep 81; with 900 it gives 68, and each row becomes 68 high.
    const int height = std::min(rowHeight, (room - (rows - 1) * layout->spacing()) / rows);
    for (QWidget* control : shown)
        control->setFixedHeight(height);

    // Undocked puts the column at the left edge. Docked, a large screen has it flush right at 240
    // wide, while a small one leaves 10 pixels beside its 120.
    if (undocked)
        move(0, 0);
    else
        move(gShowW - (!IsSmallScreen() ? 240 : 130), 0);
    raise();
    update();
}

void DrawROIWidget::SlotChangeOp()
{
    drawGroup = drawGroup ? 0 : 1;
    SlotChangePage();
}

void DrawROIWidget::SlotShowHide()
{
    undocked = !undocked;
    SlotChangePage();
}

namespace {

// The step the template page opens on, from the step being run.
int StartStep(int d)
{
    // Used without a null test, so callers must check gSystemParam first, as OpenEditor does.
    const SystemParam& p = *gSystemParam;
    const bool productOn = p.stepEnabled[0] != 0;
    if (OneMould(p.machineType)) {
        if (!productOn)
            d = 1;
        else if (p.syncMoldParams)
            d = 0;
    } else if (TwoMoulds(p.machineType)) {
        // Steps 2 and up are folded onto the first pair when parameters are synced or side 0 is
        // set: 3 becomes 1.
        if (d >= 2 && (p.syncMoldParams || p.moldSide == 0))
            d -= 2;
        // Must follow the folding, since side 1 overrides it: with synced parameters, step 3 first
        // becomes 1 and then 2.
        if (p.moldSide == 1 && d <= 1)
            d = 2;
        // A disabled product step is passed over to the next one; the range test below catches a
        // step pushed past the end.
        if (ProductStep(p.machineType, d) && !productOn)
            d += 1;
        if (d < 0 || d >= gDetectStepCount)
            d = 0;
    } else if (MultiDetection(p.machineType)) {
        if (d == 0 && !productOn)
            d = 1;
    }
    return d;
}

}  // namespace

void DrawROIWidget::OpenEditor(bool switchButtonGroup)
{
    if (!gMainWindowBase || !gSystemParam)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    undocked = false;
    freshSession = true;
    drawGroup = 0;
    // Editing starts from a fresh copy of the active ROIs and masks, so whatever an earlier
    // session left in the edit set is overwritten. Views lacking either set are skipped.
    for (int c = 0; c < CameraCount(); ++c) {
        CammerWidget* view = ViewAt(c);
        if (!view || !view->activeRois || !view->editRois)
            continue;
        *view->editRois = *view->activeRois;
        view->CopyActiveMasksToEdit();
    }
    mw.editStep = mw.currentStep;
    // In display state 2 the editor stays on the step being run; otherwise StartStep may move to
    // one that suits the machine type.
    if (mw.displayState != 2)
        mw.editStep = StartStep(mw.currentStep);
    SelectQuietly(stepCombo, mw.editStep);

    SetSourceIndex(mw.displayState == 2 ? 1 : 0);
    // drawGroup was reset to 0 above, so this toggle leads to the group with the drawing tools.
    if (switchButtonGroup)
        SlotChangeOp();
    show();
    raise();
}

void DrawROIWidget::CloseEditor()
{
    if (gMainWindowBase)
        gMainWindowBase->displayState = 0;
    for (int c = 0; c < CameraCount(); ++c)
        if (CammerWidget* view = ViewAt(c))
            view->DeselectRoi();
    if (gMainWindowBase)
        gMainWindowBase->ShowSideMenu();
    hide();
    for (int c = 0; c < CameraCount(); ++c)
        if (CammerWidget* view = ViewAt(c)) {
            // The editor left a template or a recorded picture in the frame.
            // A camera's next frame replaces it; a demo view gets none, so it
            // shows its last picture again (kept in the grab buffer, which
            // the editor does not touch).
            if (gNoCameraDemoMode && view->viewFrame && view->grabBuffer)
                std::memcpy(view->viewFrame, view->grabBuffer, size_t(view->frameBytes));
            view->UpdateParaPanel();
            view->update();
        }
}

void DrawROIWidget::SlotReturn()
{
    if (!gMainWindowBase || !gSystemParam)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    if (gNumberInput)
        gNumberInput->HideUpdate();
    if (gNumCharInput)
        gNumCharInput->HideUpdate();
    for (int c = 0; c < CameraCount(); ++c) {
        CammerWidget* view = ViewAt(c);
        if (!view)
            continue;
        view->shownTemplate = 0;
        view->DeselectRoi();
        view->UpdateParaPanel();
        if (gSystemParam->showMoldNo)
            view->ShowCavityChecks(false);
    }
    mw.ShowStatusBar(true);
    // In display state 2, returning only saves and goes back to page 1 with the editor still open.
    // In the other states it closes the editor.
    if (mw.displayState == 2) {
        SlotSaveData();
        SetSourceIndex(1);
    } else {
        undocked = false;
        mw.copyArmed = false;
        // From here on the drawing slots and SlotChangeDetect return early, as they test the page
        // number first.
        gEditorSource = -1;
        SlotSaveData();
        CloseEditor();
        if (gAreaSetting) {
            // Cleared before the call, so one request leads to one BackTrain.
            gAreaSetting = 0;
            mw.BackTrain();
        }
    }
    for (int c = 0; c < CameraCount(); ++c)
        if (CammerWidget* view = ViewAt(c))
            view->ConfigThermalRois();
}

// setCurrentIndex() emits nothing when the index is unchanged, so the slot is then called
// directly. Selecting the page already chosen therefore still reloads it.
void DrawROIWidget::SetSourceIndex(int page)
{
    if (sourceCombo->currentIndex() == page)
        SlotChangeSource(page);
    else
        sourceCombo->setCurrentIndex(page);
}

// Drawing tools --------------------------------------------------------------

void DrawROIWidget::ShowDrawTool(int tool)
{
    // Neither the main window nor the view is tested here; callers must have passed
    // OneCameraShown(). The selection is dropped before the tool is armed.
    MainWindowBase& mw = *gMainWindowBase;
    mw.copyArmed = false;
    CammerWidget* view = ShownView();
    view->DeselectRoi();
    view->UpdateParaPanel();
    mw.drawTool = tool;
}

void DrawROIWidget::SlotDrawRect()
{
    if (!OneCameraShown() || gEditorSource != 0)
        return;
    ShowDrawTool(1);
    // Another tool ends polygon drawing, so the button goes back from row 33, its text while a
    // polygon is being drawn, to row 53.
    drawPolygonButton->setText(LangText(53));
}

void DrawROIWidget::SlotDrawCircle()
{
    if (!OneCameraShown() || gEditorSource != 0)
        return;
    ShowDrawTool(4);
    drawPolygonButton->setText(LangText(53));
}

void DrawROIWidget::SlotDrawPloygn()
{
    if (!OneCameraShown() || gEditorSource != 0)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    mw.copyArmed = false;
    mw.freehandDraw = false;
    CammerWidget* view = ShownView();
    // A second press finishes the polygon. SlotDrawHand also arms tool 2, so a press after it
    // comes here as well.
    if (mw.drawTool == 2) {
        view->SavePolygon();
        // The button text returns only if saving ended the tool; while drawTool is still 2 the
        // next press tries to save again.
        if (mw.drawTool == 0)
            drawPolygonButton->setText(LangText(53));
        view->update();
        return;
    }
    ShowDrawTool(2);
    drawPolygonButton->setText(LangText(33));
}

void DrawROIWidget::SlotDrawHand()
{
    if (!OneCameraShown() || gEditorSource != 0)
        return;
    ShowDrawTool(2);
    // Freehand shares tool 2 with the polygon, and this flag alone tells them apart.
    gMainWindowBase->freehandDraw = true;
    drawPolygonButton->setText(LangText(53));
}

void DrawROIWidget::SlotCopyArea()
{
    if (!OneCameraShown() || gEditorSource != 0)
        return;
    gMainWindowBase->copyArmed = true;
    // No tool stays armed while copying. Unlike ShowDrawTool, this keeps the selected ROI.
    gMainWindowBase->drawTool = 0;
    drawPolygonButton->setText(LangText(53));
}

// Deleting --------------------------------------------------------------------

void DrawROIWidget::SlotDeleteROI()
{
    if (!OneCameraShown() || gEditorSource != 0)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    mw.copyArmed = false;
    CammerWidget* view = ShownView();
    if (view->selectedRoi == -1) {
        Warn(65);
    } else if (Ask(66) && ShownView() == view && gEditorSource == 0 && view->selectedRoi >= 0) {
        // The cycle ran while the question was open: the same view must
        // still be shown on the template page with its ROI still selected.
        view->DeleteROI(view->selectedRoi);
        view->selectedRoi = -1;
        view->UpdateParaPanel();
    }
    if (parentWidget())
        parentWidget()->update();
}

void DrawROIWidget::SlotDeleteAllROI()
{
    if (!OneCameraShown() || gEditorSource != 0)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    mw.copyArmed = false;
    CammerWidget* view = ShownView();
    if (Ask(67) && ShownView() == view && gEditorSource == 0) {
        const int step = std::clamp(mw.editStep, 0, kDetectSteps - 1);
        // Emptying the step means zeroing its count in the edit set; the entries themselves are
        // not touched.
        view->editRois->roiCount[step] = 0;
        view->selectedRoi = -1;
        view->UpdateParaPanel();
        // The ignore points of the step go with its ROIs, on disk at once.
        if (view->ignoreMasks[step]) {
            std::memset(view->ignoreMasks[step], 0, size_t(view->pixelCount));
            view->SaveIgnoreMask(step);
        }
        view->update();
    }
    if (parentWidget())
        parentWidget()->update();
}

// Steps and cameras -------------------------------------------------------------

void DrawROIWidget::SlotChangeDetect(int i)
{
    if (i < 0 || !OneCameraShown() || !gSystemParam)
        return;
    if (gEditorSource != 0 && gEditorSource != 2 && gEditorSource != 3 && gEditorSource != 4)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    const SystemParam& p = *gSystemParam;
    mw.copyArmed = false;
    if (ProductStep(p.machineType, i) && !p.prodDetectEnabled) {
        Warn(118);
        // Through the selector's slot, so that the edited step follows.
        stepCombo->setCurrentIndex(1);
        return;
    }
    // Once a run: the step chosen is a copy of another one under synced
    // mould parameters.
    if (gEditorSource == 0 && gSyncNoteOnce && p.syncMoldParams &&
        SyncSourceStep(p.machineType, i, p.stepEnabled[0] != 0) >= 0) {
        // Cleared before the message opens, so a selection made during its event loop cannot show
        // it twice.
        gSyncNoteOnce = 0;
        Warn(TwoMoulds(p.machineType) ? 371 : 119);
    }
    // Fetched only now because the message above may have let the shown camera change.
    CammerWidget* view = ShownView();
    if (!view)
        return;
    view->DeselectRoi();
    mw.editStep = i;
    SlotChangeSource(gEditorSource);
    // The question appears only for a step without ROIs and with autoArea set. The view and page
    // are tested again after the answer.
    if (view->editRois->roiCount[i] == 0 && p.autoArea && Ask(354) && OneCameraShown() && gEditorSource != 1)
        mw.AutoAdjustArea(i);
    if (mw.displayState == 3)
        if (CammerWidget* shown = ShownView())
            shown->LoadCavityChecks(1);
}

void DrawROIWidget::SlotChangeCamera(int i)
{
    if (i < 0 || !gMainWindowBase)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    // Only page 1 accepts the grid entry. With four cameras, index 4 stays 4 there and becomes 3,
    // the last camera, on the other pages.
    if (i >= CameraCount())
        i = gEditorSource == 1 ? CameraCount() : CameraCount() - 1;
    mw.showCamera = i;
    if (mw.displayState == 3 && gSystemParam && gSystemParam->showMoldNo)
        if (CammerWidget* view = ViewAt(i))
            view->ShowCavityChecks(true);
    mw.ChangeCammer();
    SlotChangeSource(gEditorSource);
}

void DrawROIWidget::SlotAutoChange()
{
    if (!gMainWindowBase || gMainWindowBase->displayState != 2 || !OneCameraShown())
        return;
    if (gEditorSource == 1) {
        SetSourceIndex(0);
    } else if (gEditorSource == 0) {
        SetSourceIndex(1);
        for (int c = 0; c < CameraCount(); ++c)
            if (CammerWidget* view = ViewAt(c); view && !view->cameraOk)
                view->alarmBlinkTimer->start(1000);
    }
}

// Operator actions on an alarm ------------------------------------------------------

void DrawROIWidget::SlotReCheck()
{
    if (!gMainWindowBase || !gSystemParam)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    const SystemParam& p = *gSystemParam;
    const int shown = mw.showCamera;
    // Edits are saved before the run is reset, ahead of judging the pictures again.
    SlotSaveData();
    mw.ResetRun();

    const int step = std::clamp(mw.currentStep, 0, kDetectSteps - 1);
    const int k = StepGroup(p.machineType, step);
    const int last = HoldingStep(p.machineType, gDetectStepCount);
    mw.pendingCameras[k] = 0;
    // If the holding step's group is also 0 and cutClampOnMoldAlarm rules out the first branch,
    // the second test still applies.
    if (k == last && !p.cutClampOnMoldAlarm)
        mw.SetOutput(0, 1);
    else if (k == 0 && !p.noEjectorCtrlInProd && !p.ejectorPulseOnNg && !p.cutEjectorOnProdAlarm)
        mw.SetOutput(1, 1);
    mw.SendOutputs();

    // Every camera is marked before the first one runs, so the evaluation
    // after each run sees the whole set still to be judged.
    QVector<int> rerun;
    if (p.stepEnabled[step]) {
        for (int c = 0; c < CameraCount(); ++c) {
            CammerWidget* view = ViewAt(c);
            // Cameras excluded for this step are neither marked nor run, which is how
            // SlotNoCheckCur takes one out.
            if (!view || view->noCheck[step])
                continue;
            rerun << c;
            // One bit stands for each camera: cameras 0 and 2 give 1 | 4 = 5.
            mw.pendingCameras[k] |= 1 << c;
            ChangeResultCode(c, step, 7);
        }
    }
    // The list is empty when the step is disabled or all its cameras are excluded; CheckNG still
    // follows.
    mw.RunAlgorithmOn(rerun, step);
    mw.operatorAction = true;
    mw.CheckNG();

    if (shown >= 0 && shown < CameraCount() && mw.displayState == 2 && gEditorSource == 1) {
        // Starts at the camera already shown and wraps around: from 2 of 4 the order is 2, 3, 0,
        // 1. The view stays put if that camera is still not OK.
        for (int n = 0; n < CameraCount(); ++n) {
            const int c = (shown + n) % CameraCount();
            CammerWidget* view = ViewAt(c);
            if (view && !view->cameraOk) {
                mw.showCamera = c;
                mw.ChangeCammer();
                SelectQuietly(cameraCombo, c);
                break;
            }
        }
    }
    // CheckNG may have ended display state 2, and then no editor page is current.
    if (mw.displayState != 2)
        gEditorSource = -1;
}

void DrawROIWidget::SlotNoCheckCur()
{
    if (!gMainWindowBase || !gSystemParam)
        return;
    MainWindowBase& mw = *gMainWindowBase;
    const SystemParam& p = *gSystemParam;
    const int s = std::clamp(mw.currentStep, 0, kDetectSteps - 1);
    if (p.pswNoCheck && !mw.CheckPassword())
        return;
    // A lambda, because the door can close while a question is open, so it is evaluated again
    // after the answer.
    auto doorOpen = [&] { return !p.openDoorClearsAlarm || gSafetyDoorOpened; };
    if (!doorOpen()) {
        Warn(195);
        return;
    }
    const int shown = mw.showCamera;
    // Remembered to recognise the alarm being answered: if the count differs after the question,
    // the answer belongs to an older alarm and is dropped.
    const int alarm = mw.alarmCount;
    // From the grid, all cameras are handled at once: NG codes of this step become 4, but noCheck
    // is not set and nothing is run again.
    if (shown >= CameraCount()) {
        if (!Ask(102))
            return;
        // The cycle kept running while the question was open.
        if (mw.displayState != 2 || mw.alarmCount != alarm || mw.showCamera < CameraCount() || !doorOpen())
            return;
        SlotSaveData();
        gEditorSource = -1;
        mw.ResetRun();
        for (int c = 0; c < CameraCount(); ++c)
            ChangeResultCode(c, s, 4);
        mw.operatorAction = true;
        mw.CheckNG();
        mw.InsertRecord(LangText(103));
        return;
    }
    CammerWidget* view = ViewAt(shown);
    if (!view)
        return;
    auto okCameraChosen = [&] { return view->cameraOk && mw.afterOperatorAction; };
    if (okCameraChosen()) {
        Warn(107);
        return;
    }
    if (!Ask(LangText(105).arg(shown + 1)))
        return;
    if (mw.displayState != 2 || mw.alarmCount != alarm || mw.showCamera != shown || okCameraChosen() || !doorOpen())
        return;
    // Must be set before SlotReCheck, whose loop then skips this camera and judges only the others
    // again. Its code is already 4, so it is not turned into 7.
    view->noCheck[s] = true;
    ChangeResultCode(shown, s, 4);
    mw.InsertRecord(LangText(106).arg(shown + 1));
    SlotReCheck();
}

void DrawROIWidget::SlotHelp()
{
    if (gMainWindowBase)
        gMainWindowBase->ShowHelp(6);
}
