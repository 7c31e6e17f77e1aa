/*
 * Forwards each report of a detection engine to the global object that keeps it, holding no state,
 * so one instance serves every view.
 */
#include "mainwindowdetectservices.h"

#include "chart.h"
#include "mainwindowbase.h"
#include "network.h"
#include "temperaturechartdata.h"
#include "temperaturechartwidget.h"

namespace {

TemperatureChartWidget* ChartWidget()
{
    if (!gTemperatureChartWidget)
        gTemperatureChartWidget = new TemperatureChartWidget;
    return gTemperatureChartWidget;
}

}  // namespace

void MainWindowDetectServices::InsertRecord(const QString& text)
{
    // Null once the main window is destroyed; the text is then dropped.
    if (gMainWindowBase)
        gMainWindowBase->InsertRecord(text);
}

bool MainWindowDetectServices::ResultsWanted()
{
    return NetClient()->LinkState() >= 1;
}

// Appends whatever the link state; only ResultsWanted() tests that.
void MainWindowDetectServices::AppendResult(const RoiResultRecord& record)
{
    NetClient()->roiResults.append(record);
}

void MainWindowDetectServices::AddTemperaturePoint(int camera, const QString& key, double timeMs, double temperature)
{
    TemperatureChartData* data = ChartData();
    TemperatureChartWidget* widget = ChartWidget();
    data->AddPoint(camera, key, timeMs, temperature);
    // The history above is handed every point, but a chart only one whose index it has: with two
    // charts, camera 2 draws nothing.
    if (camera >= 0 && camera < widget->charts.size())
        widget->charts[camera]->AddPoint(key, timeMs, temperature);
}

void MainWindowDetectServices::InsertTemperatureRow(int camera, int step, const QVector<int>& rois,
                                                    const QVector<qint64>& timesMs,
                                                    const QVector<double>& temperatures)
{
    ChartData()->InsertRow(camera, step, rois, timesMs, temperatures);
}

DetectServices* DefaultDetectServices()
{
    // Built at the first call and kept until exit; callers must not delete it.
    static MainWindowDetectServices services;
    return &services;
}
