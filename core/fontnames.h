#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// Screens name their fonts by the installed file name ("wqy-microhei",
// "wenquanyi"); Qt resolves families, not file names. This maps one to the
// other in one place.
QString FontFamily(const QString& screenName);

// The one shrink-the-font-until-it-fits rule of the screens: the font at the
// largest pixel size, from its own down to minPx, that `fits`; at minPx when
// none does (a font already at or below minPx stays as it is). The size at
// minPx itself is not asked: it is the last resort either way.
QFont FittedFont(const QFont& font, int minPx, const std::function<bool(const QFont&)>& fits);
// Every line at most the box's width and the lines together, one font
// height each, at most its height.
QFont FittedFont(const QFont& font, const QStringList& lines, const QSize& box, int minPx);
// Every text at most `width` pixels in one line. Texts of one kind share
// the size rather than one long text standing out.
QFont FittedFont(const QFont& font, const QStringList& texts, int width, int minPx);
QFont FittedFont(const QFont& font, const QString& text, int width, int minPx);
