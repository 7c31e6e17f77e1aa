// Builds an SQLite database from an SQL text: makedb <script.sql> <out.db>.
// An existing output is replaced only once the new one is complete.
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cstdio>

// Runs the script statement by statement into a database named like the target plus ".part", then
// renames it into place. The first failing statement ends the run and deletes the partial
// database, leaving an existing target as it was. The exit code is 2 for wrong arguments, 1 for a
// failure and 0 for success.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: makedb <script.sql> <out.db>\n");
        return 2;
    }
    QFile script(QString::fromLocal8Bit(argv[1]));
    if (!script.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "makedb: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString target = QString::fromLocal8Bit(argv[2]);
    const QString partial = target + QStringLiteral(".part");
    // SQLite would open a leftover partial file and add to it, so a CREATE TABLE could meet its
    // own table.
    QFile::remove(partial);

    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("makedb"));
        db.setDatabaseName(partial);
        if (!db.open()) {
            std::fprintf(stderr, "makedb: %s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        // Statements end with ";" at the end of a line.
        const QStringList statements = QString::fromUtf8(script.readAll()).split(QRegExp(QStringLiteral(";\\s*\\n")));
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            QString sql;
            for (const QString& line : statement.split(QLatin1Char('\n')))
                if (!line.trimmed().startsWith(QLatin1String("--")))
                    sql += line + QLatin1Char('\n');
            sql = sql.trimmed();
            // The split drops the separators, but a final ";" without a newline stays: "a;\nb;"
            // gives "a" and "b;".
            if (sql.endsWith(QLatin1Char(';')))
                sql.chop(1);
            // Comment-only pieces and the rest after the last separator end up empty.
            if (sql.isEmpty())
                continue;
            if (!query.exec(sql)) {
                std::fprintf(stderr, "makedb: %s\n  in: %s\n", qPrintable(query.lastError().text()), qPrintable(sql));
                ok = false;
                break;
            }
        }
        db.close();
    }
    // Qt wants no live db or query on the connection here, hence the block above.
    QSqlDatabase::removeDatabase(QStringLiteral("makedb"));
    if (!ok) {
        QFile::remove(partial);
        return 1;
    }
    // QFile::rename does not overwrite an existing file.
    QFile::remove(target);
    return QFile::rename(partial, target) ? 0 : 1;
}
