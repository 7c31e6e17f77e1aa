// The shared dialogs and keyboards come up above the full-screen main window
// on a real X server without a window manager, as on the panel, at the
// three screen sizes of the layouts. The checks run in onscreenhelper on a
// private Xvfb; without Xvfb the test is skipped.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>

namespace {

// An Xvfb of its own, on a display number the server picks itself.
class PrivateXServer {
public:
    explicit PrivateXServer(const QSize& size)
    {
        server.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
        server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start();
        if (!server.waitForStarted(5000))
            return;
        // The server writes its display number once it takes connections.
        QByteArray number;
        while (!number.contains('\n') && server.waitForReadyRead(10000))
            number += server.readAllStandardOutput();
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        ready = !number.trimmed().isEmpty();
    }
    ~PrivateXServer()
    {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(2000);
    }

    QProcess server;
    QString display;
    bool ready = false;
};

TEST(UiOnScreenTest, SharedDialogsAndKeyboardsShowAboveTheMainWindowWithoutAWindowManager)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (package xvfb): the dialogs cannot be checked on a real X server";
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        PrivateXServer x(size);
        ASSERT_TRUE(x.ready) << "Xvfb did not start";

        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::MergedChannels);
        helper.start(QStringLiteral(ONSCREEN_HELPER), QStringList());
        ASSERT_TRUE(helper.waitForFinished(120000)) << "the helper did not finish";
        const QString report = QString::fromLocal8Bit(helper.readAll());
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << report.toStdString();
        EXPECT_EQ(helper.exitCode(), 0) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("PASS message box again"))) << report.toStdString();
    }
}

}  // namespace
