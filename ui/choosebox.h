#pragma once

#include <QDialog>
#include <QString>

class ColorButton;

// The shared yes/no question. Run modally: Accepted means YES, any other
// result NO.
class ChooseBox : public QDialog {
    Q_OBJECT
public:
    explicit ChooseBox(QWidget* parent = nullptr);

    // Stores the question; nothing is repainted.
    void setText(const QString& text);
    // Where the message is centred.
    QRect MessageRect() const;

    QString message;
    ColorButton* yesButton;
    ColorButton* noButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

extern ChooseBox* gChooseBox;

// Asks on the shared question box: true for yes; false without one.
bool AskYes(const QString& question);
