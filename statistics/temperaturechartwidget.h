#pragma once

#include <QList>
#include <QWidget>

class Chart;

// The temperature chart screen: one chart per camera slot, reached by
// camera index. Made once, on first use; never destroyed.
class TemperatureChartWidget : public QWidget {
public:
    explicit TemperatureChartWidget(QWidget* parent = nullptr);
    ~TemperatureChartWidget() override;

    QList<Chart*> charts;
};

extern TemperatureChartWidget* gTemperatureChartWidget;
