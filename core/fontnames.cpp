/*
 * Maps screen font names to Qt families and shrinks fonts until their text fits. The text
 * overloads pass down to the one with a predicate, which holds the only loop.
 */
#include "fontnames.h"

#include <QFontMetrics>

#include <algorithm>
#include <climits>

QString FontFamily(const QString& screenName)
{
    if (screenName == QLatin1String("wqy-microhei") || screenName == QLatin1String("wenquanyi"))
        return QStringLiteral("WenQuanYi Micro Hei");
    return screenName;
}

QFont FittedFont(const QFont& font, int minPx, const std::function<bool(const QFont&)>& fits)
{
    QFont fitted = font;
    // From 20 pixels with minPx 18, sizes 20 and 19 are tested and 18 is taken untested. A font
    // set in points reports -1 and comes back unchanged.
    for (int px = font.pixelSize(); px > minPx && !fits(fitted);)
        fitted.setPixelSize(--px);
    return fitted;
}

QFont FittedFont(const QFont& font, const QStringList& lines, const QSize& box, int minPx)
{
    return FittedFont(font, minPx, [&](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        if (lines.size() * metrics.height() > box.height())
            return false;
        return std::all_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return metrics.horizontalAdvance(line) <= box.width(); });
    });
}

QFont FittedFont(const QFont& font, const QStringList& texts, int width, int minPx)
{
    // INT_MAX switches off the height limit, so only the width counts.
    return FittedFont(font, texts, QSize(width, INT_MAX), minPx);
}

QFont FittedFont(const QFont& font, const QString& text, int width, int minPx)
{
    return FittedFont(font, QStringList{text}, width, minPx);
}
