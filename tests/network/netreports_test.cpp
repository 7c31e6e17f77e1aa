#include "netclientfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <atomic>

namespace {

class NetReportsTest : public NetClientFixture {
protected:
    void SetUp() override
    {
        NetClientFixture::SetUp();
        BringLinkUp();
        client->SetUuidPathForTest(work.filePath("uuid"));
    }
    // Up: both flags answered; down: connected, but the server link not
    // reported (-3), so that whatever would be sent still reaches the fake.
    void SetLink(bool up)
    {
        SetLinkAnswer(up ? FakeNetworkingProgram::kLinkUp : QByteArray(R"({"result": {}})"), up ? 1 : -3);
    }
    static RoiResultRecord Roi(int camera, int step, int roi, int ok = 1)
    {
        return RoiResultRecord{camera, step, roi, 0, 10 * roi, 0, 100, ok};
    }
};

TEST_F(NetReportsTest, AlarmStartPicturesAndFinishShareTheIdentifierOfAStartThatWasSent)
{
    enum Action { Start, Picture, Remark, Cleared, Finish, LinkUp, LinkDown, Uuid };
    const struct {
        const char* what;
        Action action;
        int a;
        int b;
        // What reaches the networking program: path and the values that
        // matter, as "path key=value ...".
        QStringList sent;
    } steps[] = {
        {"", Uuid, 'A', 0, {}},
        {"start with the link up", Start, 1, 0, {"alarm_starttiming alarm_detect=1 uuid=uuid-A"}},
        {"its picture", Picture, 0, 1, {"alarmpicture camera=0 detect=1 uuid=uuid-A"}},
        {"skipped on camera 2", Remark, 1, 4, {}},
        {"", Cleared, 0, 0, {}},
        {"finish", Finish, 0, 0, {"alarm_finishtiming clear_method= 相机2:不检测此模解除 uuid=uuid-A"}},
        {"only once", Finish, 0, 0, {}},

        {"", LinkDown, 0, 0, {}},
        {"", Uuid, 'B', 0, {}},
        {"start with the link down", Start, 0, 0, {}},
        {"its picture, link down", Picture, 1, 0, {}},
        {"remark with the link down", Remark, 0, 5, {}},
        {"", Cleared, 0, 0, {}},
        {"finish with the link down", Finish, 0, 0, {}},
        {"", LinkUp, 0, 0, {}},
        // The start of this alarm never went out: neither does its end,
        // under the previous alarm's identifier or any other.
        {"finish of an unsent start", Finish, 0, 0, {}},
        // Pictures carry the identifier still current: the earlier alarm's.
        {"a later picture", Picture, 1, 0, {"alarmpicture camera=1 detect=0 uuid=uuid-A"}},

        {"", Uuid, 'C', 0, {}},
        {"start", Start, 0, 0, {"alarm_starttiming alarm_detect=0 uuid=uuid-C"}},
        {"camera 1 skipped", Remark, 0, 4, {}},
        {"camera 2 added as template", Remark, 1, 5, {}},
        {"", Cleared, 0, 0, {}},
        {"", LinkDown, 0, 0, {}},
        {"finish deferred", Finish, 0, 0, {}},
        {"", LinkUp, 0, 0, {}},
        {"deferred finish goes out",
         Finish,
         0,
         0,
         {"alarm_finishtiming clear_method= 相机1:不检测此模解除 相机2:添加为模板解除 uuid=uuid-C"}},
    };
    for (const auto& s : steps) {
        switch (s.action) {
        case Start:
            client->SendAlarmStart(s.a);
            break;
        case Picture:
            client->SendAlarmPicture(QJsonObject{{"camera", s.a}, {"detect", s.b}, {"result", 0}},
                                     QStringLiteral("/pictures/x.jpg"));
            break;
        case Remark:
            client->AppendClearRemark(s.a, s.b);
            break;
        case Cleared:
            client->alarmState = 2;  // as the evaluation does when the alarm clears
            break;
        case Finish:
            client->SendAlarmFinish();
            break;
        case LinkUp:
        case LinkDown:
            SetLink(s.action == LinkUp);
            break;
        case Uuid:
            work.write("uuid", QByteArray("uuid-") + char(s.a) + "\n");
            break;
        }
        QStringList sent;
        for (const auto& request : Sent()) {
            QString line = request.path.section('/', -1);
            for (const char* key : {"alarm_detect", "camera", "detect", "clear_method", "uuid"})
                if (request.json.contains(key))
                    line += QStringLiteral(" %1=%2").arg(key, request.json.value(key).toVariant().toString());
            sent << line;
        }
        EXPECT_EQ(sent, s.sent) << s.what;
    }
}

TEST_F(NetReportsTest, ClearRemarksNameTheCameraFromOneAndHowItWasCleared)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {4, " 相机3:不检测此模解除"},      {5, " 相机3:添加为模板解除"}, {6, " 相机3:重新检测切换到模腔检测"},
        {7, " 相机3:进行重检检测"},        {8, " 相机3:重检检测OK"},     {3, " 相机3:unknow"},
        {9, " 相机3:unknow"},
    };
    for (const auto& c : cases) {
        client->clearMethod.clear();
        client->AppendClearRemark(2, c.code);
        EXPECT_EQ(client->clearMethod, QString::fromUtf8(c.text)) << c.code;
    }
    SetLink(false);
    client->AppendClearRemark(0, 4);
    EXPECT_TRUE(client->clearMethod.isEmpty());
}

