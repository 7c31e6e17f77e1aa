/*
 * Runs the real main window against simulated hardware and puts the process-wide state back
 * afterwards. A test calls AddCamera before Build, so the cameras exist when the window's
 * constructor runs. ModalAnswerer polls in the background, because a modal dialog blocks the code
 * that opened it.
 */
#include "mainwindowfixture.h"

#include "cyclehelpers.h"
#include "recordremarks.h"

#include "camerasimulation.h"
#include "cammerwidget.h"
#include "choosebox.h"
#include "globals.h"
#include "iocontroller.h"
#include "langtext.h"
#include "resstatistics.h"
#include "temperaturechartdata.h"
#include "warnbox.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

ModalAnswerer::ModalAnswerer()
{
    timer_.setInterval(10);
    // A dialog's own event loop still delivers this timeout, which is how a blocked caller gets
    // its answer.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (auto* warn = qobject_cast<WarnBox*>(dialog))
            texts << warn->message;
        else if (auto* choose = qobject_cast<ChooseBox*>(dialog))
            texts << choose->message;
        else
            texts << dialog->metaObject()->className();
        // The hook runs before the queue is read, so it can still add the answer for this very
        // dialog.
        if (beforeAnswer)
            beforeAnswer(dialog);
        int answer = QDialog::Rejected;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        dialog->done(answer);
    });
    timer_.start();
}

void MainWindowTest::SetUp()
{
    PrepareSimulatedMachine(work, seams);
    SetIOSerialPortPathForTest("/nonexistent/ttyS0");
    // Reads the member at each call, so a test moves time by assigning `now`.
    MoJuWizard::SetClockForTest([this] { return now; });
}

void MainWindowTest::TearDown()
{
    // The window goes first, while the clock and seams it may use are still in place.
    window.reset();
    MoJuWizard::SetClockForTest(nullptr);
    MoJuWizard::SetVerdictForTest(nullptr);
    SetDiscoverySeamsForTest(nullptr);
    CameraSimulation::Reset();
    // What a window leaves in the process, so that the next test starts as
    // the program does.
    delete gTemperatureChartData;
    gTemperatureChartData = nullptr;
    delete gResStatistics;
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    gNoCameraDemoMode = 0;
    gLanguage = 0;
    gIOThreadRunning = false;
}

void MainWindowTest::Build()
{
    window = std::make_unique<MoJuWizard>();
}

void MainWindowTest::AddCamera(bool opens, const std::string& serial)
{
    CameraSimulation::MindDevice device;
    // An empty serial gives SIM1, SIM2 and so on; a given one leaves the counter alone.
    device.serial = serial.empty() ? "SIM" + std::to_string(++cameraSerial) : serial;
    device.maxWidth = 640;
    device.maxHeight = 480;
    device.monoSensor = true;
    if (!opens)
        device.initError = -1;
    CameraSimulation::AddMindDevice(device);
}

std::vector<int> MainWindowTest::ViewIndices() const
{
    std::vector<int> indices;
    // Slots without a view are skipped, so a position in the result need not be the slot number.
    for (int slot = 0; slot < 8; ++slot)
        if (CammerWidget* view = window->View(slot))
            indices.push_back(view->cameraIndex);
    return indices;
}

QStringList MainWindowTest::MachineCommands() const
{
    QStringList commands;
    for (const QString& command : runner.commands)
        if (command != QString("cp -f %1 .").arg(work.filePath("devices")))
            commands << command;
    return commands;
}

QStringList MainWindowTest::Remarks(const QString& file)
{
    return RecordRemarks(file);
}
