#include "fontnames.h"

QString FontFamily(const QString& screenName)
{
    if (screenName == QLatin1String("wqy-microhei") || screenName == QLatin1String("wenquanyi"))
        return QStringLiteral("WenQuanYi Micro Hei");
    return screenName;
}
