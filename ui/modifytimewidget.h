#pragma once

#include "choosebox.h"

class EditDateTime;

// The time dialog of the settings screen: a date and time editor with
// Confirm and Cancel. exec() returns Accepted on Confirm.
class ModifyTimeWidget : public ChooseBox {
    Q_OBJECT
public:
    explicit ModifyTimeWidget(QWidget* parent = nullptr);

    EditDateTime* dateTimeEdit;

protected:
    void paintEvent(QPaintEvent* event) override;
};
