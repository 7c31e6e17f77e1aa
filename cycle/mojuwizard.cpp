#include "mojuwizard.h"

#include "cameradiscovery.h"
#include "cameraglobals.h"
#include "cammerwidget.h"
#include "choosebox.h"
#include "colorbutton.h"
#include "combobox.h"
#include "commandrunner.h"
#include "customionamewidget.h"
#include "detectalgorithm.h"
#include "globals.h"
#include "helpwidget.h"
#include "indexbutton.h"
#include "iocontroller.h"
#include "iostatuswidget.h"
#include "iowidget.h"
#include "drawroiwidget.h"
#include "langtext.h"
#include "machinetype.h"
#include "mainwindowdetectservices.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "passwordbox.h"
#include "resstatistics.h"
#include "resultimages.h"
#include "savefialimagethread.h"
#include "systemparam.h"
#include "temperaturechartdata.h"
#include "temperaturechartwidget.h"
#include "uilayout.h"
#include "visionlib.h"
#include "warnbox.h"
#include "widgetchangecamera.h"
#include "wizardparawidget.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>

MoJuWizard* gMainWindow = nullptr;

namespace {

QSize gScreenSizeForTest;

void Pause(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

// Restores a core database from its template and restarts, after the
// operator confirmed the message. Without `copy` only the restart is made.
// The board link is up and holds the clamp meanwhile; from the restart on
// it holds it for good.
void RestoreAndReboot(const QString& message, const QStringList& copyArguments, int pauseMs, bool copy = true)
{
    gWarnBox->setText(message);
    gWarnBox->exec();
    CommandRunner& run = CommandRunner::Instance();
    if (copy)
        run.Execute(QStringLiteral("cp"), copyArguments);
    Pause(pauseMs);
    if (gIoController)
        gIoController->KeepClampHeld();
    run.Execute(QStringLiteral("reboot"), {});
}

// Opens `db` and tells whether SQLite can read it: the file passes the
// quick check and holds `table`. The connection is left closed.
bool DatabaseReadable(QSqlDatabase& db, const QString& table)
{
    bool readable = false;
    if (db.open()) {
        QSqlQuery query(db);
        readable = query.exec(QStringLiteral("PRAGMA quick_check")) && query.next()
                   && query.value(0).toString() == QLatin1String("ok")
                   && query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table));
    }
    db.close();
    return readable;
}

QTimer* NewTimer(QObject* owner, const char* slot)
{
    auto* timer = new QTimer(owner);
    QObject::connect(timer, SIGNAL(timeout()), owner, slot);
    return timer;
}

// Keeps a dialog a window of its own while it becomes a child of the main
// window, so that it stays modal; it raises itself above the main window
// each time it is shown.
void AdoptDialog(QWidget* dialog, QWidget* parent, Qt::WindowFlags extra = {})
{
    if (dialog)
        dialog->setParent(parent, dialog->windowFlags() | extra);
}

// A keyboard becomes a plain child of the main window, drawn inside it.
void AdoptKeyboard(QWidget* keyboard, QWidget* parent)
{
    if (keyboard)
        keyboard->setParent(parent, keyboard->windowFlags() & ~Qt::WindowType_Mask);
}

}  // namespace

