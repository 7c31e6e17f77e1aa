/*
 * Edits a plan of two to eight detection steps, in which each row holds a trigger input, a cut
 * mode and the steps ticked for it. LoadFromParam takes the plan from the live record and rebuilds
 * the rows through SlotChangeDetectNum. A tick runs through ClickBox, which notes the step's row
 * in the shared stepRow array, and then through SlotClickCheckBox, which disables the boxes the
 * tick rules out. A changed trigger is passed down from row to row by signals in the same way.
 * Nothing is stored until accept writes the plan to the editing record.
 */
#include "iowidget.h"

#include "checkbox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "fontnames.h"
#include "iofunctionnames.h"
#include "langtext.h"
#include "machinetype.h"
#include "systemparam.h"
#include "uilayout.h"
#include "warnbox.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

const QString kFont = QStringLiteral("wqy-microhei");

// Combos, boxes and their drop-down items stay this high on every screen:
// a gloved finger needs the height more than the layout does.
constexpr int kControlHeight = 40;
constexpr int kSmallestFont = 11;
// Room of a combo's drop-down arrow and its text margins.
constexpr int kComboArrow = 32;
// Room of the frame above and below a combo's text.
constexpr int kComboFrame = 4;

bool ValidRow(int row) { return row >= 0 && row < kIoPlanRows; }

// A name of the function table, or nothing for an index outside it.
QString FunctionName(int row)
{
    return row >= 0 && row < kIoFunctionRows ? gIoFunctionNames[row][gLanguage] : QString();
}

// A step box whose indicator keeps a size a finger can see on a small screen.
class StepBox : public CheckBox {
public:
    StepBox(QWidget* parent, const QString& text, int indicator) : CheckBox(parent, text)
    {
        setStyleSheet(QStringLiteral("QCheckBox::indicator {width: %1px; height: %1px;} "
                                     "QCheckBox::indicator:checked {border-image: url(./images/check.png);}")
                          .arg(indicator));
    }
};

void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The largest font up to pixelSize in which every text fits the width.
QFont FontFittingAll(const QStringList& texts, int pixelSize, int width)
{
    return FittedFont(KitFont(kFont, pixelSize), texts, width, kSmallestFont);
}

// A combo's text sits left of its drop-down arrow, its line within the
// field inside the combo's frame.
void FitComboFont(QComboBox* combo, int pixelSize)
{
    // Height first, then width: the size that fits the field's height is the upper limit for the
    // search by text width. The combo must have its final size and its items by now. A 40-pixel
    // combo leaves 36 for the line.
    const QFont tall = FittedFont(KitFont(kFont, pixelSize), kSmallestFont, [combo](const QFont& f) {
        return QFontMetrics(f).height() <= combo->height() - kComboFrame;
    });
    combo->setFont(FontFittingAll(ComboItemTexts(combo), tall.pixelSize(), combo->width() - kComboArrow));
}

}  // namespace

// boxCount is held within the size of the step arrays. The plan's scale, indicator size and output
// names are read here, so the plan must have them set before it makes a row.
IOCheckComBO::IOCheckComBO(IOWidget* parent, const QString& caption, int boxCount, int row)
    : QWidget(parent), row(row), plan(parent), boxCount_(std::clamp(boxCount, 0, kIoPlanSteps))
{
    const QFont font = KitFont(kFont, plan->ScaledFont(28));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(plan->ScaledX(10));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (!caption.isEmpty()) {
        captionLabel = new QLabel(caption, this);
        captionLabel->setFixedSize(plan->ScaledX(150), kControlHeight);
        captionLabel->setFont(font);
        SetTextColour(captionLabel, Qt::yellow);
        layout->addWidget(captionLabel);
    }

    triggerCombo = new ComboBox(this);
    triggerCombo->setFixedSize(plan->ScaledX(150), kControlHeight);
    triggerCombo->setFont(font);
    SetComboItemHeight(triggerCombo, kControlHeight);
    connect(triggerCombo, SIGNAL(activated(int)), this, SLOT(SlotChangeTrigin(int)));
    layout->addWidget(triggerCombo);

    // stateChanged carries the state but not the box, so each step has a slot of its own that adds
    // the step number.
    static const char* const kBoxSlots[kIoPlanSteps] = {
        SLOT(Slotclick0(int)), SLOT(Slotclick1(int)), SLOT(Slotclick2(int)), SLOT(Slotclick3(int)),
        SLOT(Slotclick4(int)), SLOT(Slotclick5(int)), SLOT(Slotclick6(int)), SLOT(Slotclick7(int))};
    for (int k = 0; k < boxCount_; ++k) {
        stepBoxes[k] = new StepBox(this, plan->StepOutputName(k), plan->boxIndicator);
        stepBoxes[k]->setFixedSize(plan->ScaledX(155), kControlHeight);
        stepBoxes[k]->setFont(font);
        connect(stepBoxes[k], SIGNAL(stateChanged(int)), this, kBoxSlots[k]);
        layout->addWidget(stepBoxes[k]);
    }

    cutModeCombo = new ComboBox(this);
    cutModeCombo->setFixedSize(plan->ScaledX(185), kControlHeight);
    cutModeCombo->setFont(font);
    SetComboItemHeight(cutModeCombo, kControlHeight);
    for (int textRow : {474, 475, 523})
        cutModeCombo->addItem(LangText(textRow));
    FitComboFont(cutModeCombo, plan->ScaledFont(28));
    connect(cutModeCombo, SIGNAL(activated(int)), this, SLOT(SlotChangeCutMode(int)));
    layout->addWidget(cutModeCombo);
}

