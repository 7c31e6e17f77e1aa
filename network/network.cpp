#include "network.h"

#include "cameraglobals.h"
#include "commandrunner.h"
#include "mainwindowbase.h"
#include "videothread.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <glog/logging.h>

#include <cmath>

CLS_NETMN* gNetClient = nullptr;
quint64 gSupervisionTicks = 0;

namespace {

// Names both the outgoing heartbeat and the handler of its answer, so the two must stay the same.
const QString kHeartbeatPath = QStringLiteral("/inline/bymain/heartbeat");

// A "serverport" value: decimal digits naming a port, or 0.
quint16 PortNumber(const QVariant& value)
{
    // A JSON number arrives as a double and is refused; only a string such as "8080" goes on.
    if (value.userType() != QMetaType::QString)
        return 0;
    const QString text = value.toString();
    // Five digits cannot overflow the conversion below; "65536" passes here and is refused by the
    // range test.
    if (text.isEmpty() || text.size() > 5)
        return 0;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? static_cast<quint16>(port) : 0;
}

}  // namespace

CLS_NETMN* NetClient()
{
    if (!gNetClient)
        gNetClient = new CLS_NETMN;
    return gNetClient;
}

const QString kNetConfigFile = QStringLiteral("cnt_net/config.json");

QJsonObject ReadNetConfig()
{
    QFile file(kNetConfigFile);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    // A document that does not parse, or holds an array, has no object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

QVariant ReadNetConfigValue(const QString& key)
{
    const QJsonObject config = ReadNetConfig();
    // The invalid variant has no type, so callers that test for a string or a boolean treat a
    // missing key like one of the wrong type.
    return config.contains(key) ? config.value(key).toVariant() : QVariant();
}

QString DeviceStateText(int displayState, int runState)
{
    // The display state wins: 2 with a run state of 1 reports the NG text, not the running one.
    // The run state counts only when the display state is none of 1, 2 and 3.
    switch (displayState) {
    case 2:
        return QStringLiteral("检测完毕NG");
    case 3:
        return QStringLiteral("设置区域中");
    case 1:
        return QStringLiteral("检测完毕OK");
    default:
        break;
    }
    switch (runState) {
    case 2:
        return QStringLiteral("模板训练中");
    case 1:
        return QStringLiteral("运行中");
    case 3:
        return QStringLiteral("停止检测");
    default:
        return QStringLiteral("UNKNOW");
    }
}

QString ClockTextFromTimeAnswer(const QByteArray& body)
{
    // The clock of the whole machine is set from this: only a time in
    // a plausible span is taken.
    static const qint64 kEarliestMs = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    static const qint64 kLatestMs = QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue result = doc.object().value(QStringLiteral("result"));
    if (!doc.isObject() || !result.isObject())
        return QString();
    const QJsonValue time = result.toObject().value(QStringLiteral("time"));
    if (!time.isDouble())
        return QString();
    const double value = time.toDouble();
    // The range is tested on the double, since converting one that a qint64 cannot hold is
    // undefined. It also refuses a time given in seconds: 1700000000 lies far below the lower
    // bound, while 1700000000000 is in November 2023.
    if (!std::isfinite(value) || value < kEarliestMs || value >= kLatestMs)
        return QString();
    const qint64 ms = static_cast<qint64>(value);
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
}

namespace {

// The body of an HTTP answer, from its head on; false unless it is a 2xx
// answer that is complete (its Content-Length, its last chunk, or the end
// of the connection when it gives neither).
bool AnswerBody(const QByteArray& answer, bool closed, QByteArray* body)
{
    const int headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = answer.left(headEnd).split('\n');
    const QList<QByteArray> status = lines.value(0).simplified().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || status[1].size() != 3 || !status[1].startsWith('2'))
        return false;
    qint64 length = -1;
    bool chunked = false;
    for (const QByteArray& line : lines.mid(1)) {
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (colon > 0 && name == "content-length")
            length = value.toLongLong();
        else if (colon > 0 && name == "transfer-encoding" && value.contains("chunked"))
            chunked = true;
    }
    QByteArray rest = answer.mid(headEnd + 4);
    if (chunked) {
        body->clear();
        for (;;) {
            const int sizeEnd = rest.indexOf("\r\n");
            if (sizeEnd < 0)
                return false;
            bool ok = false;
            const int size = rest.left(sizeEnd).split(';').value(0).trimmed().toInt(&ok, 16);
            if (!ok || size < 0 || rest.size() < sizeEnd + 2 + size)
                return false;
            if (size == 0)
                return true;
            *body += rest.mid(sizeEnd + 2, size);
            rest.remove(0, sizeEnd + 2 + size + 2);
        }
    }
    if (length >= 0) {
        if (rest.size() < length)
            return false;
        *body = rest.left(static_cast<int>(length));
        return true;
    }
    *body = rest;
    return closed;
}

// One GET of `url`, waiting at most timeoutMs for its whole answer. Asked
// exactly once: Qt's own HTTP stack sends a request again by itself when
// the server closes the connection without answering.
bool GetOnce(const QUrl& url, int timeoutMs, QByteArray* body)
{
    QTcpSocket socket;
    // The server is asked directly, never through a proxy of the environment.
    socket.setProxy(QNetworkProxy::NoProxy);
    const QByteArray request = "GET " + url.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\nHost: "
                               + url.authority(QUrl::FullyEncoded).toUtf8()
                               + "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
    QByteArray answer;
    bool closed = false;
    bool complete = false;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
        answer += socket.readAll();
        QByteArray unused;
        if (AnswerBody(answer, false, &unused)) {
            complete = true;
            loop.quit();
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        closed = true;
        loop.quit();
    });
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        // The server's close is the end of an answer without a length.
        closed = error == QAbstractSocket::RemoteHostClosedError;
        loop.quit();
    });
    timeout.start(timeoutMs);
    socket.connectToHost(url.host(QUrl::FullyDecoded), static_cast<quint16>(url.port()));
    loop.exec();
    if (!complete && closed)
        answer += socket.readAll();
    socket.abort();
    return (complete || closed) && AnswerBody(answer, closed, body);
}

}  // namespace