MoJuWizard::MoJuWizard() : QWidget(nullptr)
{
    gMainWindow = this;
    gMainWindowBase = this;
    gCameraHost = this;
    manualTrigStep = gDetectStepCount;

    // A panel has no window manager to honour "full screen": take the
    // screen's size ourselves.
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);
    if (!gScreenSizeForTest.isEmpty()) {
        gShowW = gScreenSizeForTest.width();
        gShowH = gScreenSizeForTest.height();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        gShowW = screen->geometry().width();
        gShowH = screen->geometry().height();
    }
    setFixedSize(gShowW, gShowH);

    // A pending update runs once, before anything is opened.
    if (QFile::exists(QStringLiteral("update.sh"))) {
        CommandRunner::Instance().Execute(QStringLiteral("sh"), {QStringLiteral("./update.sh")});
        Pause(300);
        QFile::remove(QStringLiteral("update.sh"));
    }

    logoutTimer = NewTimer(this, SLOT(TimerLogout()));
    lcdTimer = NewTimer(this, SLOT(TimerLCD()));
    const char* settleSlots[8] = {SLOT(TimerCheckInput0()), SLOT(TimerCheckInput1()), SLOT(TimerCheckInput2()),
                                  SLOT(TimerCheckInput3()), SLOT(TimerCheckInput4()), SLOT(TimerCheckInput5()),
                                  SLOT(TimerCheckInput6()), SLOT(TimerCheckInput7())};
    for (int i = 0; i < 8; ++i)
        inputSettleTimers[i] = NewTimer(this, settleSlots[i]);

    if (!gWarnBox)
        gWarnBox = new WarnBox(nullptr);

    // The board link comes first, with the clamp held: the checks and
    // restores of the databases below may wait for the operator, and the
    // board would keep its power-on outputs (the clamp free) meanwhile. Its
    // port and polarities are read from PARAM.db if SQLite can read it,
    // else from the shipped default record.
    auto* linkParams = new SystemParam;
    if (!linkParams->LoadReadOnly(QStringLiteral("PARAM.db")))
        linkParams->LoadReadOnly(QStringLiteral("./paraGroup/default/PARAM.db"));
    gSystemParam = linkParams;
    gSerialPortNo = linkParams->serialPort;
    gIoController = new IOController;
    gIoController->Start();
    HoldClamp();

    OpenCoreDatabases();

    gSystemParam = new SystemParam;
    gSystemParam->Load();
    delete linkParams;
    // The output word again, with the polarities of the record in use.
    gIoController->ResetOutputs();
    HoldClamp();
    gSystemParamEdit = new SystemParam;
    ApplyStartUpCopies(*gSystemParam);
    gSdkMask = kSdkMindVision | kSdkHikrobot | kSdkNetCamera | kSdkCapture;

    if (MultiDetection(gSystemParam->machineType)) {
        currentStep = gDetectStepCount - 1;
        multiStep = gDetectStepCount - 1;
    } else {
        multiStep = 0;
        currentStep = gSystemParam->prodDetectEnabled != 1 ? 1 : 0;
    }
    manualTrigStep = gDetectStepCount;

    EnumerateCameras();
    const int entriesFound = gCamEntries.size();
    showScaleX = static_cast<float>(gShowW) / static_cast<float>(gImageW);
    showScaleY = static_cast<float>(gShowH) / static_cast<float>(gImageH);

    gWarnBox->confirmButton->setText(LangText(121));
    gWarnBox->setText(LangText(133));
    gWarnBox->show();

    if (!gChooseBox)
        gChooseBox = new ChooseBox(nullptr);
    if (!gNumberInput)
        gNumberInput = new NumberInput(nullptr);
    if (!gNumCharInput)
        gNumCharInput = new NumCharInput(nullptr);
    WatchKeypads();

    grayColorTable = GrayColorTable();
    detectPool = new QThreadPool(this);
    detectPool->setMaxThreadCount(8);
    MakeCameraViews(entriesFound);

    showCamera = gCameraCount == 1 ? 0 : gCameraCount;

    ioStatusWidget = new IOStatusWidget(this);
    indexButton = new IndexButton(this);
    drawRoiWidget = new DrawROIWidget(this);
    auto* settings = new WizardParaWidget(this);
    wizardParaWidget = settings;
    helpWidget = new HelpWidget(this);
    widgetChangeCamera = new WidgetChangeCamera(this);
    // The name screen works on the settings screen's IO plan screen.
    customIoNameWidget = new CustomIONameWidget(this, settings, settings->ioWidget);

    zoomOffsetX = zoomOffsetY = 0.0;
    zoomScale = 1.0;
    cursorX = cursorY = 0;
    MakeZoomButtons();

    customIoNameWidget->LoadNames();
    customIoNameWidget->hide();
    if (!gPasswordBox)
        gPasswordBox = new PasswordBox(nullptr);
    helpWidget->hide();
    wizardParaWidget->hide();
    drawRoiWidget->hide();
    widgetChangeCamera->hide();
    ChangeCammer();

    MakeFoldersAndTimers();
    gIOThreadRunning = true;
}

void MoJuWizard::SetScreenSizeForTest(const QSize& size)
{
    gScreenSizeForTest = size;
}

