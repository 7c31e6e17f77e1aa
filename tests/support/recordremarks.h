#pragma once

#include <QString>
#include <QStringList>

// The remarks of table RECORD of an operation-record file, in the order
// written; empty when the file cannot be read. Opens its own connection, so
// it may read a file the program under test is writing.
QStringList RecordRemarks(const QString& file);
