#pragma once

#include <QFont>
#include <QWidget>

class CheckBox;
class ColorButton;
class ComboBox;
class IOWidget;
class QLabel;

// IO rows and detection steps of the multi-detection plan.
constexpr int kIoPlanRows = 8;
constexpr int kIoPlanSteps = 8;

// One IO row of the multi-detection plan: the input that triggers it, one
// box per detection step (ticked: this row starts that step) and the cut
// mode of the row.
class IOCheckComBO : public QWidget {
    Q_OBJECT
public:
    // An empty caption leaves the row without a caption label.
    IOCheckComBO(IOWidget* parent, const QString& caption, int boxCount, int row);

    // Fills the trigger list with the inputs start .. stepCount-1 (only
    // the last input when start is past them), keeps the trigger inside the
    // list and shows the boxes of the steps in use. Emits nothing.
    void SetupRow(int stepCount, int start);
    // Fills the trigger list from `start` on, keeping the trigger where it
    // still is in the list (else the first input), and passes the trigger on
    // through changeTrigin so that the rows below follow.
    void RefillTrigger(int start);
    // Trigger items and step boxes take the current function names.
    void UpdateCaptions();
    // A disabled box is unticked first (its toggle handler runs) and can no
    // longer be ticked; its caption turns grey.
    void SetStepBoxEnabled(int step, bool enabled);
    bool IsStepBoxEnabled(int step) const;
    bool IsStepBoxChecked(int step);
    // Ticking a disabled box does nothing.
    void SetStepBoxChecked(int step, bool ticked);

    const int row;
    IOWidget* const plan;
    // Item k of the trigger list is the configurable input firstTrigger + k.
    int firstTrigger = 0;
    // The row's trigger input (index of the configurable inputs).
    int trigger = 0;
    QLabel* captionLabel = nullptr;
    ComboBox* triggerCombo;
    CheckBox* stepBoxes[kIoPlanSteps] = {};
    ComboBox* cutModeCombo;

signals:
    void clickeCheckBox(int row, int step, int state);
    void changeTrigin(int row, int trigger);

public slots:
    void Slotclick0(int state);
    void Slotclick1(int state);
    void Slotclick2(int state);
    void Slotclick3(int state);
    void Slotclick4(int state);
    void Slotclick5(int state);
    void Slotclick6(int state);
    void Slotclick7(int state);
    void SlotChangeTrigin(int index);
    void SlotChangeCutMode(int mode);

private:
    void ClickBox(int step, int state);
    void FillTriggerList(int start, int stepCount);
    int boxCount_;
};

// The IO plan of the multi-detection machine type: how many detection steps
// a cycle has, and which IO row (trigger input and cut mode) starts which
// step. A child of the settings screen, shown over it by its "Custom IO"
// button. Its working state is loaded from the live record once, at
// construction, and keeps the operator's edits across visits; Confirm
// writes it into the editing record only.
//
// The screen is drawn for a 1920 x 1080 screen (1800 x 950); on a smaller
// screen it shrinks across with the screen's width and down with its
// height, its controls keeping a finger's height.
class IOWidget : public QWidget {
    Q_OBJECT
public:
    explicit IOWidget(QWidget* parent);

    // Takes step count, step rows, triggers and cut modes from the live
    // record. A stored row outside 0..7 counts as no row.
    void LoadFromParam();
    // Unticks every box, drops the steps outside the plan and the steps of
    // rows outside it, then ticks the box of every step that has a row.
    void ApplyStepRows();
    // Every row's trigger items and step boxes take the current names.
    void UpdateCaptions();

    // Display name of configurable input `input`, and of the output that
    // step `step` drives (its own output, the clamp output for the last
    // step), from the name indices.
    QString InputName(int input) const;
    QString StepOutputName(int step) const;

    int stepCount = 8;
    // Per step the IO row that starts it, -1 none.
    int stepRow[kIoPlanSteps];
    int rowCutMode[kIoPlanRows];
    // Function names of the configurable inputs and outputs; the name
    // screen changes them.
    int inputNameIdx[8];
    int outputNameIdx[8];
    ComboBox* stepCountCombo;
    IOCheckComBO* rows[kIoPlanRows];
    ColorButton* resetButton;
    ColorButton* confirmButton;

    // The layout's lengths on this screen: across and down in proportion to
    // the 1800 x 950 settings screen it covers, fonts with the width.
    int ScaledX(int length) const;
    int ScaledY(int length) const;
    int ScaledFont(int pixelSize) const;
    double scaleX = 1.0;
    double scaleY = 1.0;
    // Side of the step boxes' indicator; the fonts that all step boxes and
    // all trigger lists share, the largest in which every name fits.
    int boxIndicator = 32;
    QFont boxFont;
    QFont triggerFont;

signals:
    // A confirmed plan while the multi-detection type is in effect and
    // chosen: the new caption of the settings screen's re-detect row. The
    // settings screen connects it to SetRedetectLabel.
    void sigRedetectLabel(const QString& text);
    // After every confirmed plan: the settings screen redraws its current
    // page (DoChangePage).
    void sigChangePage();

public slots:
    void SlotChangeDetectNum(int index);
    // The ordering rule: a ticked box (j, k) keeps step k from every other
    // row, the steps after k from the rows above and the steps before k
    // from the rows below.
    void SlotClickCheckBox(int row, int step, int state);
    void SlotChangeTrigin(int row, int trigger);
    void reset();
    void accept();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The boxes a tick at (row, step) excludes: from that step on in the
    // rows above, up to it in the rows below.
    void SetExcludedBoxesEnabled(int row, int step, bool enabled);
    void CentreInParent();
};
