#include "uilayout.h"

#include "fontnames.h"
#include "globals.h"
#include "langtext.h"
#include "mainwindowbase.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

QSize gTestScreenSize;

QSize CurrentScreenSize()
{
    if (gTestScreenSize.isValid())
        return gTestScreenSize;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry().size();
    return QSize(1024, 768);
}

}  // namespace

int ScreenWidth() { return CurrentScreenSize().width(); }
int ScreenHeight() { return CurrentScreenSize().height(); }
bool IsSmallScreen() { return ScreenWidth() <= 1024; }
void SetScreenSizeForTest(const QSize& size) { gTestScreenSize = size; }

QFont KitFont(const QString& screenName, int pixelSize)
{
    QFont font(FontFamily(screenName));
    font.setPixelSize(pixelSize);
    return font;
}

QString LangText(int row)
{
    return gLangText[row][gLanguage];
}

QRect CentredOnScreen(const QSize& size)
{
    return QRect(ScreenWidth() / 2 - size.width() / 2, ScreenHeight() / 2 - size.height() / 2, size.width(),
                 size.height());
}

QRect MessageBoxGeometry()
{
    return CentredOnScreen(IsSmallScreen() ? QSize(420, 180) : QSize(750, 370));
}

void PaintBackground(QPainter& painter, const QWidget* widget)
{
    if (gPixmap[10])
        painter.drawPixmap(widget->rect(), *gPixmap[10]);
}

void PaintWhiteBorder(QPainter& painter, const QWidget* widget)
{
    painter.setPen(QPen(Qt::white, 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, widget->width() - 2, widget->height() - 2);
}

void PaintMessageDialog(QWidget* dialog, const QRect& textRect, const QString& message)
{
    QPainter painter(dialog);
    PaintBackground(painter, dialog);
    painter.setPen(Qt::red);
    painter.setFont(KitFont(QStringLiteral("wqy-microhei"), IsSmallScreen() ? 20 : 40));
    painter.drawText(textRect, Qt::AlignCenter, message);
    PaintWhiteBorder(painter, dialog);
}

QLineEdit* CurrentEdit()
{
    return gMainWindowBase ? gMainWindowBase->currentEdit.data() : nullptr;
}