void IOCheckComBO::FillTriggerList(int start, int stepCount)
{
    firstTrigger = start;
    for (int t = start; t < stepCount; ++t)
        triggerCombo->addItem(plan->InputName(t));
}

void IOCheckComBO::SetupRow(int stepCount, int start)
{
    {
        const QSignalBlocker blocker(triggerCombo);
        triggerCombo->clear();
        if (start < stepCount) {
            FillTriggerList(start, stepCount);
            // With 4 steps, start 2 and a stored trigger 5, the trigger becomes 3 and index 1 of
            // the list 2, 3 is selected.
            if (trigger >= stepCount)
                trigger = stepCount - 1;
            // A trigger below the list (stored so) leaves nothing selected.
            triggerCombo->setCurrentIndex(trigger - start);
        } else {
            firstTrigger = trigger = stepCount - 1;
            triggerCombo->addItem(plan->InputName(trigger));
            triggerCombo->setCurrentIndex(0);
        }
    }
    for (int k = 0; k < boxCount_; ++k)
        stepBoxes[k]->setVisible(k < stepCount);
}

// Rebuilds the list after the row above took the trigger start, as a row's list begins at the
// trigger of the row above it. A trigger still in range is kept and only its index moves; a lower
// one is raised to start. The signal at the end makes the plan do the same for the next row. With
// 4 steps and triggers 0, 1, 1, 3, choosing 2 in the first row gives 2, 2, 2, 3.
void IOCheckComBO::RefillTrigger(int start)
{
    const int rel = trigger - start;
    {
        const QSignalBlocker blocker(triggerCombo);
        triggerCombo->clear();
        FillTriggerList(start, plan->stepCount);
    }
    if (rel < 0) {
        trigger = start;
        triggerCombo->setCurrentIndex(0);
    } else {
        triggerCombo->setCurrentIndex(rel);
    }
    emit changeTrigin(row, trigger);
}

void IOCheckComBO::UpdateCaptions()
{
    for (int i = 0; i < triggerCombo->count(); ++i)
        triggerCombo->setItemText(i, plan->InputName(firstTrigger + i));
    triggerCombo->setFont(plan->triggerFont);
    for (int k = 0; k < boxCount_; ++k) {
        stepBoxes[k]->setText(plan->StepOutputName(k));
        stepBoxes[k]->setFont(plan->boxFont);
    }
}

// A box counts as disabled when it is not checkable; IsStepBoxEnabled and SetStepBoxChecked go by
// this and not by Qt's enabled flag.
void IOCheckComBO::SetStepBoxEnabled(int step, bool enabled)
{
    CheckBox* box = stepBoxes[step];
    if (enabled) {
        box->setCheckable(true);
        SetTextColour(box, Qt::yellow);
    } else {
        // Unticked through the toggle handler, so the step loses this row.
        box->SetChecked(false);
        box->setCheckable(false);
        SetTextColour(box, Qt::gray);
    }
    update();
}

bool IOCheckComBO::IsStepBoxEnabled(int step) const
{
    return stepBoxes[step]->isCheckable();
}

bool IOCheckComBO::IsStepBoxChecked(int step)
{
    return stepBoxes[step]->IsChecked();
}

