#pragma once

#include <QSqlRecord>
#include <QString>

#include <vector>

// Every row of a table of a SQLite file, in rowid order; none when the file
// or the table is missing. Opens the file read only on a connection of its
// own, so it may read a file the program under test is writing, and never
// makes a missing one.
std::vector<QSqlRecord> TableRows(const QString& file, const QString& table);
