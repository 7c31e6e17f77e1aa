/*
 * Asks a yes/no question on one dialog that is reused: AskYes stores the text, exec() shows the
 * box and blocks, and the two buttons end it through accept() or reject(). The message is drawn in
 * paintEvent rather than held in a label.
 */
#include "choosebox.h"

#include "colorbutton.h"
#include "uilayout.h"


ChooseBox* gChooseBox = nullptr;

ChooseBox::ChooseBox(QWidget* parent) : QDialog(parent, Qt::CustomizeWindowHint)
{
    setGeometry(MessageBoxGeometry());
    yesButton = new ColorButton(LangText(122), this, 3);
    noButton = new ColorButton(LangText(123), this, 3);
    if (IsSmallScreen()) {
        yesButton->setGeometry(30, 105, 140, 60);
        noButton->setGeometry(240, 105, 140, 60);
    } else {
        yesButton->setGeometry(100, height() - 150, 220, 100);
        // The 320 is the button's 220 width plus a 100-pixel side margin, matching the left
        // button; 150 leaves 50 pixels below the 100-high buttons.
        noButton->setGeometry(width() - 320, height() - 150, 220, 100);
    }
    connect(yesButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(noButton, SIGNAL(clicked()), this, SLOT(reject()));
    hide();
}

void ChooseBox::setText(const QString& text)
{
    message = text;
}

void ChooseBox::paintEvent(QPaintEvent*)
{
    PaintMessageDialog(this, MessageRect(), message);
}

QRect ChooseBox::MessageRect() const
{
    // The upper half.
    return QRect(QPoint(0, 0), QPoint(width() - 1, height() / 2 - 1));
}

void ChooseBox::showEvent(QShowEvent* event)
{
    // Set again at each show, as the box outlives a single question.
    setGeometry(MessageBoxGeometry());
    ShowAboveEverything(this);
    QDialog::showEvent(event);
}

bool AskYes(const QString& question)
{
    if (!gChooseBox)
        return false;
    gChooseBox->setText(question);
    return gChooseBox->exec() == QDialog::Accepted;
}