void IOCheckComBO::SetStepBoxChecked(int step, bool ticked)
{
    // A check box told to tick while it cannot would still report the
    // tick to its handler; a disabled box therefore stays as it is.
    if (ticked && !stepBoxes[step]->isCheckable())
        return;
    stepBoxes[step]->SetChecked(ticked);
}

// stepRow is updated before the signal, so the plan's handler already finds the new state. A step
// has room for just one row there, which is enough because a tick disables the same step's box in
// the other rows of the plan.
void IOCheckComBO::ClickBox(int step, int state)
{
    plan->stepRow[step] = state != 0 ? row : -1;
    emit clickeCheckBox(row, step, state);
}

void IOCheckComBO::Slotclick0(int state) { ClickBox(0, state); }
void IOCheckComBO::Slotclick1(int state) { ClickBox(1, state); }
void IOCheckComBO::Slotclick2(int state) { ClickBox(2, state); }
void IOCheckComBO::Slotclick3(int state) { ClickBox(3, state); }
void IOCheckComBO::Slotclick4(int state) { ClickBox(4, state); }
void IOCheckComBO::Slotclick5(int state) { ClickBox(5, state); }
void IOCheckComBO::Slotclick6(int state) { ClickBox(6, state); }
void IOCheckComBO::Slotclick7(int state) { ClickBox(7, state); }

void IOCheckComBO::SlotChangeTrigin(int index)
{
    trigger = index + firstTrigger;
    emit changeTrigin(row, trigger);
}

void IOCheckComBO::SlotChangeCutMode(int mode)
{
    plan->rowCutMode[row] = mode;
}

