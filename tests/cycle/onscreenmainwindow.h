#pragma once

#include "cyclehelpers.h"
#include "iocontroller.h"
#include "mojuwizard.h"
#include "onscreen.h"
#include "tempworkdir.h"
#include "widgetapp.h"

#include <QSqlDatabase>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

// The main of an on-screen helper: the real main window of a simulated
// machine (one 640 x 480 monochrome camera, no IO board) full screen in a
// temporary working folder, then `checks` over it. A first argument names a
// folder for pictures of the screen at each check. Returns the number of
// checks that failed (1 when the main window never showed). The caller
// installs its recording command runner first.
inline int RunOnScreenChecks(int argc, char** argv, const std::function<void(TempWorkDir&, MoJuWizard&)>& checks)
{
    if (argc > 1)
        SetShotsFolder(QString::fromLocal8Bit(argv[1]));
    EnsureWidgetApplication();
    {
        TempWorkDir work(TempWorkDir::CopyOfWorkingFolder);
        DiscoverySeams seams;
        PrepareSimulatedMachine(work, seams);
        SetIOSerialPortPathForTest(QStringLiteral("/nonexistent/ttyS0"));
        CameraSimulation::MindDevice camera;
        camera.serial = "SIM1";
        camera.maxWidth = 640;
        camera.maxHeight = 480;
        camera.monoSensor = true;
        CameraSimulation::AddMindDevice(camera);

        auto window = std::make_unique<MoJuWizard>();
        window->showFullScreen();
        if (!QTest::qWaitForWindowExposed(window.get(), 20000)) {
            std::printf("FAIL the main window was never shown\n");
            return 1;
        }
        QTest::qWait(300);
        checks(work, *window);

        window.reset();
        SetDiscoverySeamsForTest(nullptr);
        CameraSimulation::Reset();
    }
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    return OnScreenFailures();
}