MoJuWizard::~MoJuWizard()
{
    // The keypads go with the main window: no replacement for them now.
    for (QObject* keypad : {static_cast<QObject*>(gNumberInput), static_cast<QObject*>(gNumCharInput)})
        if (keypad)
            disconnect(keypad, nullptr, this, nullptr);
    if (gSaveImageThread) {
        gSaveImageThread->Stop();
        delete gSaveImageThread;
        gSaveImageThread = nullptr;
    }
    // The views close their cameras while the window they report to is
    // still registered.
    for (CammerWidgetBase*& view : cammerWidgets) {
        delete view;
        view = nullptr;
    }
    if (gIoController) {
        gIoController->StopForTest();
        delete gIoController;
        gIoController = nullptr;
    }
    paramQuery = QSqlQuery();
    snQuery = QSqlQuery();
    for (QSqlDatabase* db : {&snDb, &paramDb, &recordDb}) {
        const QString name = db->connectionName();
        db->close();
        *db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // The shared dialogs are children now and go with the window.
    gWarnBox = nullptr;
    gChooseBox = nullptr;
    gPasswordBox = nullptr;
    gNumberInput = nullptr;
    gNumCharInput = nullptr;
    gTemperatureChartWidget = nullptr;
    if (gMainWindow == this)
        gMainWindow = nullptr;
    if (gMainWindowBase == this)
        gMainWindowBase = nullptr;
    if (gCameraHost == this)
        gCameraHost = nullptr;
}

void MoJuWizard::OpenCoreDatabases()
{
    const QString driver = QStringLiteral("QSQLITE");
    const QString param = QStringLiteral("PARAM.db");
    const QString record = QStringLiteral("RECORD.db");
    const QString serials = QStringLiteral("SN.db");

    // A file that SQLite cannot read is restored as a missing one, once it
    // has been put aside: it may still hold the only copy of the ROIs. One
    // that cannot be put aside is not overwritten; the restart stays.
    // The restore messages of PARAM.db and RECORD.db are always in English.
    paramDb = QSqlDatabase::addDatabase(driver, QStringLiteral("dbIn"));
    paramDb.setDatabaseName(param);
    const bool paramMissing = !QFile::exists(param);
    if (paramMissing || !DatabaseReadable(paramDb, QStringLiteral("sysparam")))
        RestoreAndReboot(gLangText[160][1], {QStringLiteral("-f"), QStringLiteral("./paraGroup/default/PARAM.db"),
                                             QStringLiteral("./")},
                         100, paramMissing || KeepDamagedDatabase(param));
    paramDb.open();
    paramQuery = QSqlQuery(paramDb);

    recordDb = QSqlDatabase::addDatabase(driver, QStringLiteral("dbRecord"));
    recordDb.setDatabaseName(record);
    const bool recordMissing = !QFile::exists(record);
    if (recordMissing || !DatabaseReadable(recordDb, QStringLiteral("RECORD")))
        RestoreAndReboot(gLangText[135][1], {QStringLiteral("-f"), QStringLiteral("RECORDNULL.db"), record}, 300,
                         recordMissing || KeepDamagedDatabase(record));
    OpenRecordDb();

    // SN.db is restored when it cannot be opened or read, with the message
    // in the language of the moment.
    snDb = QSqlDatabase::addDatabase(driver, QStringLiteral("dbT"));
    snDb.setDatabaseName(serials);
    const bool serialsMissing = !QFile::exists(serials);
    if (serialsMissing || !DatabaseReadable(snDb, QStringLiteral("sysparam")))
        RestoreAndReboot(LangText(160), {QStringLiteral("-f"), QStringLiteral("./paraGroup/default/SN.db"),
                                         QStringLiteral("./")},
                         100, serialsMissing || KeepDamagedDatabase(serials));
    snDb.open();
    snQuery = QSqlQuery(snDb);
}

void MoJuWizard::AddCameraView(int cameraIndex, CameraEntry& entry)
{
    // The view opens its camera; it keeps the next slot only if it opened.
    stallSeconds[gCameraCount] = 0;
    auto* view = new CammerWidget(this, cameraIndex, entry);
    // The engine reports through the main window's services.
    if (view->detector)
        view->detector->services = DefaultDetectServices();
    cammerWidgets[gCameraCount] = view;
    if (cameraOpened[cameraIndex]) {
        ++gCameraCount;
    } else {
        delete view;
        cammerWidgets[gCameraCount] = nullptr;
    }
}

void MoJuWizard::MakeCameraViews(int entriesFound)
{
    gCameraCount = 0;
    const int n = std::min<int>(gCamEntries.size(), 8);
    for (int i = 0; i < n; ++i) {
        AddCameraView(i, *gCamEntries[i]);
    }

    if (gCameraCount == 0) {
        // Demo mode: two picture-only views. They take slots and camera
        // indices 0 and 1 whatever failed before them, so that they always
        // come up and stay within the per-camera tables.
        const int firstDemo = gCamEntries.size();
        for (int k = 0; k < 2; ++k) {
            auto* entry = new CameraEntry;
            entry->sdkIndex = k;
            entry->cameraType = CamNone;
            gCamEntries.append(entry);
        }
        gCamTypeCounts.append(new CameraTypeCount{CamNone, gCamEntries.size()});
        gNoCameraDemoMode = 1;
        for (int k = 0; k < 2; ++k) {
            AddCameraView(k, *gCamEntries[firstDemo + k]);
            // The first screen shows the empty mould, not a black frame.
            ShowDemoPicture(k, 0);
        }
        gChooseBox->setText(LangText(134));
        if (gChooseBox->exec() == QDialog::Accepted)
            SaveCameraSerialNumbers(true);
        return;
    }

    if (entriesFound != gSystemParam->serialCount && gSystemParam->serialCount > 0) {
        gChooseBox->setText(LangText(360));
        if (gChooseBox->exec() == QDialog::Accepted) {
            SaveCameraSerialNumbers(true);
            FLushAll();
            gIoController->KeepClampHeld();
            CommandRunner::Instance().Execute(QStringLiteral("reboot"), {});
        }
    }
}

void MoJuWizard::WatchKeypads()
{
    if (gNumberInput)
        connect(gNumberInput, SIGNAL(destroyed()), this, SLOT(OnNumberInputDestroyed()), Qt::UniqueConnection);
    if (gNumCharInput)
        connect(gNumCharInput, SIGNAL(destroyed()), this, SLOT(OnNumCharInputDestroyed()), Qt::UniqueConnection);
}

void MoJuWizard::OnNumberInputDestroyed()
{
    gNumberInput = new NumberInput(nullptr);
    WatchKeypads();
}

void MoJuWizard::OnNumCharInputDestroyed()
{
    gNumCharInput = new NumCharInput(nullptr);
    WatchKeypads();
}

void MoJuWizard::MakeFoldersAndTimers()
{
    for (int c = 1; c <= gCameraCount; ++c) {
        for (int s = 1; s <= 8; ++s) {
            resultCode[c - 1][s - 1] = 0;
            const QString base = QStringLiteral("%1//camera%2//detect%3//").arg(QStringLiteral("./alarmimage")).arg(c).arg(s);
            alarmImageDirs[c - 1][s - 1][0] = QDir(base + QStringLiteral("NG"));
            alarmImageDirs[c - 1][s - 1][1] = QDir(base + QStringLiteral("OK"));
            for (const QString& folder :
                 {base + QStringLiteral("NG"), base + QStringLiteral("OK"), QStringLiteral("./cammer%1%2").arg(c).arg(s),
                  QStringLiteral("%1//cammer%2%3").arg(QStringLiteral("./originalimage")).arg(c).arg(s)})
                QDir().mkpath(folder);
        }
        // Templates and ignore masks are kept under the camera index, which
        // moves past the slot number when a camera before it failed to open.
        if (const CammerWidget* view = View(c - 1); view && view->cameraIndex + 1 != c)
            for (int s = 1; s <= 8; ++s)
                QDir().mkpath(QStringLiteral("./cammer%1%2").arg(view->cameraIndex + 1).arg(s));
    }

    runTimer = NewTimer(this, SLOT(Run()));
    runTimer->setSingleShot(true);
    inCheckTimer = NewTimer(this, SLOT(InCheck()));
    drawHintTimer = NewTimer(this, SLOT(SlotDrawHint()));
    const char* stepSlots[8] = {SLOT(TimerUp0()), SLOT(TimerUp1()), SLOT(TimerUp2()), SLOT(TimerUp3()),
                                SLOT(TimerUp4()), SLOT(TimerUp5()), SLOT(TimerUp6()), SLOT(TimerUp7())};
    for (int i = 0; i < 8; ++i)
        stepTimers[i] = NewTimer(this, stepSlots[i]);

    for (int c = 0; c < gCameraCount; ++c)
        framesTaken[c] = framesPrev[c] = cameraFps[c] = 0;
    AllocateResultImages();
    gSaveImageThread = new SaveFialImageThread;
    gSaveImageThread->start();

    showTimer = NewTimer(this, SLOT(TimerShow()));
    ngPulseTimer = NewTimer(this, SLOT(OutTimerOutNG()));
    clampPulseTimer = NewTimer(this, SLOT(OutTimerNotAllowClose()));
    ejectorPulseTimer = NewTimer(this, SLOT(OutTimerNotAllowThimble()));

    recordDir = QDir(QStringLiteral("./RECORD"));
    QDir().mkpath(QStringLiteral("./RECORD"));
    QDir().mkpath(QStringLiteral("./ResStatistics"));
    dateTimer = NewTimer(this, SLOT(SlotCheckDate()));

    ReadRecordDay();
    SlotCheckDate();

    if (gStatisticsOn) {
        if (!gResStatistics)
            gResStatistics = new ResStatistics(&MoJuWizard::Now);
        gResStatistics->CheckDayChange();
    }

    // The clamp has been held since the board link started. The board's
    // inputs are not known yet: a mould already open must not see it freed
    // before the cycle it begins holds it (the input loop ends the hold).
    const bool earlyClampHold = gSystemParam->cutClampAfterMoldOk != 0 && gSystemParam->clampPulse > 0;
    startUpClampHold = !earlyClampHold && CycleStartHoldsClamp();
    StartDetect();
    if (earlyClampHold)
        HoldClamp();

    shownStep = 0;
    knownStepCount = gDetectStepCount;
    installEventFilter(this);
    gWarnBox->hide();

    runTimer->start(5);
    dateTimer->start(60000);
    InsertRecord(LangText(150).arg(gCameraCount));

    fpsTimer = NewTimer(this, SLOT(SlotFPS()));
    fpsTimer->start(1000);

    cycleTime = 0;
    lastCycleStart = TenthsOfSecondNow();
    CountRead();
    SetAllCamerasFrameRate();
    if (gSystemParam->screenOffTime > 0)
        lcdTimer->start(gSystemParam->screenOffTime * 1000);

    AdoptDialog(gWarnBox, this);
    AdoptDialog(gChooseBox, this, Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    AdoptKeyboard(gNumberInput, this);
    AdoptKeyboard(gNumCharInput, this);
    AdoptDialog(gPasswordBox, this);

    ChartData();
    if (!gTemperatureChartWidget) {
        gTemperatureChartWidget = new TemperatureChartWidget(nullptr);
        gTemperatureChartWidget->hide();
        // A child, not a window of its own: it covers the views, and the
        // panel has no window manager to place a window.
        gTemperatureChartWidget->setParent(this);
    }
}

CammerWidget* MoJuWizard::View(int slot) const
{
    if (slot < 0 || slot >= std::min(gCameraCount, 8))
        return nullptr;
    return static_cast<CammerWidget*>(cammerWidgets[slot]);
}

int MoJuWizard::ViewCameraType(int slot) const
{
    const CammerWidget* view = View(slot);
    return view ? view->cameraType : -1;
}

QString MoJuWizard::ParameterGroupName(int index) const
{
    const auto* settings = static_cast<const WizardParaWidget*>(wizardParaWidget);
    if (!settings || !settings->paraGroupCombo || index < 0 || index >= settings->paraGroupCombo->count())
        return QString();
    return settings->paraGroupCombo->itemText(index);
}

bool MoJuWizard::SideMenuHidden() const
{
    return indexButton && indexButton->isHidden();
}

void MoJuWizard::ShowSideMenu()
{
    if (indexButton)
        indexButton->show();
}

void MoJuWizard::ExpandSideMenu()
{
    if (indexButton)
        indexButton->ShowMenu();
}

void MoJuWizard::RestartSideMenuCollapse(int ms)
{
    if (indexButton && indexButton->hideTimer)
        indexButton->hideTimer->start(ms);
}

void MoJuWizard::HoldClamp()
{
    if (!gIoController)
        return;
    gIoController->SetOutput(0, 1);
    gIoController->SendOutputs();
}

bool MoJuWizard::DetectionStopped() const
{
    return runState == 3;
}

void MoJuWizard::StopCameraSupervision()
{
    if (fpsTimer)
        fpsTimer->stop();
}

void MoJuWizard::RestartCameraSupervision()
{
    for (int& seconds : stallSeconds)
        seconds = 0;
    if (fpsTimer)
        fpsTimer->start(1000);
}

void MoJuWizard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (gPixmap[10] && !gPixmap[10]->isNull())
        painter.drawPixmap(rect(), *gPixmap[10]);
    else
        painter.fillRect(rect(), Qt::black);
}
