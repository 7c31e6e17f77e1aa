// The Records page: the operation record of today (the main window's
// "RECORD.db") and of the archived days in its record folder.

#include "wizardparawidget.h"

#include "langtext.h"
#include "mojuwizard.h"
#include "uilayout.h"

#include <QHeaderView>
#include <QListWidget>
#include <QSqlTableModel>
#include <QTableView>

namespace {

QDir RecordFolder()
{
    return gMainWindow ? gMainWindow->recordDir : QDir(QStringLiteral("./RECORD"));
}

}  // namespace

void WizardParaWidget::SlotToRecord()
{
    if (currentPage == 5)
        return;
    recordDayList->clear();
    recordDayList->addItem(MoJuWizard::Now().date().toString(QStringLiteral("yyyy-MM-dd")));
    // Day files are named by their date, so the last by name is the newest.
    const QStringList days = RecordFolder().entryList({QStringLiteral("*.db")},
                                                      QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto day = days.crbegin(); day != days.crend(); ++day)
        recordDayList->addItem(day->left(day->size() - 3));
    recordDayList->setCurrentRow(0);
    UpdateRecord(recordDayList->item(0));
    currentPage = 5;
    DoChangePage();
}

void WizardParaWidget::UpdateRecord(QListWidgetItem*)
{
    recordTable->setModel(nullptr);
    delete recordModel;
    recordModel = nullptr;

    const int row = recordDayList->currentRow();
    QSqlDatabase db;
    if (row == 0) {
        db = QSqlDatabase::database(QStringLiteral("dbRecord"), false);
    } else {
        const QListWidgetItem* item = recordDayList->item(row);
        if (!item)
            return;
        listDb.close();
        listDb.setDatabaseName(
            QStringLiteral("%1//%2.db").arg(RecordFolder().absolutePath(), item->text()));
        // Read only: a day file that has gone is not made again as an
        // empty one, and an archive is never written from here.
        listDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!listDb.open())
            return;
        db = listDb;
    }

    recordModel = new QSqlTableModel(this, db);
    recordModel->setEditStrategy(QSqlTableModel::OnManualSubmit);
    recordModel->setTable(QStringLiteral("RECORD"));
    recordModel->setSort(0, Qt::DescendingOrder);
    recordModel->select();
    const int headers[3] = {288, 289, 290};
    for (int column = 0; column < 3; ++column)
        recordModel->setHeaderData(column, Qt::Horizontal, LangText(headers[column]));
    recordTable->setModel(recordModel);
    recordTable->verticalHeader()->hide();
    // Small layout: the user column is wide enough for "Unlogged".
    const int widths[2][3] = {{70, 80, 390}, {120, 125, 1330}};
    for (int column = 0; column < 3; ++column)
        recordTable->setColumnWidth(column, layout.X(widths[layout.small ? 0 : 1][column]));
}
