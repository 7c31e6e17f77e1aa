/*
 * Reads tables and runs single statements on SQLite files for tests, with a named connection that
 * is added, closed and removed inside each call. The row lookup by name filters the result of the
 * full table read, so it loads the whole table every time.
 */
#include "tablerows.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

std::vector<QSqlRecord> TableRows(const QString& file, const QString& table)
{
    const QString connection = QStringLiteral("table-rows");
    std::vector<QSqlRecord> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        // Without this option SQLite would create an absent file on opening.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            // The table name goes into the text because SQL placeholders can stand only for
            // values.
            query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
            while (query.next())
                rows.push_back(query.record());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

QSqlRecord NamedRow(const QString& file, const QString& table, const QString& name)
{
    for (const QSqlRecord& row : TableRows(file, table))
        if (row.value(QStringLiteral("name")).toString() == name)
            return row;
    return QSqlRecord();
}

bool ExecOnFile(const QString& file, const QString& statement, const QVariantList& values)
{
    const QString connection = QStringLiteral("exec-on-file");
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            done = query.prepare(statement);
            for (const QVariant& value : values)
                query.addBindValue(value);
            // A failed prepare skips exec and keeps the result false.
            done = done && query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return done;
}
