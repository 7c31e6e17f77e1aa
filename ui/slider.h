#pragma once

#include <QAbstractSlider>

class ColorButton;
class Edit;

// Horizontal parameter slider of the camera view's panel, drawn with the
// shared pictures: name, value box, "- 1", groove with handle, "+ 1". The
// handle is dragged by a finger; a tap on the value box opens the numeric
// keypad. The name is the object name.
class Slider : public QAbstractSlider {
    Q_OBJECT
public:
    Slider(int minimum, int maximum, int pageStep, int value, QWidget* parent, QString name);

    // Re-targets the slider to another parameter; ends any drag.
    void SetParam(int minimum, int maximum, int pageStep, int value, QString name);

    // The name as painted at the left: its place, its text (in two lines
    // where one would be too small to read) and its font.
    QRect NameRect() const;
    QString NameText() const;
    QFont NameFont() const;

    ColorButton* plusButton;
    ColorButton* minusButton;
    Edit* valueEdit;  // 0 pixels wide: only receives what the keypad types
    int grooveLength = 0;
    int grooveInset = 0;
    int grooveSpan = 0;
    int handleX = 0;
    int handleWidth = 10;
    int dragX = -1;
    int dragY = -1;

public slots:
    void Add();
    void Sub();
    void SetText(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Configure(int minimum, int maximum, int pageStep, int value, const QString& name);
    // Pixels of filled groove for the current value.
    int FillWidth() const;
};
