/*
 * Gives the dialogs and widgets their common measures, fonts, texts and painting. Sizes follow
 * from the stored screen size, which picks the small or the large layout. Captions and messages
 * are fitted by trying smaller fonts, and a caption may also be broken into two lines. The
 * painting helpers build on each other, with the background drawn first and the border last.
 */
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

#include <cstdlib>

// The kit follows the screen size the main window stored at start-up.
int ScreenWidth() { return gShowW; }
int ScreenHeight() { return gShowH; }
bool IsSmallScreen() { return ScreenWidth() <= 1024; }
// Multiplied before dividing, since the integer quotient alone would be 0: 180 on a 1280-pixel
// screen gives 120.
int WidthScaled(int length) { return ScreenWidth() >= 1920 ? length : length * ScreenWidth() / 1920; }
int StatusBarHeight() { return IsSmallScreen() ? 50 : WidthScaled(180); }

void SetScreenSizeForTest(const QSize& size)
{
    QSize screen = size;
    // Only a negative side makes a QSize invalid, as in a default-constructed one; QSize(0, 0) is
    // stored as it is. Without a primary screen the fallback selects the small layout.
    if (!screen.isValid()) {
        QScreen* primary = QGuiApplication::primaryScreen();
        screen = primary ? primary->geometry().size() : QSize(1024, 768);
    }
    gShowW = screen.width();
    gShowH = screen.height();
}

QFont KitFont(const QString& screenName, int pixelSize)
{
    QFont font(FontFamily(screenName));
    font.setPixelSize(pixelSize);
    return font;
}

QFont FittingFont(const QStringList& lines, int pixelSize, const QSize& box, int smallestPx)
{
    return FittedFont(KitFont(QStringLiteral("wqy-microhei"), pixelSize), lines, box, smallestPx);
}

namespace {

// At the space or after the separator ("↔", "/", "-", "・") nearest the
// middle, or in the middle where there is none (Chinese and Japanese).
QStringList TwoLines(const QString& text)
{
    const QString trimmed = text.trimmed();
    const int middle = trimmed.size() / 2;
    int best = -1;
    bool space = false;
    // i is where the second line would start; from 1 on, the first line is never empty. On equal
    // distance the earlier break stays.
    for (int i = 1; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i - 1];
        const bool isSpace = trimmed[i] == QLatin1Char(' ');
        const bool after =
            c == QChar(0x2194) || c == QLatin1Char('/') || c == QLatin1Char('-') || c == QChar(0x30FB);
        if ((isSpace || after) && (best < 0 || std::abs(i - middle) < std::abs(best - middle))) {
            best = i;
            space = isSpace;
        }
    }
    if (best < 0)
        best = (trimmed.size() + 1) / 2;
    // A space at the break is dropped, a separator stays on the first line: "Exposure time" gives
    // "Exposure" and "time", "Gain/Offset" gives "Gain/" and "Offset". Without either, five
    // characters split into three and two.
    return {trimmed.left(best), trimmed.mid(space ? best + 1 : best)};
}

}  // namespace

QString ReadableLines(const QString& text, int pixelSize, const QSize& box, int smallestPx, int readablePx)
{
    const QFont oneLine = FittingFont({text}, pixelSize, box, smallestPx);
    // Text that is readable already, has its own line breaks or is too short to split stays as it
    // is.
    if (oneLine.pixelSize() >= readablePx || text.contains(QLatin1Char('\n')) || text.trimmed().size() < 2)
        return text;
    const QStringList lines = TwoLines(text);
    const QFont twoLines = FittingFont(lines, pixelSize, box, smallestPx);
    // Two lines must gain font size; otherwise the break would bring nothing.
    return twoLines.pixelSize() > oneLine.pixelSize() ? lines.join(QLatin1Char('\n')) : text;
}

QString LangText(int row)
{
    // Both indexes go straight into the table, so they must lie within it.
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
    // The pen and brush stay changed in the caller's painter. The pen is centred on the outline,
    // so part of its width falls outside the widget and is clipped.
    painter.setPen(QPen(Qt::white, 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, widget->width() - 2, widget->height() - 2);
}

QFont MessageFont(const QRect& textRect, const QString& message)
{
    // A long message gets a smaller font rather than running over the edge.
    const int size = IsSmallScreen() ? 20 : 40;
    // Shrinks to half the normal size at most, 10 or 20 pixels.
    return FittedFont(KitFont(QStringLiteral("wqy-microhei"), size), size / 2, [&](const QFont& font) {
        const QRect needed = QFontMetrics(font).boundingRect(textRect, Qt::AlignCenter, message);
        // Keeps 8 pixels spare each way. Without a word-wrap flag only line breaks in the message
        // start new lines, so a long line has to fit by its font.
        return needed.height() <= textRect.height() - 8 && needed.width() <= textRect.width() - 8;
    });
}

void PaintMessageDialog(QWidget* dialog, const QRect& textRect, const QString& message)
{
    // A painter on a widget works only during its paint event, so this must be called from the
    // dialog's paintEvent.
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
