#include "colorbutton.h"

#include "globals.h"
#include "langtext.h"
#include "uilayout.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <cstdlib>

namespace {

constexpr int kSmallestCaption = 10;

int CaptionPixelSize(int sizeClass)
{
    const bool chinese = gLanguage == 0;
    if (IsSmallScreen())
        return chinese ? 16 : 13;
    if (sizeClass == 4)
        return chinese ? 33 : 30;
    return chinese ? 27 : 22;
}

}  // namespace

ColorButton::ColorButton(const QString& text, QWidget* parent, int sizeClass)
    : QPushButton(text, parent), sizeClass(sizeClass), hasOwnPixmap(false)
{
}

ColorButton::ColorButton(const QPixmap& pixmap, QWidget* parent)
    : QPushButton(parent), sizeClass(3), hasOwnPixmap(true), ownPixmap(pixmap)
{
}

namespace {

// Below this a caption is hard to read; a long one takes two lines first.
constexpr int kReadableCaption = 12;

// The largest font, from the size class's down to the smallest, at which
// every line of the caption fits the button.
QFont FittingFont(const QStringList& lines, int pixelSize, const QSize& button)
{
    QFont font = KitFont(QStringLiteral("wqy-microhei"), pixelSize);
    auto fits = [&] {
        const QFontMetrics metrics(font);
        if (lines.size() * metrics.height() > button.height())
            return false;
        for (const QString& line : lines)
            if (metrics.horizontalAdvance(line) > button.width() - 4)
                return false;
        return true;
    };
    while (pixelSize > kSmallestCaption && !fits())
        font = KitFont(QStringLiteral("wqy-microhei"), --pixelSize);
    return font;
}

// The caption in two lines: at the space or after the separator ("↔",
// "/", "-", "・") nearest its middle, or in its middle where it has none.
QStringList TwoLines(const QString& text)
{
    const QString trimmed = text.trimmed();
    const int middle = trimmed.size() / 2;
    int best = -1;
    bool space = false;
    for (int i = 1; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i - 1];
        const bool isSpace = trimmed[i] == QLatin1Char(' ');
        const bool after = c == QChar(0x2194) || c == QLatin1Char('/') || c == QLatin1Char('-') || c == QChar(0x30FB);
        if ((isSpace || after) && (best < 0 || std::abs(i - middle) < std::abs(best - middle))) {
            best = i;
            space = isSpace;
        }
    }
    if (best < 0)
        best = (trimmed.size() + 1) / 2;
    return {trimmed.left(best), trimmed.mid(space ? best + 1 : best)};
}

}  // namespace

QString ColorButton::CaptionPaintText() const
{
    const QFont oneLine = FittingFont({text()}, CaptionPixelSize(sizeClass), size());
    if (oneLine.pixelSize() >= kReadableCaption || text().contains(QLatin1Char('\n')))
        return text();
    const QStringList lines = TwoLines(text());
    const QFont twoLines = FittingFont(lines, CaptionPixelSize(sizeClass), size());
    return twoLines.pixelSize() > oneLine.pixelSize() ? lines.join(QLatin1Char('\n')) : text();
}

QFont ColorButton::CaptionPaintFont() const
{
    // A caption too long for a narrow button takes a smaller font, or two
    // lines, rather than losing its ends.
    const QString caption = CaptionPaintText();
    if (caption == text()) {
        int pixelSize = CaptionPixelSize(sizeClass);
        QFont font = KitFont(QStringLiteral("wqy-microhei"), pixelSize);
        while (pixelSize > kSmallestCaption && QFontMetrics(font).horizontalAdvance(text()) > width() - 4)
            font = KitFont(QStringLiteral("wqy-microhei"), --pixelSize);
        return font;
    }
    return FittingFont(caption.split(QLatin1Char('\n')), CaptionPixelSize(sizeClass), size());
}

void ColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (hasOwnPixmap) {
        painter.drawPixmap(rect(), ownPixmap);
        return;
    }
    if (const QPixmap* picture = gPixmap[isDown() ? 3 : 2])
        painter.drawPixmap(rect(), *picture);
    painter.setPen(Qt::white);
    painter.setFont(CaptionPaintFont());
    painter.drawText(rect(), Qt::AlignCenter, CaptionPaintText());
}

void SetButtonAutoRepeat(QAbstractButton* button)
{
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(300);
    button->setAutoRepeatInterval(50);
}
