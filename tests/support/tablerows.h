#pragma once

#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <vector>

// Every row of a table of a SQLite file, in rowid order; none when the file
// or the table is missing. Opens the file read only on a connection of its
// own, so it may read a file the program under test is writing, and never
// makes a missing one.
std::vector<QSqlRecord> TableRows(const QString& file, const QString& table);
// The first row of the table whose column "name" holds `name` (the key of
// the parameter and statistics tables); an empty record when there is none.
QSqlRecord NamedRow(const QString& file, const QString& table, const QString& name);

// Runs one statement on a SQLite file, its values bound in order, on a
// connection of its own; false when the file does not open or the statement
// fails.
bool ExecOnFile(const QString& file, const QString& statement, const QVariantList& values = {});
