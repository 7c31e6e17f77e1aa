#pragma once

#include "durablefiles.h"
#include "globals.h"
#include "langtext.h"
#include "mainwindowbase.h"
#include "network.h"
#include "networkmanager.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "qtprinters.h"
#include "recordingcommandrunner.h"
#include "systemparam.h"
#include "tempworkdir.h"
#include "uilayout.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <functional>

#include <sys/stat.h>

// The recording runner, safe for the script and the scan that run on the
// thread pool while the poll runs in the GUI thread. It keeps each command's
// argument list too, and lets a test stand in for the network-card script.
class CardCommandRunner : public RecordingCommandRunner {
public:
    int Execute(const QString& program, const QStringList& arguments) override
    {
        std::function<void()> script;
        int code = 0;
        {
            QMutexLocker lock(&mutex);
            argumentLists << (QStringList{program} + arguments);
            code = RecordingCommandRunner::Execute(program, arguments);
            if (program == QLatin1String("python3"))
                script = onScript;
        }
        if (script)
            script();
        return code;
    }
    int Capture(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output) override
    {
        QMutexLocker lock(&mutex);
        argumentLists << (QStringList{program} + arguments);
        return RecordingCommandRunner::Capture(program, arguments, timeoutMs, output);
    }
    bool StartDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = QString()) override
    {
        QMutexLocker lock(&mutex);
        argumentLists << (QStringList{program} + arguments);
        return RecordingCommandRunner::StartDetached(program, arguments, workingDirectory);
    }
    QIODevice* StartWatched(const QString& program, const QStringList& arguments, int startTimeoutMs,
                            QObject* parent) override
    {
        QMutexLocker lock(&mutex);
        argumentLists << (QStringList{program} + arguments);
        return RecordingCommandRunner::StartWatched(program, arguments, startTimeoutMs, parent);
    }

    // How often a program was run.
    int Count(const QString& program)
    {
        QMutexLocker lock(&mutex);
        int n = 0;
        for (const QStringList& command : argumentLists)
            n += command.first() == program ? 1 : 0;
        return n;
    }
    QList<QStringList> Commands(const QString& program)
    {
        QMutexLocker lock(&mutex);
        QList<QStringList> found;
        for (const QStringList& command : argumentLists)
            if (command.first() == program)
                found << command;
        return found;
    }
    void SetOutput(const QString& program, const QByteArray& output)
    {
        QMutexLocker lock(&mutex);
        outputs[program] = output;
    }

    QMutex mutex;
    QList<QStringList> argumentLists;
    // What "python3 ./cnt_net/talmv20_upnetcard.py" does; runs on the
    // wait dialog's thread.
    std::function<void()> onScript;
};

// A wired card as the script writes it.
inline QByteArray WiredCard(const char* name, const char* address, const char* extra = "")
{
    return QByteArray(R"({"name": ")") + name + R"(", "address": ")" + address +
           R"(", "netmask": "255.255.255.0", "gateway": "192.168.1.1", "mac": "00:11:22:33:44:55",)" +
           R"( "dns": "8.8.8.8", "isdhcp": false, "describe": "port )" + name + R"(", "status": "up", )" +
           R"("iswifi": false)" + extra + "}";
}

inline QByteArray CardFile(const QList<QByteArray>& cards)
{
    QByteArray list;
    for (const QByteArray& card : cards)
        list += (list.isEmpty() ? "" : ", ") + card;
    return R"({"netcard_info": [)" + list + "]}";
}

// The traffic counters as the kernel lists them: received bytes per card.
inline QByteArray ProcNetDev(const QList<QPair<QByteArray, quint64>>& cards)
{
    QByteArray text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
        "carrier compressed\n";
    for (const auto& card : cards)
        text += card.first.rightJustified(6) + ": " + QByteArray::number(card.second).rightJustified(7) +
                "     100    0    0    0     0          0         0     5000      50    0    0    0     0       0"
                "          0\n";
    return text;
}

// The card files, the script's report and the traffic counters in folders
// of their own below `work`, as the manager is pointed at them.
inline NetCardPaths CardPathsIn(const TempWorkDir& work)
{
    NetCardPaths paths;
    paths.wiredFile = work.filePath("etc/netplan/netplan_prejson.txt");
    paths.wifiFile = work.filePath("etc/netplan/wifi_prejson.txt");
    paths.reportFile = work.filePath("etc/network/pyreport.txt");
    paths.procNetDev = work.filePath("proc/net/dev");
    return paths;
}

// A network-card world in a temporary working folder: the card files, the
// script's report and the traffic counters in folders of their own, the
// commands recorded, the English texts, the large layout.
class NetCardFixture : public ::testing::Test {
protected:
    NetCardFixture()
    {
        EnsureWidgetApplication();
    }
    void SetUp() override
    {
        FillLangText();
        gLanguage = 1;
        SetScreenSizeForTest(QSize(1280, 800));
        gMainWindowBase = &mainWindow;
        gSystemParam = &params;
        paths = CardPathsIn(work);
        work.write("etc/netplan/.keep", "");
        work.write("etc/network/.keep", "");
        NetworkManager::SetPathsForTest(paths);
        // The client as main makes it, with networking off; the dialogs find it.
        if (!gNetClient)
            gNetClient = new CLS_NETMN;
    }
    void TearDown() override
    {
        NetworkManager::DestroyForTest();
        NetworkManager::SetPathsForTest(NetCardPaths());
        SetWholeFileCreatedHookForTest(nullptr);
        delete gNumberInput;
        delete gNumCharInput;
        delete gNetClient;
        gNetClient = nullptr;
        gMainWindowBase = nullptr;
        gSystemParam = nullptr;
        gLanguage = 0;
        SetScreenSizeForTest(QSize());
    }

    void WriteWired(const QByteArray& text) { work.write("etc/netplan/netplan_prejson.txt", text); }
    void WriteWifi(const QByteArray& text) { work.write("etc/netplan/wifi_prejson.txt", text); }
    void WriteCounters(const QList<QPair<QByteArray, quint64>>& cards) { work.write("proc/net/dev", ProcNetDev(cards)); }
    QByteArray Wired() const { return work.read("etc/netplan/netplan_prejson.txt"); }
    QByteArray Wifi() const { return work.read("etc/netplan/wifi_prejson.txt"); }

    static int Mode(const QString& path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    CardCommandRunner runner;
    NetCardPaths paths;
    MainWindowBase mainWindow;
    SystemParam params;
};
