#pragma once

#include <QWidget>

class ColorButton;
class QButtonGroup;
class QLineEdit;

// The shared numeric keypad. It owns no target: every key writes into the
// main window's current edit. For the value edit of an EditBox a digit
// changes the box's integer value; for any other edit, the text.
class NumberInput : public QWidget {
    Q_OBJECT
public:
    explicit NumberInput(QWidget* parent);
    // Nulls gNumberInput, so the next edit builds a new keypad.
    ~NumberInput() override;

    QButtonGroup* buttonGroup;  // digit keys "1".."9", "0" with ids 0..9
    ColorButton* bsButton;
    ColorButton* confirmButton;
    // The next digit replaces the target's content instead of extending it.
    bool replaceNext = true;

public slots:
    void setContent(int id);
    void eraseContent();
    // Empties the current edit and arms replaceNext; the edit calls it just
    // before it shows the keypad.
    void eraseAll();
    // Ends numeric input: hides the keypad; while the password dialog shows,
    // submits it (chkpassword), else takes the focus from the current edit.
    void HideUpdate();

signals:
    void chkpassword();

protected:
    // Presses and releases on the background stop here, so they do not
    // reach the main window, which closes open keyboards on a press.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // However the keypad closes, an entry still below its range minimum is
    // brought into the range.
    void hideEvent(QHideEvent* event) override;
};

extern NumberInput* gNumberInput;

// Shared by both keyboards.
// A translucent cream panel with a dark outline.
void PaintKeyboardPanel(QWidget* keyboard, QPaintEvent* event);
// A key: takes no focus, so the edit keeps it.
ColorButton* MakeKey(QWidget* keyboard, const QString& caption, const QRect& geometry);
// BS: the text loses its last character; the cursor stands before the end.
void EraseLastCharacter(QLineEdit* edit);
