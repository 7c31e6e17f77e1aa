#pragma once

#include <QWidget>

// The system settings screen. So far only the screen itself exists: the
// main window makes it hidden and shows it behind the operator gate; its
// pages come later.
class WizardParaWidget : public QWidget {
    Q_OBJECT
public:
    explicit WizardParaWidget(QWidget* parent);
};
