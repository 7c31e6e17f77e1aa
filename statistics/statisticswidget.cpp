/*
 * Lays out the statistics screen and passes the operator's choices to the store. Showing the
 * widget rebuilds the day list and selects row 0; a tapped row makes UpdateRecord set the store's
 * shown day, from memory for row 0 or from an archive file otherwise, and then the tab in front
 * redraws from it. The export goes through the same shown day: it is turned into a workbook, moved
 * onto the mounted stick and the stick is released again.
 */
#include "statisticswidget.h"

#include "camereatabwidget.h"
#include "cameraglobals.h"
#include "choosebox.h"
#include "colorbutton.h"
#include "commandrunner.h"
#include "durablefiles.h"
#include "resstatistics.h"
#include "statisticsexport.h"
#include "uilayout.h"
#include "usbdisk.h"
#include "warnbox.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSqlQuery>
#include <QTabWidget>
#include <QThread>

#include <glog/logging.h>

#include <algorithm>

StatisticsWidget* gStatisticsWidget = nullptr;

namespace {

const QString kArchiveConnection = QStringLiteral("dbListRes");
const QString kArchiveFolder = QStringLiteral("./ResStatistics");
constexpr int kCommandTimeoutMs = 30000;

QString ArchivePath(const QString& day)
{
    return QStringLiteral("%1//%2.db").arg(QDir(kArchiveFolder).absolutePath(), day);
}

}  // namespace

StatisticsWidget::StatisticsWidget(QWidget* parent) : QWidget(parent)
{
    const bool small = IsSmallScreen();
    setGeometry(CentredOnScreen(QSize(ScreenWidth(), ScreenHeight())));
    // Over the main window's own background: the charts and figures are
    // read on a light ground.
    setAutoFillBackground(true);
    QPalette light = palette();
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(light);

    const int listWidth = std::max(115, WidthScaled(180));
    const int tabAreaWidth = ScreenWidth() - listWidth - 30;

    tabWidget = new QTabWidget(this);
    QStringList cameraCaptions;
    // The bound is inclusive because the all-cameras tab comes on top: 4 cameras make 5 tabs.
    // Positions in cameraTabs and tabWidget stay the same.
    for (int i = 0; i <= std::clamp(gCameraCount, 0, 8); ++i) {
        auto* tab = new CamereaTabWidget(TabTarget(i), tabWidget);
        tab->setStyleSheet(TabBarStyle(tab->Captions(), tabAreaWidth));
        cameraTabs << tab;
        tabWidget->addTab(tab, CameraTabCaption(i));
        cameraCaptions << CameraTabCaption(i);
    }
    tabWidget->setStyleSheet(TabBarStyle(cameraCaptions, tabAreaWidth));

    dayList = new QListWidget(this);
    dayList->setFixedWidth(listWidth);
    dayList->setFont(KitFont(QStringLiteral("wqy-microhei"), small ? 16 : 20));
    // Rows and scroll bar sized for a gloved finger.
    dayList->setStyleSheet(QStringLiteral("QListWidget::item{min-height: %1px;} QScrollBar:vertical{width: %2px;}")
                               .arg(small ? 40 : 50)
                               .arg(small ? 28 : 36));
    dayList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(dayList, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(UpdateRecord(QListWidgetItem*)));

    const QSize buttonSize = small ? QSize(200, 40) : QSize(300, 50);
    returnButton = new ColorButton(LangText(58), this, 3);
    returnButton->setFixedSize(buttonSize);
    connect(returnButton, SIGNAL(clicked()), this, SLOT(SlotConfirm()));
    exportButton = new ColorButton(LangText(326), this, 3);
    exportButton->setFixedSize(buttonSize);
    connect(exportButton, SIGNAL(clicked()), this, SLOT(SlotExportData()));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(returnButton);
    buttons->addStretch(1);
    buttons->addWidget(exportButton);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(dayList, 0, 0);
    layout->addWidget(tabWidget, 0, 1);
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(1, 1);

    // This only registers the connection; UpdateRecord gives it a file each time an archived day
    // is chosen.
    archiveDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kArchiveConnection);
}

StatisticsWidget::~StatisticsWidget()
{
    if (gStatisticsWidget == this)
        gStatisticsWidget = nullptr;
    archiveDb.close();
    // The member must let go of the connection before removeDatabase, otherwise Qt warns that it
    // is still in use.
    archiveDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(kArchiveConnection);
}

void StatisticsWidget::showEvent(QShowEvent* event)
{
    // Runs on every show, so a screen that was hidden and shown again is back on the running day,
    // whatever was selected before.
    RefreshDbList();
    QWidget::showEvent(event);
}

