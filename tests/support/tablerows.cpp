#include "tablerows.h"

#include <QSqlDatabase>
#include <QSqlQuery>

std::vector<QSqlRecord> TableRows(const QString& file, const QString& table)
{
    const QString connection = QStringLiteral("table-rows");
    std::vector<QSqlRecord> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
            while (query.next())
                rows.push_back(query.record());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}
