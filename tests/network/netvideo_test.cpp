// The screen video: its System V memory, the frames the video thread copies
// into it, and its removal, all inside an IPC namespace of this test
// program's own.

#include "netclientfixture.h"
#include "videomem.h"
#include "videothread.h"
#include "widgetapp.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QJsonArray>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include <sched.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The whole program moves into an IPC namespace of its own before main runs,
// while it still has a single thread (a namespace entered later would hold
// only the thread that entered it). Every segment and semaphore made or
// removed here, by the code under test and by the real ipcrm it runs, is
// then this program's own and goes with it; none of the machine's is seen.
// Empty when that worked, else why not.
std::string EnterPrivateIpcNamespace()
{
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.size() != 1)
        return "the program already ran " + std::to_string(threads.size()) + " threads";
    if (unshare(CLONE_NEWIPC) != 0)
        return std::string("unshare(CLONE_NEWIPC) failed: ") + std::strerror(errno);
    return {};
}
const std::string gIpcNamespaceProblem = EnterPrivateIpcNamespace();

// Records every command, and runs ipcrm for real: in this program's own IPC
// namespace it can only remove what the tests made.
class IpcrmRunner : public RecordingCommandRunner {
public:
    int Execute(const QString& program, const QStringList& arguments) override
    {
        const int code = RecordingCommandRunner::Execute(program, arguments);
        if (program == QLatin1String("ipcrm"))
            return CommandRunner::Execute(program, arguments);
        return code;
    }
};

