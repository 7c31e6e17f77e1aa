#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QWidget>

class CamereaTabWidget;
class ColorButton;
class QListWidget;
class QListWidgetItem;
class QTabWidget;

// The statistics screen over the whole main window: a list of days (the
// running day, then the archived days newest first), one tab per camera
// and one for all cameras with a page per step, a Return button that leaves
// it and an Export button that writes the day in view to a USB stick. It
// keeps no counts of its own: every number comes from the store's shown day.
class StatisticsWidget : public QWidget {
    Q_OBJECT
public:
    // Built for the cameras, steps and machine type at construction; fills
    // the screen (placed at the top left of the main window when that is
    // its parent).
    explicit StatisticsWidget(QWidget* parent = nullptr);
    ~StatisticsWidget() override;

    // Rebuilds the day list and shows the running day.
    void RefreshDbList();
    // When the running day is in view: takes it again from the store and
    // refreshes the page in view. After every count.
    void RefreshCurrentPage();

    QTabWidget* tabWidget;
    QList<CamereaTabWidget*> cameraTabs;
    QListWidget* dayList;
    QSqlDatabase archiveDb;
    ColorButton* returnButton;
    ColorButton* exportButton;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void SlotConfirm();
    void UpdateRecord(QListWidgetItem* item);
    void SlotExportData();

private:
    // The export after the operator said yes: false when the file could
    // not be written, moved onto the stick, synced or unmounted.
    bool ExportTo(const QString& mountPoint);
};

// Made on first use by whoever shows it; null until then.
extern StatisticsWidget* gStatisticsWidget;
