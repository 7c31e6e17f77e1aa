#include "uilayout.h"

#include "fontnames.h"
#include "globals.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "visionlib.h"

#include <QGuiApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// The kit follows the screen size the main window stored at start-up.
int ScreenWidth() { return gShowW; }
int ScreenHeight() { return gShowH; }
bool IsSmallScreen() { return ScreenWidth() <= 1024; }
int WidthScaled(int length) { return ScreenWidth() >= 1920 ? length : length * ScreenWidth() / 1920; }
int StatusBarHeight() { return IsSmallScreen() ? 50 : WidthScaled(180); }

namespace {

QSize gTestScreenSize;

}  // namespace

void SetScreenSizeForTest(const QSize& size)
{
    gTestScreenSize = size;
    const QSize screen = PanelScreenSize();
    gShowW = screen.width();
    gShowH = screen.height();
}

QSize PanelScreenSize()
{
    if (gTestScreenSize.isValid())
        return gTestScreenSize;
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().size() : QSize(1024, 768);
}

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

QFont MessageFont(const QRect& textRect, const QString& message)
{
    // A long message gets a smaller font rather than running over the edge.
    int size = IsSmallScreen() ? 20 : 40;
    QFont font = KitFont(QStringLiteral("wqy-microhei"), size);
    const int smallest = size / 2;
    while (size > smallest) {
        const QRect needed = QFontMetrics(font).boundingRect(textRect, Qt::AlignCenter, message);
        if (needed.height() <= textRect.height() - 8 && needed.width() <= textRect.width() - 8)
            break;
        font = KitFont(QStringLiteral("wqy-microhei"), --size);
    }
    return font;
}

void PaintMessageDialog(QWidget* dialog, const QRect& textRect, const QString& message)
{
    QPainter painter(dialog);
    PaintBackground(painter, dialog);
    painter.setPen(Qt::red);
    painter.setFont(MessageFont(textRect, message));
    painter.drawText(textRect, Qt::AlignCenter, message);
    PaintWhiteBorder(painter, dialog);
}

void ShowAboveEverything(QWidget* widget)
{
    widget->raise();
}

QLineEdit* CurrentEdit()
{
    return gMainWindowBase ? gMainWindowBase->currentEdit.data() : nullptr;
}
