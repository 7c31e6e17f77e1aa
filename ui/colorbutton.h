#pragma once

#include <QPixmap>
#include <QPushButton>

class QAbstractButton;

// The push button every screen uses: the shared up/down button pictures
// with a white caption, or only a picture of its own.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    // A text button; sizeClass (3 or 4) picks the caption size.
    ColorButton(const QString& text, QWidget* parent, int sizeClass);
    // A picture button: the picture alone, drawn the same while pressed.
    ColorButton(const QPixmap& pixmap, QWidget* parent);

    // The caption as painted: the text, or the text in two lines where one
    // line would take a font too small to read and two lines fit better.
    // A button that paints its caption its own way says how.
    virtual QString CaptionPaintText() const;
    // The font the caption is painted in: the size class's, made smaller
    // for a caption too long for the button.
    virtual QFont CaptionPaintFont() const;

    int sizeClass;
    bool hasOwnPixmap;
    QPixmap ownPixmap;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Touch behaviour of the step buttons: repeats after 300 ms, then every 50 ms.
void SetButtonAutoRepeat(QAbstractButton* button);
