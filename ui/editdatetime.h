#pragma once

#include <QWidget>

class QDateEdit;
class QDateTime;
class QLabel;
class QTimeEdit;

// Date and time editor of the time dialog; can set the system clock and the
// hardware clock from what it shows.
class EditDateTime : public QWidget {
    Q_OBJECT
public:
    EditDateTime(QString label, QWidget* parent);
    ~EditDateTime() override;

    // Loads the current date and time.
    void RefreshNow();
    // Sets the system clock ("date -s") and then the hardware clock
    // ("hwclock --systohc") to the edited date and time, each given 3 s.
    // Returns whether both succeeded; on false the caller must not go on as
    // if the clock were set (the hardware clock is left alone when the
    // system clock could not be set).
    bool ApplySystemTime();

    QLabel* label;
    QDateEdit* dateEdit;
    QTimeEdit* timeEdit;
    QDateTime* composeTime;
};