// Stands in for the main window: a top-level widget painted one colour.
class SolidMainWindow : public QWidget, public MainWindowBase {
public:
    QColor colour = Qt::black;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

int Attachments(int shmid)
{
    struct shmid_ds stat;
    return shmctl(shmid, IPC_STAT, &stat) == 0 ? static_cast<int>(stat.shm_nattch) : -1;
}
bool SegmentExists(int shmid)
{
    return Attachments(shmid) >= 0;
}
int SemaphoreValue(int semid)
{
    return semctl(semid, 0, GETVAL);
}
// Processes and threads waiting to take the semaphore.
int SemaphoreWaiters(int semid)
{
    return semctl(semid, 0, GETNCNT);
}
// The argument of semctl, which the caller defines.
union SemArg {
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};
void SetSemaphore(int semid, int value)
{
    SemArg arg;
    arg.val = value;
    ASSERT_EQ(semctl(semid, 0, SETVAL, arg), 0) << std::strerror(errno);
}

// The screen's segment and semaphore, whoever made them.
int ScreenSegment()
{
    return shmget(ftok("/tmp", 1000), 0, 0);
}
int ScreenSemaphore()
{
    return semget(ftok("/tmp", 2000), 0, 0);
}
void RemoveScreenIpc()
{
    if (ScreenSegment() != -1)
        shmctl(ScreenSegment(), IPC_RMID, nullptr);
    if (ScreenSemaphore() != -1)
        semctl(ScreenSemaphore(), 0, IPC_RMID);
}

// What the video service sees of one frame: each I420 plane's first byte
// and whether the whole plane holds it.
struct Planes {
    int y = -1, u = -1, v = -1;
    bool uniform = false;
    bool read = false;  // attached and took the semaphore
};

// A reader process, as the video service would be: attaches the segment by
// its id, takes the semaphore around the read and lets it go again.
Planes ReadAsVideoService(int shmid, int semid, int width, int height)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Only system calls here: the parent has threads.
        Planes seen;
        const auto* frame = static_cast<const unsigned char*>(shmat(shmid, nullptr, SHM_RDONLY));
        struct sembuf take = {0, -1, 0};
        struct sembuf give = {0, 1, 0};
        struct timespec limit = {5, 0};
        if (frame != reinterpret_cast<const void*>(-1) && semtimedop(semid, &take, 1, &limit) == 0) {
            const long luma = static_cast<long>(width) * height;
            const long chroma = luma / 4;
            const long starts[3] = {0, luma, luma * 5 / 4};
            const long sizes[3] = {luma, chroma, chroma};
            int values[3];
            seen.uniform = true;
            for (int plane = 0; plane < 3; ++plane) {
                values[plane] = frame[starts[plane]];
                for (long i = 0; i < sizes[plane]; ++i)
                    seen.uniform = seen.uniform && frame[starts[plane] + i] == values[plane];
            }
            semop(semid, &give, 1);
            seen.y = values[0];
            seen.u = values[1];
            seen.v = values[2];
            seen.read = true;
        }
        (void)!write(channel[1], &seen, sizeof seen);
        _exit(0);
    }
    close(channel[1]);
    Planes seen;
    if (pid < 0 || read(channel[0], &seen, sizeof seen) != static_cast<ssize_t>(sizeof seen))
        seen = Planes();
    close(channel[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return seen;
}

// Studio-swing BT.601, as the conversion to I420 computes it.
Planes ExpectedPlanes(const QColor& c)
{
    Planes p;
    p.y = static_cast<int>(std::lround(16 + 0.257 * c.red() + 0.504 * c.green() + 0.098 * c.blue()));
    p.u = static_cast<int>(std::lround(128 - 0.148 * c.red() - 0.291 * c.green() + 0.439 * c.blue()));
    p.v = static_cast<int>(std::lround(128 + 0.439 * c.red() - 0.368 * c.green() - 0.071 * c.blue()));
    p.uniform = true;
    p.read = true;
    return p;
}

MATCHER_P(ShowsPlanesOf, expected, "")
{
    *result_listener << "Y " << arg.y << " U " << arg.u << " V " << arg.v << (arg.uniform ? "" : ", not uniform")
                     << (arg.read ? "" : ", not read");
    return arg.read && arg.uniform && std::abs(arg.y - expected.y) <= 1 && std::abs(arg.u - expected.u) <= 1
           && std::abs(arg.v - expected.v) <= 1;
}

// The widget application comes first: the fake networking program would
// make a plain one.
class NetVideoTest : private WidgetApplicationFirst, public NetClientFixture {
protected:
    void SetUp() override
    {
        NetClientFixture::SetUp();
        if (!gIpcNamespaceProblem.empty())
            GTEST_SKIP() << "the video memory tests need an IPC namespace of their own, so as never to touch "
                            "the machine's segments and semaphores, and cannot have one here: "
                         << gIpcNamespaceProblem;
        RemoveScreenIpc();
        screen = QGuiApplication::primaryScreen()->geometry().size();
        window.resize(screen);
        window.show();
        gMainWindowBase = &window;
    }
    void TearDown() override
    {
        NetClientFixture::TearDown();
        if (gIpcNamespaceProblem.empty())
            RemoveScreenIpc();
    }

    // Networking and video on, the link connected: link state -3 until a
    // heartbeat is answered.
    void StartVideoLink()
    {
        MakeClient(R"({"device_worknetfunc": true, "device_workvideo": true})");
        RestartService();
        ASSERT_TRUE(gNetReactor->IsConnected());
        ASSERT_TRUE(client->videoThread);
        ASSERT_EQ(client->videoMemory.size(), 1);
    }
    const VideoMemInfo& Screen() const { return client->videoMemory.first(); }

    // Waits until the thread has grabbed `colour` and then made two whole
    // publishing passes, so that a pass that would copy it has copied it.
    void AwaitPassesAfterGrabOf(const QColor& colour)
    {
        window.colour = colour;
        window.update();
        VideoThread* thread = client->videoThread.data();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage frame = thread->CachedFrame(0);
                return !frame.isNull() && frame.pixelColor(0, 0) == colour;
            },
            5000));
        const quint64 passes = thread->PassCount();
        ASSERT_TRUE(QTest::qWaitFor([&] { return thread->PassCount() >= passes + 2; }, 5000));
    }
    Planes Read() { return ReadAsVideoService(Screen().shmid, Screen().semid, Screen().width, Screen().height); }

    IpcrmRunner ipcrmRunner;  // installed over the fixture's runner
    SolidMainWindow window;
    QSize screen;
};

