#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>

class ColorButton;
class Edit;

// The access-level dialog. The service access code gives level 2, the
// operator password level 1, anything else level 0 and another try. While
// passwords are in use (SystemParam::isPswUsed) the service entry is the
// code followed by the current month, day and hour ("MMddhh").
class PasswordBox : public QDialog {
    Q_OBJECT
public:
    explicit PasswordBox(QWidget* parent = nullptr);

    // Tests fix the clock the service entry is built from.
    void SetClockForTest(std::function<QDateTime()> now);

    // Where the title is painted, left-aligned and vertically centred, and
    // its font.
    QRect TitleRect() const;
    QFont TitleFont() const;

    ColorButton* confirmButton;
    ColorButton* cancelButton;
    Edit* passwordEdit;
    // 2 right after a wrong entry, until the placeholder has shown it once.
    int failState = 0;

public slots:
    // Checks the entry: accepted with the level set on a right one; level 0
    // and the dialog left open on a wrong one.
    void accept() override;
    void SlotTextChanged(const QString& text);

protected:
    // A tap on the background submits what has been typed.
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool IsServiceEntry(const QString& typed) const;
    void PlaceChildren();

    std::function<QDateTime()> clock;
};

extern PasswordBox* gPasswordBox;
