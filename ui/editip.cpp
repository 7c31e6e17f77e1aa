/*
 * Shows an IPv4 address in four numeric edits and reads it back as a dotted string. A text change
 * in any octet joins all four again and emits textchange(), so setText() also sends out the
 * half-filled addresses on its way. A dot typed in one of the first three octets goes through
 * MoveToOctet(), which resets the next octet and gives it the focus.
 */
#include "editip.h"

#include "edit.h"
#include "uilayout.h"

#include <QHBoxLayout>
#include <QLabel>

EditIP::EditIP(QString name, QWidget* parent) : QWidget(parent)
{
    const bool small = IsSmallScreen();
    const QFont font = KitFont(QStringLiteral("wenquanyi"), small ? 17 : 30);
    QPalette yellow = palette();
    yellow.setColor(QPalette::WindowText, Qt::yellow);
    setFixedHeight(small ? 50 : 80);

    nameLabel = new QLabel(name, this);
    nameLabel->setFont(font);
    nameLabel->setPalette(yellow);
    nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    nameLabel->setFixedWidth(small ? 100 : 160);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(nameLabel, 10);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            QLabel* dot = new QLabel(QStringLiteral("."), this);
            dot->setFont(font);
            dot->setPalette(yellow);
            dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            // Octets and caption have fixed widths; the dots must not take up
            // the spare room either, or the octets drift apart.
            dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            dotLabels[i - 1] = dot;
            row->addWidget(dot, 0);
        }
        Edit* octet = new Edit(9, this, 1);
        octet->setRange(0, 255);
        octet->setFont(font);
        // Small: 40 high in the 50-pixel row, a finger's size.
        octet->setFixedSize(small ? QSize(64, 40) : QSize(80, 50));
        connect(octet, SIGNAL(textChanged(QString)), this, SLOT(SlotOctetChanged()));
        octetEdits[i] = octet;
        row->addWidget(octet, 5);
    }
    row->addStretch();
    // The last octet has no successor, so its sig_Dot() stays unconnected.
    connect(octetEdits[0], SIGNAL(sig_Dot()), this, SLOT(SlotPressDot_0()));
    connect(octetEdits[1], SIGNAL(sig_Dot()), this, SLOT(SlotPressDot_1()));
    connect(octetEdits[2], SIGNAL(sig_Dot()), this, SLOT(SlotPressDot_2()));
}

void EditIP::setText(QString address)
{
    // Each character is written as it comes, so every field passes through
    // its octet's range rule as if typed.
    int octet = 0;
    // "192" is written as "1", "19" and "192". An octet for which the address has no characters is
    // not written and keeps its old text: "10.1" leaves the last two as they were.
    QString field;
    for (const QChar c : address) {
        if (c == QLatin1Char('.')) {
            // The index stops at 3, so text after a fourth dot starts the last octet again:
            // "1.2.3.4.5" writes "4" and then "5" there.
            octet = qMin(octet + 1, 3);
            field.clear();
            continue;
        }
        field += c;
        octetEdits[octet]->setText(field);
    }
}

QString EditIP::text()
{
    QStringList parts;
    for (Edit* octet : octetEdits) {
        // A dot left in the octet must not reach the joined address. toUInt() is only the test;
        // the text itself is used, so leading zeros stay.
        QString part = octet->text().remove(QLatin1Char('.'));
        bool isNumber = false;
        part.toUInt(&isNumber);
        parts << (isNumber ? part : QStringLiteral("0"));
    }
    composedText = parts.join(QLatin1Char('.'));
    return composedText;
}

void EditIP::SlotOctetChanged()
{
    emit textchange(text());
}

void EditIP::MoveToOctet(int octet)
{
    // The old content of the octet is dropped before the focus arrives, and listeners hear of the
    // "0" through textchange().
    octetEdits[octet]->setText(QStringLiteral("0"));
    octetEdits[octet]->setFocus();
}

void EditIP::SlotPressDot_0() { MoveToOctet(1); }
void EditIP::SlotPressDot_1() { MoveToOctet(2); }
void EditIP::SlotPressDot_2() { MoveToOctet(3); }
