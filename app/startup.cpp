#include "startup.h"

#include "camerasimulation.h"
#include "globals.h"
#include "langtext.h"
#include "logmanager.h"
#include "mapplication.h"
#include "network.h"
#include "networksettingdialog.h"
#include "paneldevice.h"

#include <QDebug>
#include <QFile>
#include <QTextCodec>

void BringUpProcess(int& argc, char** argv)
{
    PanelDevice::RaiseIoPrivilegeLevel();
    gLedFd = PanelDevice::Open();
    if (!gApplication)
        gApplication = new MApplication(argc, argv);
    // The network dialogs stop the calibration's long-press timer when they close.
    SetApplicationLongPressStopper([] { gApplication->StopLongPressTimer(); });
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    if (!gLogManager)
        gLogManager = new LogManager(nullptr);
    qInfo() << "application" << "2.5.0" << " release";
    // Simulated cameras for a machine without any; set up before anything
    // enumerates cameras, and only when the working folder has the file.
    if (QFile::exists(QString::fromLatin1(CameraSimulation::kSimulationFileName)))
        CameraSimulation::LoadFromFile(CameraSimulation::kSimulationFileName);
    if (!gNetClient)
        gNetClient = new CLS_NETMN;
    gNetClient->RestartService();
    CreateProcessLocks();
    FillLangText();
    LoadSharedPictures();
}
