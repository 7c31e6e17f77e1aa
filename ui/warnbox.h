#pragma once

#include <QDialog>
#include <QString>

class ColorButton;

// The shared message box with one Confirm button. Callers set the text and
// run it modally (exec), or show it without waiting and hide it later.
// Shown on a dark screen, it switches the backlight on first.
class WarnBox : public QDialog {
    Q_OBJECT
public:
    explicit WarnBox(QWidget* parent = nullptr);

    // Stores the message; nothing is repainted.
    void setText(const QString& text);
    // Where the message is centred.
    QRect MessageRect() const;

    QString message;
    // Its caption can be changed by the caller; "Confirm" in every language
    // otherwise.
    ColorButton* confirmButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

extern WarnBox* gWarnBox;

// Shows the message in the shared message box until it is confirmed;
// nothing without one.
void ShowWarning(const QString& text);
