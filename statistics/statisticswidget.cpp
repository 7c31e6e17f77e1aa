#include "statisticswidget.h"

StatisticsWidget* gStatisticsWidget = nullptr;

StatisticsWidget::StatisticsWidget(QWidget* parent) : QWidget(parent) {}
