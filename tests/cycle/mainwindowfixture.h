#pragma once

#include "cameradiscovery.h"
#include "mojuwizard.h"
#include "recordingcommandrunner.h"
#include "tempworkdir.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <memory>

class QDialog;

// Answers the modal dialogs that come up while it lives: each is noted with
// its text, then closed with the next planned answer (Accepted = Confirm or
// Yes) or, when none is planned, Rejected. A hook runs before the answer.
class ModalAnswerer {
public:
    ModalAnswerer();
    std::deque<int> answers;
    std::function<void(QDialog*)> beforeAnswer;
    QStringList texts;

private:
    QTimer timer_;
};

// The real main window in a fresh copy of the working folder, with
// simulated cameras only, no IO board, machine commands recorded and an
// injected clock.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the main window; the start-up questions go to `answerer`.
    void Build();
    // Adds a simulated MindVision camera; `opens` false makes it fail.
    void AddCamera(bool opens, const std::string& serial);
    // Camera indices of the views in slots 0 .. gCameraCount-1.
    std::vector<int> ViewIndices() const;
    // The commands run, without the copy of the input-device table that
    // every camera enumeration makes.
    QStringList MachineCommands() const;
    // Remarks of table RECORD of a database file, in order.
    static QStringList Remarks(const QString& file);

    WidgetApplicationFirst app;
    TempWorkDir work{TempWorkDir::CopyOfWorkingFolder};
    RecordingCommandRunner runner;
    ModalAnswerer answerer;
    QDateTime now{QDate(2026, 12, 18), QTime(10, 0, 0)};
    DiscoverySeams seams;
    std::unique_ptr<MoJuWizard> window;
    int cameraSerial = 0;
};
