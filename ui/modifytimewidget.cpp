/*
 * Puts a date and time editor without caption into a ChooseBox and renames its two buttons;
 * loading the current time and applying the edited one are left to the user of dateTimeEdit.
 */
#include "modifytimewidget.h"

#include "colorbutton.h"
#include "editdatetime.h"
#include "uilayout.h"

#include <QPainter>

ModifyTimeWidget::ModifyTimeWidget(QWidget* parent) : ChooseBox(parent)
{
    yesButton->setText(LangText(121));
    noButton->setText(LangText(124));
    dateTimeEdit = new EditDateTime(QString(), this);
    // The editor's own fixed-size layout decides its final size.
    if (IsSmallScreen())
        dateTimeEdit->setGeometry(0, 0, 150, 40);
    else
        dateTimeEdit->setGeometry(0, 50, 280, 60);
}

void ModifyTimeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, this);
}
