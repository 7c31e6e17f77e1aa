#include "mojuwizard.h"

#include "globals.h"
#include "visionlib.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

MoJuWizard* gMainWindow = nullptr;

MoJuWizard::MoJuWizard(QWidget* parent) : QWidget(parent)
{
    gMainWindow = this;
    // A panel has no window manager to honour "full screen": take the
    // screen's size ourselves.
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        gShowW = screen->geometry().width();
        gShowH = screen->geometry().height();
    }
    setFixedSize(gShowW, gShowH);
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
