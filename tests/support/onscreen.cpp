/*
 * Checks by comparing pixels that widgets really appear on an X screen. The test side starts a
 * private Xvfb per screen size, runs a helper program against it and judges the exit code and the
 * printed report. In the helper, ExpectOnScreen repeats the pixel comparison until it succeeds or
 * time runs out, then prints a result line and saves a picture. Failures and the picture folder
 * are kept in file-wide variables, so they cover the whole run of the helper.
 */
#include "onscreen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

QString gShotsDir;
int gFailures = 0;

}  // namespace

PrivateXServer::PrivateXServer(const QSize& size)
{
    server.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
    // With -displayfd 1 the server writes its display number to standard output. The separate
    // channels set below keep its error messages out of that number.
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start();
    if (!server.waitForStarted(5000))
        return;
    // The server writes its display number once it takes connections.
    QByteArray number;
    // The number may come in pieces, so reading goes on until the newline: "99" and a newline
    // become ":99". If the wait fails before any digit arrives, ready stays false.
    while (!number.contains('\n') && server.waitForReadyRead(10000))
        number += server.readAllStandardOutput();
    display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    ready = !number.trimmed().isEmpty();
}

PrivateXServer::~PrivateXServer()
{
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
    server.waitForFinished(2000);
}

bool XvfbAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

void RunHelperOnEveryScreenSize(const QString& helperPath, const QString& lastCheck)
{
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 800), QSize(1024, 768)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        PrivateXServer x(size);
        // A failed ASSERT returns from the function, so the remaining sizes are not run. The
        // destructor of x still ends its server.
        ASSERT_TRUE(x.ready) << "Xvfb did not start";

        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::MergedChannels);
        helper.start(helperPath, QStringList());
        ASSERT_TRUE(helper.waitForFinished(120000)) << "the helper did not finish";
        const QString report = QString::fromLocal8Bit(helper.readAll());
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << report.toStdString();
        EXPECT_EQ(helper.exitCode(), 0) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("PASS ") + lastCheck)) << report.toStdString();
    }
}

void SetShotsFolder(const QString& folder)
{
    gShotsDir = folder;
}

int OnScreenFailures()
{
    return gFailures;
}

double ShareOnScreen(QWidget* widget)
{
    QWidget* window = widget->window();
    const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QImage own = window->grab(inWindow).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect place(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    // Only the part of the widget that lies on the screen can be compared; pixel positions there
    // are shifted by place to find the same spot in the window's own picture.
    const QRect inside = place & screen.rect();
    if (own.isNull() || inside.isEmpty())
        return 0.0;
    int same = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (screen.pixel(x, y) == own.pixel(x - place.x(), y - place.y()))
                ++same;
    // The division is by the whole widget area, so parts beyond the screen edge count as not
    // shown: 200 x 100 with 50 columns outside reaches at most 0.75.
    return double(same) / (double(place.width()) * place.height());
}

bool UncoveredInItsWindow(QWidget* widget)
{
    QWidget* window = widget->window();
    if (window == widget)
        return true;
    // The test points lie slightly inside the edges. For a 100 x 40 widget the corners are at x 2
    // and 96, y 2 and 36. A child of the widget found at a point counts as the widget itself.
    const QRect r = widget->rect().adjusted(2, 2, -3, -3);
    for (const QPoint p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()}) {
        QWidget* at = window->childAt(widget->mapTo(window, p));
        if (at != widget && !widget->isAncestorOf(at))
            return false;
    }
    return true;
}

void SaveShot(const QString& name)
{
    if (gShotsDir.isEmpty())
        return;
    const QSize size = QGuiApplication::primaryScreen()->size();
    // The screen size is part of the file name, as in 1280x800-name.png, so runs on different
    // sizes do not overwrite each other's pictures.
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral("%1/%2x%3-%4.png").arg(gShotsDir).arg(size.width()).arg(size.height()).arg(name));
}

void ExpectOnScreen(const QString& check, QWidget* widget)
{
    double share = 0.0;
    QElapsedTimer waited;
    waited.start();
    // Painting reaches the X server with a delay, so the comparison is repeated for up to 10
    // seconds. A hidden widget ends the loop at once and fails.
    while (widget->isVisible() && waited.elapsed() < 10000) {
        QApplication::processEvents();
        share = ShareOnScreen(widget);
        if (share >= 0.95)
            break;
        QTest::qWait(50);
    }
    const bool seen = widget->isVisible() && share >= 0.95 && UncoveredInItsWindow(widget);
    if (!seen)
        ++gFailures;
    std::printf("%s %s: %s, %.0f%% of it on the screen\n", seen ? "PASS" : "FAIL", qPrintable(check),
                widget->metaObject()->className(), 100.0 * share);
    // Output to a pipe is buffered, so without the flush finished results would be lost if the
    // helper crashed later.
    std::fflush(stdout);
    SaveShot(check);
}

void ExecAndCheck(QDialog* dialog, const std::function<void()>& whileUp)
{
    // exec() blocks, so the check is queued beforehand and runs once the dialog's own event loop
    // is turning. The reject() then lets exec() return.
    QTimer::singleShot(0, dialog, [dialog, whileUp] {
        whileUp();
        dialog->reject();
    });
    dialog->exec();
}