void StatisticsWidget::RefreshDbList()
{
    dayList->clear();
    if (gResStatistics)
        dayList->addItem(gResStatistics->dayName);
    QStringList archived =
        QDir(kArchiveFolder).entryList({QStringLiteral("*.db")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Names of the form yyyy-MM-dd sort by date, so reversing the ascending order puts the newest
    // day first.
    std::reverse(archived.begin(), archived.end());
    for (QString name : archived) {
        name.chop(3);
        dayList->addItem(name);
    }
    // Setting the row does not emit itemClicked, so the record is loaded by the direct call. With
    // an empty list item(0) is null and UpdateRecord returns.
    dayList->setCurrentRow(0);
    UpdateRecord(dayList->item(0));
}

void StatisticsWidget::UpdateRecord(QListWidgetItem* item)
{
    if (!gResStatistics || !item)
        return;
    // The row decides, not the text: an archive that carries the same name as the running day is
    // still read from its file.
    if (dayList->currentRow() != 0) {
        // A new file name and new options take effect only when the connection is opened again, so
        // the previous archive is closed first.
        archiveDb.close();
        archiveDb.setDatabaseName(ArchivePath(item->text()));
        // An archive is only read: opening it never makes or changes a file.
        archiveDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!archiveDb.open()) {
            LOG(WARNING) << "Statistics archive " << item->text().toStdString() << " does not open";
            return;
        }
        // The query lives only in this block and is gone before the connection is closed for the
        // next day.
        QSqlQuery archive(archiveDb);
        gResStatistics->ShowArchivedDay(archive);
    } else {
        gResStatistics->ShowCurrentDay();
    }
    if (auto* tab = qobject_cast<CamereaTabWidget*>(tabWidget->currentWidget()))
        tab->RefreshShownPage();
}

void StatisticsWidget::RefreshCurrentPage()
{
    // While an archived day is selected the shown set must stay as it is; taking the running day
    // here would swap the figures under the operator.
    if (!gResStatistics || dayList->currentRow() != 0)
        return;
    gResStatistics->ShowCurrentDay();
    if (auto* tab = qobject_cast<CamereaTabWidget*>(tabWidget->currentWidget()))
        tab->RefreshShownPage();
}

void StatisticsWidget::SlotConfirm()
{
    hide();
}

void StatisticsWidget::SlotExportData()
{
    // The screen is hidden during the dialogs and comes back on each way out. Because showing it
    // selects the running day again, ExportTo has to run before show(), while the chosen day is
    // still current.
    hide();
    if (!AskYes(LangText(324))) {
        show();
        return;
    }
    // Without a stick the user is asked to insert one (row 320).
    const QString mountPoint = MountUsbDiskOrGiveUp([] { return AskYes(LangText(320)); });
    if (mountPoint.isEmpty()) {
        show();
        return;
    }
    ShowWarning(LangText(ExportTo(mountPoint) ? 147 : 615));
    show();
}

bool StatisticsWidget::ExportTo(const QString& mountPoint)
{
    CommandRunner& run = CommandRunner::Instance();
    // Dots stand between hours, minutes and seconds because FAT file systems do not allow a colon
    // in a name.
    const QString stamp = gResStatistics ? gResStatistics->Now().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss")) : QString();
    const QListWidgetItem* day = dayList->currentItem();
    // The workbook is first written to a local file named by the stamp alone; the ".xls" ending is
    // added by the move. Without a store or a selected day nothing is written.
    bool ok = gResStatistics && day && WriteWholeFile(stamp, StatisticsWorkbook(*gResStatistics, day->text()));
    if (ok) {
        ok = run.ExecuteWithin(QStringLiteral("mv"), {stamp, mountPoint + QStringLiteral("/") + stamp + QStringLiteral(".xls")},
                               kCommandTimeoutMs) == 0;
        if (!ok) {
            LOG(ERROR) << "Statistics export not moved onto the stick";
            // After a failed move the local file is removed, so failed exports do not pile up in
            // the working folder.
            QFile::remove(stamp);
        }
    }
    QThread::msleep(300);
    // Sync and unmount run even when writing or moving failed, so that the stick is not left
    // mounted. The result is true only if all steps worked; a file that was copied but not synced
    // counts as a failure.
    const bool synced = run.ExecuteWithin(QStringLiteral("sync"), {}, kCommandTimeoutMs) == 0;
    const bool unmounted = run.ExecuteWithin(QStringLiteral("umount"), {mountPoint}, kCommandTimeoutMs) == 0;
    if (!synced || !unmounted)
        LOG(ERROR) << "Statistics export: the stick was not synced or unmounted";
    return ok && synced && unmounted;
}
