#pragma once

#include <QString>
#include <QWidget>

class Edit;
class QLabel;

// IPv4 address editor: a caption and four octet edits limited to 0..255;
// '.' typed in an octet moves on to the next one.
class EditIP : public QWidget {
    Q_OBJECT
public:
    EditIP(QString name, QWidget* parent);

    // Fills the octets from the address, field by field.
    void setText(QString address);
    // The four octets joined by "."; an empty or non-numeric octet gives "0".
    QString text();

    QLabel* nameLabel;
    Edit* octetEdits[4];
    QLabel* dotLabels[3];
    QString composedText;

signals:
    void textchange(QString curtext);

public slots:
    void SlotPressDot_0();
    void SlotPressDot_1();
    void SlotPressDot_2();

private slots:
    void SlotOctetChanged();

private:
    void MoveToOctet(int octet);
};
