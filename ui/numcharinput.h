#pragma once

#include <QWidget>

class ColorButton;
class QButtonGroup;

// The shared character keyboard: digits and underscore, letters (lower or
// upper case) or punctuation, BS and Confirm. It writes into the main
// window's current edit. The captions of the symbol and caps keys are its
// only mode.
class NumCharInput : public QWidget {
    Q_OBJECT
public:
    explicit NumCharInput(QWidget* parent);
    // Nulls gNumCharInput, so the next edit builds a new keyboard.
    ~NumCharInput() override;

    QButtonGroup* buttonGroup;  // the 37 character keys, ids 0..36
    ColorButton* symbolButton;
    ColorButton* capsButton;
    ColorButton* bsButton;
    ColorButton* confirmButton;

public slots:
    void setContent(int id);
    void eraseContent();
    // Rows two to four: letters <-> punctuation.
    void SlotChgChar_Punc();
    // Rows two to four: lower <-> upper case letters.
    void SlotCap();
    // Hides the keyboard; the focus stays where it is.
    void HideUpdate();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Every show starts with lower-case letters.
    void showEvent(QShowEvent* event) override;

private:
    // Captions rows two to four (keys 11..36) from a 26-character set.
    void SetLowerRows(const char* characters);
};

extern NumCharInput* gNumCharInput;
