#include "fontnames.h"

#include <QFontMetrics>

#include <algorithm>

QString FontFamily(const QString& screenName)
{
    if (screenName == QLatin1String("wqy-microhei") || screenName == QLatin1String("wenquanyi"))
        return QStringLiteral("WenQuanYi Micro Hei");
    return screenName;
}

QFont FittedFont(const QFont& font, const QStringList& texts, int width, int minPx)
{
    QFont fitted = font;
    const auto fits = [&] {
        const QFontMetrics metrics(fitted);
        return std::all_of(texts.begin(), texts.end(),
                           [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; });
    };
    for (int px = font.pixelSize(); px > minPx && !fits();)
        fitted.setPixelSize(--px);
    return fitted;
}

QFont FittedFont(const QFont& font, const QString& text, int width, int minPx)
{
    return FittedFont(font, QStringList{text}, width, minPx);
}
