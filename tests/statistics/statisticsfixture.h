#pragma once

#include "cameraglobals.h"
#include "dialoganswerers.h"
#include "langtext.h"
#include "recordingcommandrunner.h"
#include "resstatistics.h"
#include "systemparam.h"
#include "tablerows.h"
#include "tempworkdir.h"
#include "warnbox.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QVariant>

#include <memory>

// A working folder with the shipped template and the archive folder, two
// cameras of the standard type (two steps), an injected clock, machine
// commands recorded and the English texts.
class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillLangText();
        gLanguage = 1;
        gCameraCount = 2;
        gDetectStepCount = 2;
        params.machineType = 0;
        gSystemParam = &params;
        gWarnBox = &warnBox;
        ASSERT_TRUE(QFile::copy(QStringLiteral(MOULD_WORKDIR "/ResStatisticsNULL.db"), "ResStatisticsNULL.db"));
        QDir().mkpath("ResStatistics");
    }
    void TearDown() override
    {
        store.reset();
        gResStatistics = nullptr;
        gWarnBox = nullptr;
        gSystemParam = nullptr;
        gCameraCount = 0;
        gDetectStepCount = 2;
        gLanguage = 0;
    }

    // The store as the main window makes it, on the fixture's clock.
    void Open()
    {
        store.reset();
        store = std::make_unique<ResStatistics>([this] { return now; });
        gResStatistics = store.get();
    }
    // The store on a running day that started at `start` ("restime.txt"),
    // with the clock at `clock`.
    void OpenDay(const QDateTime& start, const QDateTime& clock)
    {
        work.write("restime.txt", QByteArray::number(Seconds(start)));
        now = clock;
        Open();
    }
    static QDateTime At(int year, int month, int day, int hour, int minute = 0, int second = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
    }
    static quint32 Seconds(const QDateTime& t) { return static_cast<quint32>(t.toSecsSinceEpoch()); }

    // value1 and value2 of a row of a statistics file; empty when missing.
    static QStringList Row(const QString& file, const QString& name)
    {
        const QSqlRecord row = NamedRow(file, "resstatistics", name);
        if (row.isEmpty())
            return {};
        return {row.value("value1").toString(), row.value("value2").toString()};
    }
    static void SetRow(const QString& file, const QString& name, const QString& ok, const QString& ng)
    {
        ASSERT_TRUE(ExecOnFile(file, "UPDATE resstatistics SET value1 = ?, value2 = ? WHERE name = ?", {ok, ng, name}));
    }
    // 24 counts as the file holds them, with `count` at the given hours.
    static QString Hours(std::initializer_list<int> hours, int count = 1)
    {
        QString text;
        for (int h = 0; h < 24; ++h)
            text += QString::number(std::count(hours.begin(), hours.end(), h) * count) + ' ';
        return text;
    }

    WidgetApplicationFirst app;
    TempWorkDir work;
    RecordingCommandRunner runner;
    RecordingWarnBox warnBox;
    SystemParam params;
    QDateTime now = At(2026, 12, 17, 10);
    std::unique_ptr<ResStatistics> store;
};