TEST_F(NetVideoTest, ForA1024x768ScreenTheSegmentHas1179648BytesAndTheOfferCarriesItsIds)
{
    StartLink();  // video off: the test makes the memory itself
    client->CreateVideoMemory(0, 1024, 768);
    ASSERT_EQ(client->videoMemory.keys(), QList<int>({0}));
    const VideoMemInfo& info = Screen();
    EXPECT_EQ(info.size, 1179648);
    // The keys the video service computes from "/tmp" and 1000 / 2000.
    ASSERT_NE(info.shmid, -1);
    ASSERT_NE(info.semid, -1);
    EXPECT_EQ(ScreenSegment(), info.shmid);
    EXPECT_EQ(ScreenSemaphore(), info.semid);

    struct shmid_ds segment;
    ASSERT_EQ(shmctl(info.shmid, IPC_STAT, &segment), 0);
    EXPECT_EQ(segment.shm_segsz, 1179648u);
    EXPECT_EQ(segment.shm_nattch, 1u);
    EXPECT_EQ(segment.shm_perm.mode & 0777, 0666u);  // the video service attaches from its own account
    struct semid_ds semaphore;
    SemArg arg;
    arg.buf = &semaphore;
    ASSERT_EQ(semctl(info.semid, 0, IPC_STAT, arg), 0);
    EXPECT_EQ(semaphore.sem_nsems, 1u);
    EXPECT_EQ(semaphore.sem_perm.mode & 0777, 0666u);
    EXPECT_EQ(SemaphoreValue(info.semid), 1);

    Sent();
    client->SendOfferVideoMem();
    const QList<FakeNetworkingProgram::Request> sent = Sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path, QStringLiteral("/inline/bymain/offervideomem"));
    EXPECT_EQ(QString::fromUtf8(sent[0].body), QStringLiteral("{\n"
                                                              "    \"memoryinfo\": [\n"
                                                              "        {\n"
                                                              "            \"cameraid\": 0,\n"
                                                              "            \"fps\": 20,\n"
                                                              "            \"height\": 768,\n"
                                                              "            \"semid\": %1,\n"
                                                              "            \"shmid\": %2,\n"
                                                              "            \"size\": 1179648,\n"
                                                              "            \"width\": 1024\n"
                                                              "        }\n"
                                                              "    ]\n"
                                                              "}\n")
                                                   .arg(info.semid)
                                                   .arg(info.shmid));
}

TEST_F(NetVideoTest, AReaderTakingTheSemaphoreSeesTheI420PlanesOfTheScreen)
{
    StartVideoLink();
    EXPECT_EQ(Screen().width, screen.width());
    EXPECT_EQ(Screen().height, screen.height());
    SetLinkAnswer(FakeNetworkingProgram::kLinkUp, 1);

    // Red and blue weigh differently in each plane: swapped channels or
    // swapped chroma planes show.
    const QColor colour(200, 30, 60);
    AwaitPassesAfterGrabOf(colour);
    EXPECT_THAT(Read(), ShowsPlanesOf(ExpectedPlanes(colour)));
    const QColor next(20, 180, 90);
    AwaitPassesAfterGrabOf(next);
    EXPECT_THAT(Read(), ShowsPlanesOf(ExpectedPlanes(next)));
}

TEST_F(NetVideoTest, TheCopyWaitsWhileTheReaderHoldsTheSemaphore)
{
    StartVideoLink();
    SetLinkAnswer(FakeNetworkingProgram::kLinkUp, 1);
    const QColor before(200, 30, 60);
    AwaitPassesAfterGrabOf(before);

    // The test holds the semaphore as a reader would.
    struct sembuf take = {0, -1, 0};
    ASSERT_EQ(semop(Screen().semid, &take, 1), 0);
    window.colour = QColor(20, 180, 90);
    window.update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return SemaphoreWaiters(Screen().semid) == 1; }, 5000))
        << "the video thread never waited for the semaphore";
    const auto* frame = static_cast<const unsigned char*>(shmat(Screen().shmid, nullptr, SHM_RDONLY));
    ASSERT_NE(frame, reinterpret_cast<const void*>(-1));
    EXPECT_EQ(frame[0], ExpectedPlanes(before).y);
    shmdt(frame);
    struct sembuf give = {0, 1, 0};
    ASSERT_EQ(semop(Screen().semid, &give, 1), 0);

    AwaitPassesAfterGrabOf(window.colour);
    EXPECT_THAT(Read(), ShowsPlanesOf(ExpectedPlanes(window.colour)));
}