TEST_F(NetReportsTest, WithoutTheKernelUuidTheAlarmIdentifierIsTheTimeInMilliseconds)
{
    client->SetUuidPathForTest(work.filePath("no-such-file"));
    client->SendAlarmStart(0);
    EXPECT_TRUE(QRegularExpression("^\\d{13}$").match(client->AlarmUuid()).hasMatch()) << client->AlarmUuid().toStdString();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json.value("uuid").toString(), client->AlarmUuid());
    EXPECT_EQ(client->alarmState, 1);
}

TEST_F(NetReportsTest, StepReportGroupsResultsByCameraAndStepInAdditionOrder)
{
    // One result: the whole body, keys in ascending order.
    client->roiResults << RoiResultRecord{0, 1, 2, 6, 87, 80, -1, 1};
    client->SendDetectOnceInfo(false);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QString::fromUtf8(sent[0].body), QStringLiteral("{\n"
                                                              "    \"detect_detail\": [\n"
                                                              "        {\n"
                                                              "            \"camera\": 0,\n"
                                                              "            \"detect\": 1,\n"
                                                              "            \"roi_detail\": [\n"
                                                              "                {\n"
                                                              "                    \"algorithm_premax\": -1,\n"
                                                              "                    \"algorithm_premin\": 80,\n"
                                                              "                    \"algorithm_result\": 87,\n"
                                                              "                    \"algorithm_type\": 6,\n"
                                                              "                    \"is_alarm\": 1,\n"
                                                              "                    \"roi_id\": 2\n"
                                                              "                }\n"
                                                              "            ]\n"
                                                              "        }\n"
                                                              "    ],\n"
                                                              "    \"result\": false\n"
                                                              "}\n"));
    EXPECT_TRUE(client->roiResults.isEmpty());

    // Two cameras, interleaved, and a later step of camera 0.
    client->roiResults << Roi(1, 1, 0) << Roi(0, 1, 0) << Roi(1, 1, 1) << Roi(0, 2, 0) << Roi(0, 1, 1)
                       << Roi(1, 1, 2, 0) << Roi(0, 1, 2);
    client->SendDetectOnceInfo(true);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].json.value("result").toBool());
    QStringList groups;
    for (const QJsonValue& group : sent[0].json.value("detect_detail").toArray()) {
        QString text = QStringLiteral("%1;%2:").arg(group["camera"].toInt()).arg(group["detect"].toInt());
        for (const QJsonValue& roi : group["roi_detail"].toArray())
            text += QStringLiteral(" %1/%2").arg(roi["roi_id"].toInt()).arg(roi["is_alarm"].toInt());
        groups << text;
    }
    EXPECT_EQ(groups, QStringList({"0;1: 0/1 1/1 2/1", "0;2: 0/1", "1;1: 0/1 1/1 2/0"}));

    // The next report carries only its own results, none here.
    client->SendDetectOnceInfo(true);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json.value("detect_detail").toArray().size(), 0);
}