void SyncTimeFromServer()
{
    const QVariant address = ReadNetConfigValue(QStringLiteral("serveraddr"));
    const quint16 port = PortNumber(ReadNetConfigValue(QStringLiteral("serverport")));
    if (address.userType() != QMetaType::QString || port == 0)
        return;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString(), QUrl::StrictMode);
    url.setPort(port);
    url.setPath(QStringLiteral("/qeltrov38/api/time"));
    if (!url.isValid() || url.host().isEmpty())
        return;

    QByteArray body;
    if (!GetOnce(url, 1000, &body))
        return;
    const QString clockText = ClockTextFromTimeAnswer(body);
    if (clockText.isEmpty())
        return;
    CommandRunner& run = CommandRunner::Instance();
    run.Execute(QStringLiteral("date"), {QStringLiteral("-s"), clockText});
    run.Execute(QStringLiteral("hwclock"), {QStringLiteral("--systohc")});
}

CLS_NETMN::CLS_NETMN()
{
    if (!gNetReactor)
        gNetReactor = new CLS_NETMN_Reactor;
    reactor = gNetReactor;
    // The reactor is shared through gNetReactor and may exist before this client, so it is
    // connected here whether or not it was just made.
    connect(reactor, &CLS_NETMN_Reactor::sigResponse, this, &CLS_NETMN::ActionRecvHandle);

    supervisionTimer = new QTimer(this);
    supervisionTimer->setInterval(1000);
    connect(supervisionTimer, &QTimer::timeout, this, &CLS_NETMN::OnSupervisionTick);

    handlers.insert(kHeartbeatPath, [this](const QString& body) { OnHeartbeatResponse(body); });

    // Only a JSON boolean switches a function on.
    const QVariant net = ReadNetConfigValue(QStringLiteral("device_worknetfunc"));
    if (net.userType() == QMetaType::Bool)
        netFunctionOn = net.toBool();
    const QVariant video = ReadNetConfigValue(QStringLiteral("device_workvideo"));
    if (video.userType() == QMetaType::Bool)
        videoOn = video.toBool();
    if (netFunctionOn)
        SyncTimeFromServer();
}

CLS_NETMN::~CLS_NETMN()
{
    // Comes before the loop, because dropping the current thread may add it to endingVideoThreads.
    // Entries whose thread has already deleted itself are null, and deleting null does nothing.
    StartVideo(false);
    for (const QPointer<VideoThread>& thread : qAsConst(endingVideoThreads))
        delete thread.data();
    reactor->Stop();
}

void CLS_NETMN::SetWorkFlags(bool netOn, bool videoSwitch)
{
    // A running link is not touched, but LinkState and the heartbeat's "isPutVideo" follow the new
    // values at once.
    netFunctionOn = netOn;
    videoOn = videoSwitch;
}

