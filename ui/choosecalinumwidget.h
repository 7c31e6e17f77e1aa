#pragma once

#include "choosebox.h"

class ComboBox;

// The touch-calibration question: how many points (4, 9 or 25) to touch.
class ChooseCaliNumWidget : public ChooseBox {
    Q_OBJECT
public:
    explicit ChooseCaliNumWidget(QWidget* parent = nullptr);

    ComboBox* pointCountCombo;

protected:
    void paintEvent(QPaintEvent* event) override;
};
