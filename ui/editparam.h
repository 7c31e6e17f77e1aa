#pragma once

#include "edit.h"

class EditBox;
class QLabel;

// The value field of an EditBox, with the unit shown inside it behind the
// number. The numeric keypad recognises it by its class name and types into
// the owning box's value instead of the text.
class EditParam : public Edit {
    Q_OBJECT
public:
    EditParam(int keyboardFlags, const QString& unit, EditBox* owner);

    // Ends the box's entry (a typed value below its minimum is raised).
    void FinishEntry() override;

    EditBox* ownerBox;
    QLabel* unitLabel = nullptr;
    int unitFontSize;

public slots:
    // Moves the unit label to just behind the centred text.
    void ChangeLabelP(const QString& text);

signals:
    void focusOut();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    // The layout puts the unit at the right end when it lays the edit out;
    // it is moved behind the number again once shown.
    void showEvent(QShowEvent* event) override;
};