int CLS_NETMN::LinkState() const
{
    // The first condition that fails gives the result, so the order is part of the meaning: a
    // fresh link whose server is connected but where the device is not registered gives -4. The
    // link is tested before the flags, which only repeat the last answer.
    if (!netFunctionOn)
        return -1;
    if (!reactor->IsConnected() || !reactor->IsFresh())
        return -2;
    if (!serverConnected)
        return -3;
    if (!registered)
        return -4;
    return 1;
}

void CLS_NETMN::RestartService()
{
    CommandRunner& run = CommandRunner::Instance();
    run.Execute(QStringLiteral("killall"), {QStringLiteral("-9"), QStringLiteral("pynet_monitor")});
    run.Execute(QStringLiteral("killall"), {QStringLiteral("-9"), QStringLiteral("hls_avmn")});
    if (!netFunctionOn) {
        supervisionTimer->stop();
        reactor->Restart(false);
        StopVideo();
        return;
    }
    // Started as a program of its own, its output discarded, from the
    // working folder: its relative path and its configuration are there
    // (the application's own folder may be another one).
    const QString workDir = QDir::currentPath();
    const QString configPath = QDir::current().absoluteFilePath(kNetConfigFile);
    run.StartDetached(QStringLiteral("./cnt_net/pynet_monitor"), {configPath}, workDir);
    // The program has only just started: this first attempt often fails
    // and the supervision tries again.
    reactor->MarkActivity();
    reactor->Restart(true);
    if (videoOn)
        RestartVideo();
    else
        StopVideo();
    supervisionTimer->start(1000);
}

void CLS_NETMN::OnSupervisionTick()
{
    if (reactor->IsConnected() && reactor->IsFresh()) {
        // Only ticks on a fresh link are counted. Heartbeats go out at n = 0, 3, 6 and so on; the
        // first periodic restart comes at n = 899, the 900th such tick. The count goes on across
        // restarts, so the next one comes at n = 1799.
        const quint64 n = gSupervisionTicks++;
        if (n % 3 == 0)
            SendHeartbeat();
        if ((n + 1) % 900 == 0) {
            LOG(INFO) << "restart time up by 15min";
            RestartService();
        }
        return;
    }
    // What the server's state was is unknown once the link is lost; LinkState cannot return 1
    // again before a new heartbeat answer.
    serverConnected = false;
    if (reactor->Restart(true)) {
        // Sent at once instead of at the next third tick, since its answer restores the server
        // flag. With video off the offer carries an empty list.
        SendHeartbeat();
        SendOfferVideoMem();
    } else if (!reactor->IsFresh()) {
        // A failed attempt alone does not restart the program: while the link still counts as
        // fresh, the next tick simply tries again.
        RestartService();
    }
}

void CLS_NETMN::SendMessage(const QString& path, const QJsonObject& body)
{
    SCFormData_NET formdata;
    formdata.path = path;
    formdata.body = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Indented));
    reactor->addSendQueue(formdata);
}

void CLS_NETMN::SendHeartbeat()
{
    // Without a main window both states are 0, which DeviceStateText reports as "UNKNOW".
    const int displayState = gMainWindowBase ? gMainWindowBase->displayState : 0;
    const int runState = gMainWindowBase ? gMainWindowBase->runState : 0;
    SendMessage(kHeartbeatPath, QJsonObject{
                                    {"cameracount", gCameraCount},
                                    {"deviceBaseinfo", QStringLiteral("cpu：10%，memory：10%，disk：10%")},
                                    {"deviceState", DeviceStateText(displayState, runState)},
                                    {"isPutVideo", videoOn.load()},
                                });
}

void CLS_NETMN::OnHeartbeatResponse(const QString& body)
{
    // Both flags are cleared first, so an answer that cannot be read takes the link state down.
    // One with only "cntserver" true leaves registered false, and LinkState gives -4.
    serverConnected = false;
    registered = false;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    const QJsonValue result = doc.object().value(QStringLiteral("result"));
    if (!doc.isObject() || !result.isObject())
        return;
    const QJsonValue cntserver = result.toObject().value(QStringLiteral("cntserver"));
    const QJsonValue reg = result.toObject().value(QStringLiteral("register"));
    if (cntserver.isBool())
        serverConnected = cntserver.toBool();
    if (reg.isBool())
        registered = reg.toBool();
}

void CLS_NETMN::ActionRecvHandle(bool isResponse, SCFormData_NET formdata)
{
    Q_UNUSED(isResponse);
    // The path must match exactly; a message with no handler for its path is ignored.
    const auto handler = handlers.constFind(formdata.path);
    if (handler != handlers.constEnd())
        handler.value()(formdata.body);
}
