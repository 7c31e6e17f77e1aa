#pragma once

#include <QList>
#include <QWidget>

class Chart;
class ChartView;
class ComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

// The temperature chart screen: one curve at a time, chosen by camera,
// detection step, ROI and, for the running day, the visible span; the day
// list on the left picks the running day or an archived one. One chart per
// camera view, reached by camera index. It covers the main window it is a
// child of; Exit hides it. Made once, on first use; never destroyed by the
// program.
class TemperatureChartWidget : public QWidget {
    Q_OBJECT
public:
    explicit TemperatureChartWidget(QWidget* parent = nullptr);
    ~TemperatureChartWidget() override;

    // Lists the running day (row 0) and the archived days, newest first,
    // and shows the running day.
    void RefreshDbList();

    void OnCameraChanged(int index);
    void OnStepChanged(int index);
    void OnRoiChanged(int index);
    void OnSpanChanged(int index);
    void OnDayChanged(QListWidgetItem* item);

    QList<Chart*> charts;
    QList<ChartView*> chartViews;
    QStackedWidget* chartStack = nullptr;
    ComboBox* cameraCombo = nullptr;
    ComboBox* stepCombo = nullptr;
    ComboBox* roiCombo = nullptr;
    ComboBox* spanCombo = nullptr;
    QPushButton* exitButton = nullptr;
    QListWidget* dayList = nullptr;
    int camera = 0;
    int step = 0;
    int roi = 0;
    qint64 spanSeconds = 1800;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The chosen curve on the shown camera's chart.
    void ShowChosen();
    // A new running day: an open screen lists the day that ended; the
    // curves on display go on.
    void OnLiveDayStarted();
};

extern TemperatureChartWidget* gTemperatureChartWidget;
