#pragma once

#include <QWidget>

class ColorButton;
class ComboBox;
class QLabel;
class QTimer;

// The side menu on the right edge: a logo and a column of large buttons
// for the main window's commands. A press on the logo collapses it; the
// camera views expand it again.
class IndexButton : public QWidget {
    Q_OBJECT
public:
    explicit IndexButton(QWidget* parent);

    // Mode 0 hides the menu and treats the fixed buttons as shown; mode 1
    // shows or hides menu and fixed buttons as `expanded` says. The optional
    // buttons then follow the settings.
    void UpdateButtons(int mode);
    // One entry per detection step of the multi-detection type.
    void FillStepCombo();
    int CurrentStep() const;
    void ShowMenu();

    QLabel* logoLabel = nullptr;
    QPixmap* logoPixmap = nullptr;
    bool hasLogo = false;
    bool expanded = false;
    int logoHeight = 110;
    QTimer* hideTimer = nullptr;
    ComboBox* stepCombo = nullptr;

    ColorButton* viewsButton = nullptr;
    ColorButton* startStopButton = nullptr;
    ColorButton* settingsButton = nullptr;
    ColorButton* resampleButton = nullptr;
    ColorButton* areaButton = nullptr;
    ColorButton* statisticsButton = nullptr;  // only when statistics were on at start
    ColorButton* helpButton = nullptr;
    ColorButton* snapshotButton = nullptr;
    ColorButton* moldSnapshotButton = nullptr;
    ColorButton* productSnapshotButton = nullptr;
    ColorButton* temperatureButton = nullptr;

public slots:
    void SlotShowHideTimeout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
