#pragma once

#include <QColor>
#include <QWidget>

class ColorButton;
class EditParam;
class QLabel;

// The labelled value editor of the settings screens: caption, - 5, - 1,
// value field, + 1, + 5. The stored value never leaves [minimum, maximum]
// (0 also stands where allowZero is set), and valueChanged() carries only
// stored values.
//
// valueType 0 shows the integer, 2 the value divided by divisor (a time in
// tenths of a second shown in seconds); the steps are always 1 and 5 units.
class EditBox : public QWidget {
    Q_OBJECT
public:
    EditBox(int minimum, int maximum, QWidget* parent, QString name, QString unit, int valueType, int divisor);

    void setAllowZero(int flag);

    // Keypad entry. A digit extends the value being typed (or starts it when
    // startNew); a value above the maximum is stored as the maximum at once,
    // one below the minimum is only shown while more digits can still bring
    // it into the range and is raised to the minimum when the entry ends.
    void TypeDigit(int digit, bool startNew);
    // Takes the last digit off the value being typed; returns true when
    // nothing is left, the field then being empty.
    bool EraseDigit();
    // Ends a keypad entry that is still below the minimum (CheckRange);
    // nothing when there is none.
    void FinishTyping();

    int minimum;
    int maximum;
    int currentValue = 0;
    bool allowZero = false;
    int divisor;
    int valueType;
    QString name;
    QLabel* nameLabel;
    ColorButton* minusFiveButton;
    ColorButton* minusOneButton;
    ColorButton* plusOneButton;
    ColorButton* plusFiveButton;
    EditParam* editParam;

public slots:
    void AddOne();
    void SubOne();
    void AddFive();
    void SubFive();
    int value();
    // Stores without check or display.
    void setInputValue(int value);
    // Stores, then CheckRange().
    void setValue(int value);
    // Shows currentValue in the field.
    void setValue();
    // Clamps, shows and emits valueChanged (also when unchanged).
    void CheckRange();
    void setText(QString text);
    int getType();
    // Hides the four step buttons.
    void setSampleShow();
    void setLabelColor(QColor color);

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowNumber(qint64 value);
    void Step(int delta);
    void HoldTyped(qint64 typed);

    // A typed value below the minimum that is shown but not stored; -1 none.
    qint64 pendingValue = -1;
};
