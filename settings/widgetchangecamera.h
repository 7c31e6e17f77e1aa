#pragma once

#include <QWidget>

class ColorButton;
class ComboBox;

// The camera renumbering screen: one line per camera view, "Camera i
// switches to:" and the number of the screen slot it is to take. Confirm
// refuses a number given twice; otherwise it stores the serials in the
// chosen slots of "SN.db" and ends with the shutdown action, so that the
// new order applies from the next start. The choice is kept in
// gCameraOrder and survives hiding. A child of the main window, made after
// the camera views (it reads gCameraCount once).
class WidgetChangeCamera : public QWidget {
    Q_OBJECT
public:
    explicit WidgetChangeCamera(QWidget* parent);

    ComboBox* numberCombos[8] = {};
    ColorButton* okButton = nullptr;
    // Leaves without storing anything, back to the settings screen.
    ColorButton* returnButton = nullptr;

public slots:
    // Camera view `camera` is to take screen slot `value`.
    void SetCameraNO(int camera, int value);
    void SetCameraNO0(int value);
    void SetCameraNO1(int value);
    void SetCameraNO2(int value);
    void SetCameraNO3(int value);
    void SetCameraNO4(int value);
    void SetCameraNO5(int value);
    void SetCameraNO6(int value);
    void SetCameraNO7(int value);
    void SlotOK();
    void SlotReturn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Caption rectangle of camera line i.
    QRect CaptionRect(int i) const;
};
