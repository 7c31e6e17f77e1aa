#pragma once

#include <QByteArray>
#include <QString>

class ResStatistics;

// The exported statistics of the day the store shows (`day` names it): an
// XML spreadsheet ("XML Spreadsheet 2003", which spreadsheet programs open
// as a workbook) with one sheet per camera tab of the screen (all cameras
// first) and, per step page, the hourly OK and NG counts in day order
// (08:00 first), the shift and day sums, production totals and NG rates.
QByteArray StatisticsWorkbook(const ResStatistics& store, const QString& day);
