#include "temperaturechartwidget.h"

#include "chart.h"
#include "globals.h"

TemperatureChartWidget* gTemperatureChartWidget = nullptr;

TemperatureChartWidget::TemperatureChartWidget(QWidget* parent) : QWidget(parent)
{
    for (int c = 0; c < kCameraSlots; ++c)
        charts.append(new Chart(c));
}

TemperatureChartWidget::~TemperatureChartWidget()
{
    qDeleteAll(charts);
}