TEST_F(NetVideoTest, NoFrameIsCopiedUnlessTheLinkIsFullyUp)
{
    StartVideoLink();
    ASSERT_EQ(client->LinkState(), -3);
    const QColor colour(200, 30, 60);
    AwaitPassesAfterGrabOf(colour);  // the grab goes on meanwhile
    const Planes blank = {0, 0, 0, true, true};  // a new segment holds zeros
    EXPECT_THAT(Read(), ShowsPlanesOf(blank));
    SetLinkAnswer(R"({"result": {"cntserver": true, "register": false}})", -4);
    AwaitPassesAfterGrabOf(colour);
    EXPECT_THAT(Read(), ShowsPlanesOf(blank));
    SetLinkAnswer(FakeNetworkingProgram::kLinkUp, 1);
    AwaitPassesAfterGrabOf(colour);
    EXPECT_THAT(Read(), ShowsPlanesOf(ExpectedPlanes(colour)));
}

TEST_F(NetVideoTest, OnlyAFrameOfExactlyTheScreensSizeIsPublished)
{
    StartVideoLink();  // link state -3: only the frames handed over here are copied
    const struct {
        const char* what;
        int source;
        int widthChange;
        int heightChange;
        QColor colour;
        bool copied;
    } cases[] = {
        {"two columns short", 0, -2, 0, Qt::red, false},
        {"two rows more", 0, 0, 2, Qt::red, false},
        {"another source", 1, 0, 0, Qt::red, false},
        {"the screen's size", 0, 0, 0, Qt::blue, true},
        {"a null image", 0, 0, 0, QColor(), false},
        {"the screen's size again", 0, 0, 0, Qt::green, true},
    };
    Planes last = {0, 0, 0, true, true};
    for (const auto& c : cases) {
        QImage image;
        if (c.colour.isValid()) {
            image = QImage(screen.width() + c.widthChange, screen.height() + c.heightChange, QImage::Format_RGB32);
            image.fill(c.colour);
        }
        client->videoThread->PublishFrame(c.source, image);
        if (c.copied)
            last = ExpectedPlanes(c.colour);
        EXPECT_THAT(Read(), ShowsPlanesOf(last)) << c.what;
    }
}

TEST_F(NetVideoTest, NetworkingOffRemovesTheSegmentAndTheSemaphoreAndOnAgainMakesNewOnes)
{
    StartVideoLink();
    SetLinkAnswer(FakeNetworkingProgram::kLinkUp, 1);
    AwaitPassesAfterGrabOf(Qt::red);
    const int shmid = Screen().shmid;
    const int semid = Screen().semid;
    ipcrmRunner.commands.clear();

    client->SetWorkFlags(false, true);
    RestartService();
    // ipcrm ran for real, in this program's own IPC namespace.
    EXPECT_EQ(ipcrmRunner.commands,
              QStringList({"killall -9 pynet_monitor", "killall -9 hls_avmn", QStringLiteral("ipcrm -m %1").arg(shmid),
                           QStringLiteral("ipcrm -s %1").arg(semid)}));
    EXPECT_FALSE(client->videoThread);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !SegmentExists(shmid); }, 5000)) << "the segment is still attached";
    EXPECT_EQ(SemaphoreValue(semid), -1);
    EXPECT_EQ(ScreenSegment(), -1);
    EXPECT_EQ(ScreenSemaphore(), -1);
    // A second stop has nothing left to remove.
    ipcrmRunner.commands.clear();
    RestartService();
    EXPECT_EQ(ipcrmRunner.commands, QStringList({"killall -9 pynet_monitor", "killall -9 hls_avmn"}));

    client->SetWorkFlags(true, true);
    RestartService();
    ASSERT_EQ(client->videoMemory.size(), 1);
    EXPECT_EQ(ScreenSegment(), Screen().shmid);
    EXPECT_EQ(ScreenSemaphore(), Screen().semid);
    EXPECT_EQ(SemaphoreValue(Screen().semid), 1);
    Sent();
    const QList<FakeNetworkingProgram::Request> offers = fake.On("/inline/bymain/offervideomem");
    ASSERT_FALSE(offers.isEmpty());
    const QJsonObject entry = offers.last().json.value("memoryinfo").toArray().at(0).toObject();
    EXPECT_EQ(entry.value("shmid").toInt(-2), Screen().shmid);
    EXPECT_EQ(entry.value("semid").toInt(-2), Screen().semid);
}

