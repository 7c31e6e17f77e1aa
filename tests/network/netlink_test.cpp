#include "cls_netmn_reactor.h"
#include "clstcpsocket.h"
#include "fakenetworkingprogram.h"
#include "logcollector.h"
#include "netstreamsplitter.h"
#include "qtprinters.h"
#include "testapp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTest>
#include <QMutex>
#include <QThread>

#include <glog/logging.h>

#include <atomic>
#include <utility>

namespace {

struct Parsed {
    QString path;
    QString id;
    QString body;
    bool operator==(const Parsed& o) const { return path == o.path && id == o.id && body == o.body; }
};

void PrintTo(const Parsed& p, std::ostream* os)
{
    *os << "{" << p.path.toStdString() << " | " << p.id.toStdString() << " | " << p.body.toStdString() << "}";
}

// What the link makes of these reads, one after another.
QList<Parsed> Receive(const QList<QByteArray>& reads)
{
    NetStreamSplitter splitter;
    QList<Parsed> out;
    for (const QByteArray& bytes : reads)
        for (const NetStreamSplitter::Message& message : splitter.Feed(bytes)) {
            SCFormData_NET record;
            if (ParseNetMessage(message, &record))
                out << Parsed{record.path, record.id, record.body};
        }
    return out;
}

QByteArray Sized(const QByteArray& head, const QByteArray& body)
{
    return head + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

TEST(NetStreamSplitter, MessagesAreCutAtTheHeadEndAndByContentLength)
{
    const QByteArray answer = FakeNetworkingProgram::Answer("inline#a", R"({"ok": 1})");
    const QByteArray other = FakeNetworkingProgram::Answer("inline#b", "{}");
    static const char kWithNul[] = "HTTP/1.1 200 OK\r\nUser-Agent: inline#f\r\n\r\nab\0cd";
    const QByteArray WithNul(kWithNul, sizeof(kWithNul) - 1);
    const QByteArray blankLineBody = Sized("HTTP/1.1 200 OK\r\nUser-Agent: inline#c", "one\r\n\r\ntwo");
    const struct {
        const char* what;
        QList<QByteArray> reads;
        QList<Parsed> expected;
    } cases[] = {
        {"status line: no path", {answer}, {{"", "inline#a", R"({"ok": 1})"}}},
        {"request line gives the path",
         {Sized("POST /inline/bymain/heartbeat HTTP/1.1\r\nUser-Agent: inline#a", "x")},
         {{"/inline/bymain/heartbeat", "inline#a", "x"}}},
        {"no blank after the colon", {"HTTP/1.1 200 OK\r\nUser-Agent:inline#x\r\n\r\nb"}, {{"", "inline#x", "b"}}},
        {"blanks inside the identifier", {"HTTP/1.1 200 OK\r\nUser-Agent: inline# x\r\n\r\nb"}, {{"", "inline#x", "b"}}},
        {"split inside the head", {answer.left(10), answer.mid(10)}, {{"", "inline#a", R"({"ok": 1})"}}},
        {"split inside the body", {answer.left(answer.size() - 3), answer.right(3)}, {{"", "inline#a", R"({"ok": 1})"}}},
        {"two answers in one read", {answer + other}, {{"", "inline#a", R"({"ok": 1})"}, {"", "inline#b", "{}"}}},
        {"one and a half, then the rest",
         {answer + other.left(5), other.mid(5)},
         {{"", "inline#a", R"({"ok": 1})"}, {"", "inline#b", "{}"}}},
        // With its length given, a body may hold an empty line of its own.
        {"sized body with an empty line", {blankLineBody}, {{"", "inline#c", "one\r\n\r\ntwo"}}},
        // Without a length a read is one message, as before: an empty line
        // in the body, or two such messages in one read, make it unreadable.
        {"unsized body with an empty line", {"HTTP/1.1 200 OK\r\nUser-Agent: inline#d\r\n\r\none\r\n\r\ntwo"}, {}},
        {"two unsized in one read",
         {"HTTP/1.1 200 OK\r\nUser-Agent: inline#d\r\n\r\n1HTTP/1.1 200 OK\r\nUser-Agent: inline#e\r\n\r\n2"},
         {}},
        {"text ends at a NUL", {WithNul}, {{"", "inline#f", "ab"}}},
        {"no User-Agent: no identifier", {Sized("HTTP/1.1 200 OK", "{}")}, {{"", "", "{}"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Receive(c.reads), c.expected) << c.what;
}

TEST(NetStreamSplitter, BytesThatNeverCompleteAMessageAreBounded)
{
    NetStreamSplitter splitter;
    EXPECT_TRUE(splitter.Feed(QByteArray(NetStreamSplitter::kMaxBufferedBytes + 1, 'x')).isEmpty());
    EXPECT_EQ(splitter.BufferedBytes(), 0);
}

// Reads that come this many milliseconds apart.
struct TimedRead {
    qint64 atMs;
    QByteArray bytes;
};

QStringList IdsReceived(const QList<TimedRead>& reads)
{
    NetStreamSplitter splitter;
    QStringList ids;
    for (const TimedRead& read : reads)
        for (const NetStreamSplitter::Message& message : splitter.Feed(read.bytes, read.atMs)) {
            SCFormData_NET record;
            if (ParseNetMessage(message, &record))
                ids << record.id + " " + record.body;
        }
    return ids;
}

// A wrong Content-Length loses at most its own message, never the next.
TEST(NetStreamSplitter, AWrongContentLengthHoldsBackNoLaterMessage)
{
    const QByteArray next = FakeNetworkingProgram::Answer("inline#next", "{}");
    const QByteArray huge = "HTTP/1.1 200 OK\r\nUser-Agent: inline#big\r\nContent-Length: 99999999999\r\n\r\n";
    const QByteArray head40 = "HTTP/1.1 200 OK\r\nUser-Agent: inline#short\r\nContent-Length: 40\r\n\r\n";
    const QByteArray split = FakeNetworkingProgram::Answer("inline#split", R"({"part": "a"})");
    const struct {
        const char* what;
        QList<TimedRead> reads;
        QStringList expected;
    } cases[] = {
        {"beyond the bound: dropped with its body at once", {{0, huge + "{}"}, {10, next}}, {"inline#next {}"}},
        {"beyond the bound, the body in a read of its own", {{0, huge}, {10, "{}"}, {20, next}}, {"inline#next {}"}},
        {"one byte too large: each whole body taken by itself",
         {{0, FakeNetworkingProgram::Answer("inline#a", R"({"n": 1})", 1)},
          {3000, FakeNetworkingProgram::Answer("inline#b", R"({"n": 2})", 1)}},
         {R"(inline#a {"n": 1})", R"(inline#b {"n": 2})"}},
        {"a body that never comes is dropped at the next read", {{0, head40 + "{\"result\": "}, {301, next}},
         {"inline#next {}"}},
        {"the rest of a split answer within the bound is joined",
         {{0, split.left(split.size() - 4)}, {300, split.right(4)}},
         {R"(inline#split {"part": "a"})"}},
        {"the rest of a split answer after the bound is not",
         {{0, split.left(split.size() - 4)}, {301, split.right(4)}, {302, next}},
         {"inline#next {}"}},
        {"a split head waits for its rest as well", {{0, next.left(10)}, {200, next.mid(10)}}, {"inline#next {}"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IdsReceived(c.reads), c.expected) << c.what;
}

class NetLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        now = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 12)).toMSecsSinceEpoch() * 1000 + 345;
        reactor.SetPortForTest(fake.port());
        reactor.SetClockForTest([this] { return now.load(); });
        QObject::connect(&reactor, &CLS_NETMN_Reactor::sigResponse, &receiver,
                         [this](bool isResponse, SCFormData_NET form) { responses << std::make_pair(isResponse, form); });
    }

    SCFormData_NET Send(const QString& path, const QString& body = QStringLiteral("{}"))
    {
        SCFormData_NET form;
        form.path = path;
        form.body = body;
        reactor.addSendQueue(form);
        return form;
    }
    bool WaitForResponses(int count)
    {
        return QTest::qWaitFor([&] { return responses.size() >= count; }, 5000);
    }

    std::atomic<qint64> now{0};
    FakeNetworkingProgram fake;
    CLS_NETMN_Reactor reactor;
    QObject receiver;
    QList<std::pair<bool, SCFormData_NET>> responses;
};

TEST_F(NetLinkTest, RequestHeadIsByteExactWithTheBodyLengthInUtf8Bytes)
{
    ASSERT_TRUE(reactor.initialize());
    const QString body = QStringLiteral("{\n    \"remarks\": \"相机1 NG\"\n}\n");
    const SCFormData_NET sent = Send(QStringLiteral("/inline/bymain/recordoperate"), body);
    // The microseconds within the second, without leading zeros.
    EXPECT_EQ(sent.id, QStringLiteral("inline#20240506_070809_12345"));
    ASSERT_TRUE(fake.WaitForRequests(1));
    const QByteArray utf8 = body.toUtf8();
    ASSERT_GT(utf8.size(), body.size());
    EXPECT_EQ(fake.requests[0].raw, "POST /inline/bymain/recordoperate HTTP/1.1\r\n"
                                    "User-Agent: inline#20240506_070809_12345\r\n"
                                    "Content-Length: "
                                        + QByteArray::number(utf8.size()) + "\r\n\r\n" + utf8);
    EXPECT_EQ(reactor.PendingCount(), 1);
}

TEST_F(NetLinkTest, AnswersAreMatchedToTheirRequestByIdentifier)
{
    ASSERT_TRUE(reactor.initialize());
    const SCFormData_NET first = Send(QStringLiteral("/inline/bymain/alarm_starttiming"));
    const SCFormData_NET second = Send(QStringLiteral("/inline/bymain/recordoperate"));
    ASSERT_NE(first.id, second.id);
    ASSERT_TRUE(fake.WaitForRequests(2));
    EXPECT_EQ(reactor.PendingCount(), 2);

    // The answer to the second one, twice, then an unsolicited request.
    fake.SendRaw(FakeNetworkingProgram::Answer(second.id, "{\"n\": 1}"));
    ASSERT_TRUE(WaitForResponses(1));
    fake.SendRaw(FakeNetworkingProgram::Answer(second.id, "{\"n\": 2}"));
    ASSERT_TRUE(WaitForResponses(2));
    fake.SendRaw(Sized("POST /inline/bymain/other HTTP/1.1\r\nUser-Agent: inline#unknown", "{}"));
    ASSERT_TRUE(WaitForResponses(3));
    // And one without identifier, which is not signalled at all.
    fake.SendRaw(Sized("HTTP/1.1 200 OK", "{}"));
    fake.SendRaw(FakeNetworkingProgram::Answer(first.id, "{}"));
    ASSERT_TRUE(WaitForResponses(4));

    ASSERT_EQ(responses.size(), 4);
    EXPECT_TRUE(responses[0].first);
    EXPECT_EQ(responses[0].second.path, QStringLiteral("/inline/bymain/recordoperate"));
    EXPECT_EQ(responses[0].second.body, QStringLiteral("{\"n\": 1}"));
    EXPECT_FALSE(responses[1].first);
    EXPECT_EQ(responses[1].second.path, QString());
    EXPECT_FALSE(responses[2].first);
    EXPECT_EQ(responses[2].second.path, QStringLiteral("/inline/bymain/other"));
    EXPECT_TRUE(responses[3].first);
    EXPECT_EQ(responses[3].second.path, QStringLiteral("/inline/bymain/alarm_starttiming"));
    EXPECT_EQ(reactor.PendingCount(), 0);
}

TEST_F(NetLinkTest, AnAnswerSplitOverTwoReadsAndTwoAnswersInOneReadAllArrive)
{
    ASSERT_TRUE(reactor.initialize());
    const SCFormData_NET a = Send(QStringLiteral("/a"));
    const SCFormData_NET b = Send(QStringLiteral("/b"));
    const SCFormData_NET c = Send(QStringLiteral("/c"));
    ASSERT_TRUE(fake.WaitForRequests(3));

    const QByteArray split = FakeNetworkingProgram::Answer(a.id, "{\"part\": \"a\"}");
    fake.SendRaw(split.left(20));
    QTest::qWait(100);  // lets the first part be read on its own
    fake.SendRaw(split.mid(20));
    fake.SendRaw(FakeNetworkingProgram::Answer(b.id, "{}") + FakeNetworkingProgram::Answer(c.id, "{}"));
    ASSERT_TRUE(WaitForResponses(3));
    EXPECT_EQ(responses[0].second.path, QStringLiteral("/a"));
    EXPECT_EQ(responses[0].second.body, QStringLiteral("{\"part\": \"a\"}"));
    EXPECT_EQ(responses[1].second.path, QStringLiteral("/b"));
    EXPECT_EQ(responses[2].second.path, QStringLiteral("/c"));
    EXPECT_EQ(reactor.PendingCount(), 0);
}

TEST_F(NetLinkTest, WithNothingListeningTheLinkFailsAndRecordsAreDropped)
{
    fake.StopListening();
    EXPECT_FALSE(reactor.initialize());
    EXPECT_FALSE(reactor.IsConnected());
    const SCFormData_NET sent = Send(QStringLiteral("/inline/bymain/heartbeat"));
    EXPECT_TRUE(sent.id.isEmpty());
    EXPECT_EQ(reactor.PendingCount(), 0);
    // Listening again, a restart connects.
    ASSERT_TRUE(fake.Listen());
    EXPECT_TRUE(reactor.Restart(true));
}

TEST_F(NetLinkTest, InitializeFromAnotherThreadStartsNothing)
{
    bool result = true;
    QThread* other = QThread::create([&] { result = reactor.initialize(); });
    other->start();
    other->wait();
    delete other;
    EXPECT_FALSE(result);
    EXPECT_FALSE(reactor.IsConnected());
    EXPECT_EQ(fake.connectionsAccepted, 0);
}

TEST_F(NetLinkTest, APeerThatClosesLeavesTheLinkUnconnectedUntilTheNextRestart)
{
    LogCollector log;
    ASSERT_TRUE(reactor.initialize());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.connectionsAccepted == 1; }, 5000));
    EXPECT_EQ(log.Lines(), QStringList{"one client connected.1"});
    fake.DropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reactor.IsConnected(); }, 5000));
    // Logged on the link's thread, the socket still the reactor's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Lines().size() == 2; }, 5000));
    EXPECT_EQ(log.Lines().value(1), "one client disconnected.1");
    EXPECT_TRUE(Send(QStringLiteral("/dropped")).id.isEmpty());
    EXPECT_TRUE(reactor.Restart(true));
    EXPECT_TRUE(reactor.IsConnected());
    reactor.Restart(false);
    EXPECT_FALSE(reactor.IsConnected());
}