// The order matters: scales, indicator size and name indices come before the rows, whose
// constructors read them, and the rows come before LoadFromParam, which goes through all of them.
IOWidget::IOWidget(QWidget* parent) : QWidget(parent)
{
    // The 1800 x 950 design covers the settings screen it lies over (which
    // is as large on a 1920 x 1080 screen), shrunk to that screen's size
    // on a smaller panel: the settings controls never show beside it.
    const QSize room = parent ? parent->size() : QSize(ScreenWidth() * 1800 / 1920, ScreenHeight() * 950 / 1080);
    scaleX = std::min(1.0, room.width() / 1800.0);
    scaleY = std::min(1.0, room.height() / 950.0);
    boxIndicator = std::max(24, ScaledX(32));
    resize(ScaledX(1800), ScaledY(950));
    CentreInParent();

    std::fill(std::begin(stepRow), std::end(stepRow), -1);
    std::fill(std::begin(rowCutMode), std::end(rowCutMode), 0);
    for (int i = 0; i < 8; ++i) {
        inputNameIdx[i] = gSystemParam->inputFunc[i];
        outputNameIdx[i] = gSystemParam->outputFunc[i];
    }

    stepCountCombo = new ComboBox(this);
    stepCountCombo->setGeometry(ScaledX(40), ScaledY(30), ScaledX(150), kControlHeight);
    SetComboItemHeight(stepCountCombo, kControlHeight);
    for (int textRow = 501; textRow <= 507; ++textRow)
        stepCountCombo->addItem(LangText(textRow));
    FitComboFont(stepCountCombo, ScaledFont(32));
    stepCountCombo->setCurrentIndex(6);

    for (int i = 0; i < kIoPlanRows; ++i) {
        rows[i] = new IOCheckComBO(this, QString(), kIoPlanSteps, i);
        rows[i]->move(ScaledX(30), ScaledY(100 + 70 * i));
        connect(rows[i], SIGNAL(clickeCheckBox(int, int, int)), this, SLOT(SlotClickCheckBox(int, int, int)));
        connect(rows[i], SIGNAL(changeTrigin(int, int)), this, SLOT(SlotChangeTrigin(int, int)));
    }

    resetButton = new ColorButton(LangText(497), this, 3);
    resetButton->setGeometry(ScaledX(1320), ScaledY(855), ScaledX(200), ScaledY(75));
    confirmButton = new ColorButton(LangText(121), this, 3);
    confirmButton->setGeometry(ScaledX(1550), ScaledY(855), ScaledX(200), ScaledY(75));
    connect(confirmButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(resetButton, SIGNAL(clicked()), this, SLOT(reset()));
    connect(stepCountCombo, SIGNAL(activated(int)), this, SLOT(SlotChangeDetectNum(int)));

    LoadFromParam();
}

int IOWidget::ScaledX(int length) const { return static_cast<int>(std::lround(length * scaleX)); }
int IOWidget::ScaledY(int length) const { return static_cast<int>(std::lround(length * scaleY)); }
int IOWidget::ScaledFont(int pixelSize) const { return std::max(kSmallestFont, ScaledX(pixelSize)); }

QString IOWidget::InputName(int input) const
{
    return input >= 0 && input < 8 ? FunctionName(14 + inputNameIdx[input]) : QString();
}

QString IOWidget::StepOutputName(int step) const
{
    // The last step of the plan uses output 0 and the others use step + 1. With 4 steps, steps 0
    // to 3 have outputs 1, 2, 3, 0, so a new step count changes the captions too.
    const int output = step < stepCount - 1 ? step + 1 : 0;
    return FunctionName(outputNameIdx[output]);
}

void IOWidget::LoadFromParam()
{
    const SystemParam& live = *gSystemParam;
    stepCount = live.detectNum >= 2 && live.detectNum <= kIoPlanSteps ? live.detectNum : 2;
    for (int i = 0; i < kIoPlanRows; ++i) {
        stepRow[i] = ValidRow(live.stepIoRow[i]) ? live.stepIoRow[i] : -1;
        rowCutMode[i] = live.rowCutMode[i];
        rows[i]->cutModeCombo->setCurrentIndex(rowCutMode[i]);
        rows[i]->trigger = live.rowTrigIn[i];
    }
    stepCountCombo->setCurrentIndex(stepCount - 2);
    // Called directly because setCurrentIndex does not emit activated. The rows' triggers and
    // stepRow must be loaded by now, since this limits the triggers and ticks the boxes from
    // stepRow.
    SlotChangeDetectNum(stepCount - 2);
    hide();
}

void IOWidget::SlotChangeDetectNum(int index)
{
    stepCount = index + 2;
    // Top to bottom, since each row's list starts at the trigger of the row above, after that one
    // was limited. Going from 6 steps to 3 turns triggers 0, 1, 4 into 0, 1, 2.
    for (int i = 0; i < kIoPlanRows; ++i) {
        if (i < stepCount) {
            rows[i]->show();
            rows[i]->SetupRow(stepCount, i == 0 ? 0 : rows[i - 1]->trigger);
        } else {
            rows[i]->hide();
        }
    }
    ApplyStepRows();
    UpdateCaptions();
}

// Rebuilds the ticks from stepRow in stages: clear the boxes, drop steps and rows beyond the plan,
// tick what is left, then drop what could not be ticked.
void IOWidget::ApplyStepRows()
{
    const int n = stepCount;
    for (int i = 0; i < kIoPlanRows; ++i) {
        for (int k = 0; k < kIoPlanSteps; ++k) {
            IOCheckComBO* r = rows[i];
            if (i < n && k < n) {
                // Blocked, so that clearing a box does not run ClickBox and wipe the stepRow entry
                // that is used below to tick it again.
                const QSignalBlocker blocker(r->stepBoxes[k]);
                r->SetStepBoxEnabled(k, true);
                r->SetStepBoxChecked(k, false);
            } else {
                // Live: a ticked box outside the plan gives up its step.
                r->SetStepBoxEnabled(k, true);
                r->SetStepBoxChecked(k, false);
            }
        }
    }
    // A step outside the plan, or one of a row outside it, has no row even
    // when its box was never ticked (a plan as loaded): ticking that hidden
    // box would disable boxes of the rows in use.
    for (int k = 0; k < kIoPlanSteps; ++k)
        if (k >= n || stepRow[k] >= n)
            stepRow[k] = -1;
    // Here the signals are live, so each tick disables the boxes it excludes. Take stored rows 0,
    // 2, 1 for three steps: step 1 in row 2 disables step 2 in row 1, which stays unticked and
    // ends as -1.
    for (int k = 0; k < n; ++k)
        if (stepRow[k] != -1)
            rows[stepRow[k]]->SetStepBoxChecked(k, true);
    // A stored plan against the ordering rule cannot be ticked whole: a
    // step whose box stayed unticked has no row, as the screen shows.
    for (int k = 0; k < n; ++k)
        if (stepRow[k] != -1 && !rows[stepRow[k]]->IsStepBoxChecked(k))
            stepRow[k] = -1;
}

// The fonts are chosen from the names in use and then handed to the rows, so the rows share one
// size. Row 0 can stand for the others because they are built with the same widths.
void IOWidget::UpdateCaptions()
{
    QStringList outputs, inputs;
    for (int k = 0; k < stepCount; ++k) {
        outputs << StepOutputName(k);
        inputs << InputName(k);
    }
    boxFont = FontFittingAll(outputs, ScaledFont(28), rows[0]->stepBoxes[0]->width() - boxIndicator - 8);
    triggerFont = FontFittingAll(inputs, ScaledFont(28), rows[0]->triggerCombo->width() - kComboArrow);
    for (IOCheckComBO* r : rows)
        r->UpdateCaptions();
}

// Keeps the steps in order: going down the rows, the ticked step numbers may only rise. A tick at
// row 1, step 2 of a 4-step plan takes steps 2 and 3 from row 0 and steps 0 to 2 from rows 2 and
// 3. Other boxes of the same row are left alone, so one row can hold several steps.
void IOWidget::SetExcludedBoxesEnabled(int row, int step, bool enabled)
{
    const int n = stepCount;
    for (int r = 0; r < n; ++r) {
        if (r < row)
            for (int k = step; k < n; ++k)
                rows[r]->SetStepBoxEnabled(k, enabled);
        else if (r > row)
            for (int k = 0; k <= step; ++k)
                rows[r]->SetStepBoxEnabled(k, enabled);
    }
}

void IOWidget::SlotClickCheckBox(int row, int step, int state)
{
    // In a 4-step plan with ticks at row 0, step 0 and row 2, step 3, clearing the second enables
    // the whole of row 3, yet step 0 there is still barred by the first; the loops below bar it
    // again.
    SetExcludedBoxesEnabled(row, step, state == 0);
    if (state != 0)
        return;
    // Enabling may have freed boxes that another ticked box still excludes.
    for (int j = 0; j < stepCount; ++j)
        for (int k = 0; k < stepCount; ++k)
            if (rows[j]->IsStepBoxChecked(k))
                SetExcludedBoxesEnabled(j, k, false);
}

void IOWidget::SlotChangeTrigin(int row, int trigger)
{
    // The last row has none below it, which ends the chain of RefillTrigger calls. Hidden rows
    // take part too.
    if (row < kIoPlanRows - 1)
        rows[row + 1]->RefillTrigger(trigger);
}

// Clears the ticks only; step count, triggers and cut modes stay. The fill at the end also covers
// entries that had no ticked box.
void IOWidget::reset()
{
    for (IOCheckComBO* r : rows)
        for (int k = 0; k < kIoPlanSteps; ++k) {
            r->SetStepBoxEnabled(k, true);
            r->SetStepBoxChecked(k, false);
        }
    std::fill(std::begin(stepRow), std::end(stepRow), -1);
}

void IOWidget::accept()
{
    // Only the last step must have a row; an earlier one may be stored as -1. On refusal the
    // screen stays open and nothing is written.
    if (stepRow[stepCount - 1] == -1) {
        if (gWarnBox) {
            gWarnBox->setText(LangText(512));
            gWarnBox->exec();
        }
        return;
    }
    SystemParam& edit = *gSystemParamEdit;
    edit.detectNum = stepCount;
    for (int i = 0; i < kIoPlanRows; ++i) {
        edit.rowTrigIn[i] = rows[i]->trigger;
        edit.stepIoRow[i] = stepRow[i];
        edit.rowCutMode[i] = rowCutMode[i];
    }
    hide();
    // Emitted only when the live and the edited machine type are both multi-detection. The inner
    // text row runs from 478 for 2 steps to 484 for 8.
    if (MultiDetection(gSystemParam->machineType) && MultiDetection(edit.machineType))
        emit sigRedetectLabel(LangText(511).arg(LangText(476 + stepCount)));
    emit sigChangePage();
}

void IOWidget::CentreInParent()
{
    if (QWidget* parent = parentWidget())
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
}

void IOWidget::showEvent(QShowEvent* event)
{
    // The settings screen may have taken its full size after making this one.
    CentreInParent();
    QWidget::showEvent(event);
}

void IOWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, this);
    painter.setPen(Qt::cyan);
    painter.setFont(KitFont(kFont, ScaledFont(35)));
    const int titleWidth = ScaledX(500);
    const int x = ScreenWidth() == 800 ? 0 : (width() - titleWidth) / 2;
    painter.drawText(QRect(x, ScaledY(20), titleWidth, ScaledY(50)), Qt::AlignVCenter | Qt::AlignLeft, LangText(499));
}
