#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Screens name their fonts by the installed file name ("wqy-microhei",
// "wenquanyi"); Qt resolves families, not file names. This maps one to the
// other in one place.
QString FontFamily(const QString& screenName);

// The font at the largest pixel size, from its own down to minPx, at which
// every text takes at most `width` pixels in one line; at minPx when none
// does (a font already at or below minPx stays as it is). Texts of one kind
// share the size rather than one long text standing out.
QFont FittedFont(const QFont& font, const QStringList& texts, int width, int minPx);
QFont FittedFont(const QFont& font, const QString& text, int width, int minPx);