TEST_F(NetLinkTest, StoppingRightAfterConnectingEndsTheConnectionTask)
{
    // A stop that comes before the task's event loop runs must still end
    // it; otherwise this hangs.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(reactor.Restart(true)) << i;
        reactor.Stop();
        EXPECT_FALSE(reactor.IsConnected()) << i;
    }
}

TEST_F(NetLinkTest, UnansweredRequestsAreBoundedByCountAndAge)
{
    ASSERT_TRUE(reactor.initialize());
    for (int i = 0; i < CLS_NETMN_Reactor::kPendingMaxCount + 20; ++i) {
        Send(QStringLiteral("/unanswered"));
        }
    EXPECT_EQ(reactor.PendingCount(), CLS_NETMN_Reactor::kPendingMaxCount);
    // The oldest went first: the newest still finds its request.
    ASSERT_TRUE(fake.WaitForRequests(CLS_NETMN_Reactor::kPendingMaxCount + 20));
    fake.SendRaw(FakeNetworkingProgram::Answer(fake.requests.last().id, "{}"));
    fake.SendRaw(FakeNetworkingProgram::Answer(fake.requests.first().id, "{}"));
    ASSERT_TRUE(WaitForResponses(2));
    EXPECT_TRUE(responses[0].first);
    EXPECT_FALSE(responses[1].first);

    now += (CLS_NETMN_Reactor::kPendingMaxAgeMs + 1) * 1000;
    Send(QStringLiteral("/later"));
    EXPECT_EQ(reactor.PendingCount(), 1);
}

TEST_F(NetLinkTest, FreshnessEndsEightSecondsAfterTheLastSignOfLife)
{
    ASSERT_TRUE(reactor.initialize());  // connecting is a sign of life
    EXPECT_TRUE(reactor.IsFresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.connectionsAccepted == 1; }, 5000));
    now += 7999 * 1000;
    EXPECT_TRUE(reactor.IsFresh());
    // Any data counts, an answer to nothing included.
    fake.SendRaw("junk");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reactor.LastActivityMs() == now.load() / 1000; }, 5000));
    now += 7999 * 1000;
    EXPECT_TRUE(reactor.IsFresh());
    now += 1000;
    EXPECT_FALSE(reactor.IsFresh());
}

}  // namespace
