#pragma once

#include <QWidget>

class ColorButton;
class ComboBox;
class IOWidget;
class QLabel;

// The function names of the multi-detection type's eight configurable
// inputs and eight configurable outputs. The main window makes it; the
// settings screen's "IO name" button hides the settings screen and shows
// it. Confirm puts the choices into the plan screen's name indices and the
// editing record; the IO names themselves follow at the settings screen's
// Confirm or the next start.
//
// Drawn for a 1920-pixel screen; on a narrower one the columns narrow with
// the screen's width and keep their height.
class CustomIONameWidget : public QWidget {
    Q_OBJECT
public:
    // The settings screen is shown again on Confirm; the plan screen (the
    // settings screen's IOWidget) gives and takes the name indices. Without
    // a plan screen the names come from the live record.
    CustomIONameWidget(QWidget* parent, QWidget* settingsScreen, IOWidget* planScreen);

    // Selects every combo from the plan screen's name indices.
    void LoadNames();

    QWidget* settingsScreen;
    IOWidget* planScreen;
    QLabel* inputCaptions[8];
    ComboBox* inputCombos[8];
    QLabel* outputCaptions[8];
    ComboBox* outputCombos[8];
    ColorButton* confirmButton;

public slots:
    void accept();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
