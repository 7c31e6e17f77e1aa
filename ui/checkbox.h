#pragma once

#include <QCheckBox>

// Check box with a touch-sized picture indicator and a yellow caption.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, QString text);

    // True only in the checked state (not off, not partial).
    bool IsChecked();
    // On or off, never partial.
    void SetChecked(bool checked);
};
