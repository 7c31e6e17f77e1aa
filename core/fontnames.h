#pragma once

#include <QString>

// Screens name their fonts by the installed file name ("wqy-microhei",
// "wenquanyi"); Qt resolves families, not file names. This maps one to the
// other in one place.
QString FontFamily(const QString& screenName);
