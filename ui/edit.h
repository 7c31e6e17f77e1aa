#pragma once

#include <QLineEdit>

// The touch line edit. Tapped, it opens one of the shared on-screen
// keyboards beside itself and becomes the main window's current edit, the
// field the keyboards type into.
//
// Keyboard flags: 2 the character keyboard (else the numeric keypad);
// 8 the keyboard opens in the grandparent, 16 (without 8) in the
// great-grandparent, for edits that sit deeper than the screen that should
// hold the keyboard.
class Edit : public QLineEdit {
    Q_OBJECT
public:
    // style 1 gives the kit's line-edit style sheet.
    Edit(int keyboardFlags, QWidget* parent, int style);

    // Limits the integer typed; -1 for either bound means no range.
    void setRange(int min, int max);

    // Ends an entry: a value still below the range minimum is raised to it.
    // Runs when the edit loses the focus, on Return and when the keypad
    // closes.
    virtual void FinishEntry();

    int keyboardFlags;
    int rangeMin = -1;
    int rangeMax = -1;

public slots:
    // Keeps a typed integer within the range while it is typed.
    void SlotRange(const QString& text);

signals:
    // '.' typed: the IP address editor moves on to the next octet.
    void sig_Dot();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool HasRange();
    void ShowKeyboard();
};