TEST_F(NetVideoTest, VideoSwitchedOffWithNetworkingOnRemovesTheMemoryAndAnnouncesNone)
{
    StartVideoLink();
    const int shmid = Screen().shmid;
    const int semid = Screen().semid;
    ipcrmRunner.commands.clear();
    client->SetWorkFlags(true, false);
    RestartService();
    EXPECT_EQ(ipcrmRunner.commands.mid(3), QStringList({QStringLiteral("ipcrm -m %1").arg(shmid),
                                                        QStringLiteral("ipcrm -s %1").arg(semid)}));
    EXPECT_FALSE(client->videoThread);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !SegmentExists(shmid); }, 5000));
    EXPECT_EQ(SemaphoreValue(semid), -1);

    // The supervision's announcement after a reconnection lists nothing.
    AdvanceMs(8000);  // nothing heard: the supervision connects again
    Tick();
    Sent();
    const QList<FakeNetworkingProgram::Request> offers = fake.On("/inline/bymain/offervideomem");
    ASSERT_FALSE(offers.isEmpty());
    EXPECT_EQ(QString::fromUtf8(offers.last().body), QStringLiteral("{\n    \"memoryinfo\": [\n    ]\n}\n"));
}

TEST_F(NetVideoTest, ARestartKeepsOneAttachmentAndFreesTheSemaphore)
{
    StartVideoLink();  // link state -3: nothing takes the semaphore meanwhile
    const int shmid = Screen().shmid;
    const int semid = Screen().semid;
    for (int restart = 0; restart < 3; ++restart) {
        SetSemaphore(semid, 0);  // as a video service killed while reading leaves it
        RestartService();
        EXPECT_EQ(Screen().shmid, shmid);
        EXPECT_EQ(Screen().semid, semid);
        EXPECT_EQ(SemaphoreValue(semid), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Attachments(shmid) == 1; }, 5000))
            << "restart " << restart << ": " << Attachments(shmid) << " attachments";
    }
    EXPECT_TRUE(ipcrmRunner.commands.filter("ipcrm").isEmpty());
}

TEST_F(NetVideoTest, StoppingDoesNotWaitOnASemaphoreTheVideoServiceLeftTaken)
{
    StartVideoLink();
    SetLinkAnswer(FakeNetworkingProgram::kLinkUp, 1);
    AwaitPassesAfterGrabOf(Qt::red);
    SetSemaphore(Screen().semid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return SemaphoreWaiters(Screen().semid) == 1; }, 5000));

    QPointer<VideoThread> thread = client->videoThread.data();
    client->StartVideo(false);
    EXPECT_FALSE(client->videoThread);
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 5000)) << "the stopped thread never ended";
    EXPECT_EQ(SemaphoreValue(Screen().semid), 0);  // nobody gave the semaphore back
    // Frees a thread that still waits, so that a failure here does not hang
    // the teardown.
    SetSemaphore(Screen().semid, 1);
}

}  // namespace
