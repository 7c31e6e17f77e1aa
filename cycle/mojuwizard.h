#pragma once

#include <QWidget>

// The main window. For now it only shows the start screen; the cameras,
// the IO board and the machine cycle are built into it later.
class MoJuWizard : public QWidget {
    Q_OBJECT
public:
    explicit MoJuWizard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

extern MoJuWizard* gMainWindow;
