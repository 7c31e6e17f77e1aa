#include "mojuwizard.h"

#include "globals.h"

#include <QPainter>
#include <QPixmap>

MoJuWizard* gMainWindow = nullptr;

MoJuWizard::MoJuWizard(QWidget* parent) : QWidget(parent)
{
    gMainWindow = this;
    gIOThreadRunning = true;
}

void MoJuWizard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (gPixmap[10] && !gPixmap[10]->isNull())
        painter.drawPixmap(rect(), *gPixmap[10]);
    else
        painter.fillRect(rect(), Qt::black);
}