TEST_F(NetReportsTest, AStepReportWithTheLinkDownDiscardsItsResults)
{
    client->roiResults << Roi(0, 0, 0);
    SetLink(false);
    client->SendDetectOnceInfo(true);
    EXPECT_TRUE(client->roiResults.isEmpty());
    SetLink(true);
    client->roiResults << Roi(0, 1, 5);
    client->SendDetectOnceInfo(true);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1);  // nothing went out while the link was down
    const QJsonArray detail = sent[0].json.value("detect_detail").toArray();
    ASSERT_EQ(detail.size(), 1);
    EXPECT_EQ(detail[0]["detect"].toInt(), 1);
    EXPECT_EQ(detail[0]["roi_detail"].toArray().size(), 1);
}

TEST_F(NetReportsTest, RecordsAndPicturesCopyTheCallersValuesAndSendMissingKeysAsNull)
{
    client->SendRecordOperate(QJsonObject{{"recordtime", "10.11.12"}, {"remarks", 5}, {"extra", 1}});
    client->SendAlarmPicture(QJsonObject{{"camera", 2}, {"result", "1"}}, QStringLiteral("/tmp/ok/相机.jpg"));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].path, QStringLiteral("/inline/bymain/recordoperate"));
    EXPECT_EQ(QJsonDocument(sent[0].json).toJson(QJsonDocument::Compact),
              R"({"recordpassword":null,"recordtime":"10.11.12","remarks":5})");
    EXPECT_EQ(sent[1].path, QStringLiteral("/inline/bymain/alarmpicture"));
    // No alarm yet: an empty identifier.
    EXPECT_EQ(QString::fromUtf8(QJsonDocument(sent[1].json).toJson(QJsonDocument::Compact)),
              QStringLiteral(R"({"alarmpic_path":"/tmp/ok/相机.jpg","camera":2,"detect":null,"result":"1","uuid":""})"));
}

// The result-image thread sends alarm pictures while the GUI thread raises
// alarms, each with a new identifier: every picture arrives, once, with an
// identifier that is whole (one that an alarm start carried, or none while
// a new one is being made).
TEST_F(NetReportsTest, PicturesFromTheResultImageThreadCarryWholeIdentifiersWhileAlarmsAreRaised)
{
    constexpr int kPictures = 400;
    constexpr int kAlarms = 100;
    std::atomic<bool> go{false};
    QThread* images = QThread::create([&] {
        while (!go)
            QThread::yieldCurrentThread();
        for (int i = 0; i < kPictures; ++i)
            client->SendAlarmPicture(QJsonObject{{"camera", 0}, {"detect", 0}, {"result", 0}},
                                     QStringLiteral("/pictures/%1.jpg").arg(i));
    });
    images->start();
    go = true;
    for (int i = 0; i < kAlarms; ++i) {
        work.write("uuid", "alarm-" + QByteArray::number(i) + "-0123456789abcdef0123456789\n");
        client->SendAlarmStart(0);
    }
    images->wait();
    delete images;

    QSet<QString> made;
    QStringList carried;
    QSet<QString> paths;
    for (const auto& request : Sent()) {
        if (request.path == QLatin1String("/inline/bymain/alarm_starttiming"))
            made << request.json["uuid"].toString();
        if (request.path == QLatin1String("/inline/bymain/alarmpicture")) {
            carried << request.json["uuid"].toString();
            paths << request.json["alarmpic_path"].toString();
        }
    }
    EXPECT_EQ(made.size(), kAlarms);
    EXPECT_EQ(carried.size(), kPictures);
    EXPECT_EQ(paths.size(), kPictures);
    for (const QString& id : carried)
        EXPECT_TRUE(id.isEmpty() || made.contains(id)) << id.toStdString();
}

}  // namespace
