/*
 * Keeps a unit label next to a centred number and reports the end of an entry to the owning box.
 * ChangeLabelP() runs on each text change and each show; without a unit there is no label to move.
 */
#include "editparam.h"

#include "editbox.h"
#include "uilayout.h"

#include <QHBoxLayout>
#include <QLabel>

EditParam::EditParam(int keyboardFlags, const QString& unit, EditBox* owner)
    : Edit(keyboardFlags, owner, 1), ownerBox(owner), unitFontSize(IsSmallScreen() ? 10 : 27)
{
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
    if (unit.isEmpty())
        return;
    unitLabel = new QLabel(unit, this);
    unitLabel->setFont(KitFont(QStringLiteral("wqy-microhei"), unitFontSize));
    unitLabel->setAlignment(Qt::AlignCenter);
    unitLabel->setFixedSize(unit.length() * unitFontSize + 10, IsSmallScreen() ? 30 : 50);
    // The margin keeps the number clear of the label and centres it in the remaining width.
    setTextMargins(0, 0, unitLabel->width(), 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(unitLabel);
    connect(this, SIGNAL(textChanged(QString)), this, SLOT(ChangeLabelP(QString)));
}

void EditParam::FinishEntry()
{
    ownerBox->FinishTyping();
}

void EditParam::ChangeLabelP(const QString& text)
{
    if (!unitLabel)
        return;
    // Estimates 13.5 pixels of half width per character: width 200, label 37 and "12" give (200 -
    // 37 + 27) / 2 = 95.
    unitLabel->move((width() - unitLabel->width() + int(text.length() * 27 * 0.5)) / 2, 1);
}

void EditParam::showEvent(QShowEvent* event)
{
    Edit::showEvent(event);
    ChangeLabelP(text());
}

void EditParam::focusOutEvent(QFocusEvent* event)
{
    emit focusOut();
    Edit::focusOutEvent(event);
}
