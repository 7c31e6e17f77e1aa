/*
 * Reads the remarks column of an SQLite file through a short-lived named connection and returns
 * the values as text.
 */
#include "recordremarks.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

QStringList RecordRemarks(const QString& file)
{
    const QString connection = QStringLiteral("record-remarks");
    QStringList remarks;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT remarks FROM RECORD ORDER BY rowid"));
            while (query.next())
                remarks << query.value(0).toString();
        }
        db.close();
    }
    // The inner block has already destroyed the handle and the query; Qt warns when a connection
    // is removed while still in use.
    QSqlDatabase::removeDatabase(connection);
    return remarks;
}
