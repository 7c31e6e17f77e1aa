// Every screen of the real main window on the three panel sizes in the four
// languages: each control on the screen and clear of every other, each
// caption whole in its control, each painted text whole and uncovered. The
// pictures stay in the build folder ("screens/<screen>-<size>-<language>.png")
// for people to look at.
//
// A screen is one row of kScreens: a name and how it is brought up from
// the built main window, returning the widget that holds it (its controls
// are found by themselves; a widget that paints texts of its own adds them
// in AddPaintedPieces).

#include "mainwindowfixture.h"
#include "netcardfixture.h"
#include "qtprinters.h"
#include "screenitems.h"

#include "cameraglobals.h"
#include "cammerwidget.h"
#include "checkbox.h"
#include "choosebox.h"
#include "colorbutton.h"
#include "drawroiwidget.h"
#include "edit.h"
#include "globals.h"
#include "indexbutton.h"
#include "iostatuswidget.h"
#include "langtext.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "passwordbox.h"
#include "passwordhash.h"
#include "resultimages.h"
#include "roiplacing.h"
#include "roistore.h"
#include "systemparam.h"
#include "uilayout.h"
#include "usbdisk.h"
#include "camereatabwidget.h"
#include "customionamewidget.h"
#include "helpwidget.h"
#include "iowidget.h"
#include "modifytimewidget.h"
#include "choosecalinumwidget.h"
#include "network_carditem_setdia.h"
#include "networkmanager.h"
#include "networksettingdialog.h"
#include "resstatistics.h"
#include "statisticswidget.h"
#include "temperaturechartdata.h"
#include "temperaturechartwidget.h"
#include "warnbox.h"
#include "widgetchangecamera.h"
#include "wizardparawidget.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <tuple>

namespace {

class ScreensTest;
void AddPaintedPieces(QWidget* root, std::vector<ScreenPiece>* pieces);

struct ScreenRow {
    const char* name;
    // Brings the screen up on the built, shown main window; the widget that
    // holds the screen (the main window or a dialog over it).
    std::function<QWidget*(ScreensTest&)> open;
    // Settings of the row, stored before the main window is built.
    std::function<void(SystemParam&)> settings = nullptr;
    // Simulated cameras the window finds; none: the demo mode's two views.
    int cameras = 0;
};

void PrintTo(const ScreenRow& row, std::ostream* os)
{
    *os << row.name;
}

const char* const kLanguageNames[4] = {"zh", "en", "tw", "ja"};

// Everything the screens can show switched on, so that each row shows its
// fullest form.
void FullSettings(SystemParam& p)
{
    p.isPswUsed = 1;
    p.showSnapshot = 1;
    p.prodDetectEnabled = 1;
    p.showTemperatureChart = 1;
    p.statisticsEnabled = 1;
    p.ejectorPulseOnNg = 1;
    p.showMoldNo = 1;
    p.showAllParams = 1;
    p.spotEnabled = 1;
    p.autoArea = 0;
    p.showFactoryParams = 1;
}

class ScreensTest : public MainWindowTest,
                    public ::testing::WithParamInterface<std::tuple<ScreenRow, QSize, int>> {
public:
    // Shows the side menu as the main window's screen changes do.
    void ShowSideMenu() { window->indexButton->show(); }

    CammerWidget* View(int slot) { return window->View(slot); }

    // Counters, a frame rate, a running countdown and a shown result, as
    // the views paint them after a while of production.
    void BusyViews()
    {
        for (int slot = 0; slot < gCameraCount; ++slot) {
            CammerWidget* view = View(slot);
            gFailCount[view->cameraIndex] = 1234;
            gTotalCount[view->cameraIndex] = 567890;
            window->cameraFps[slot] = 20;
            view->meanGray = 128;
            view->activeRois->cavityChecks[1][0] = Qt::Checked;
            view->activeRois->cavityChecks[1][3] = Qt::Checked;
            view->activeRois->cavityChecks[1][7] = Qt::Checked;
        }
        countdown.start(100000);
        window->stepTimers[0] = &countdown;
        window->stepRemaining[0] = 12.3f;
        window->stepProgress = 1;
    }

    // The ROI editor as the side menu's area setting opens it, on the
    // template page with the first view shown, its templates and drawing
    // tools and a spot ROI selected, so that the parameter panel shows.
    // `roi` in pixels of a 1920 x 1080 picture: a spot rectangle, or a ring
    // in its middle when `ring`.
    void OpenAreaSetting(bool drawingTools, bool selected, const QRect& roi = QRect(300, 250, 500, 300),
                         bool ring = false)
    {
        window->accessLevel = 1;
        window->SlotAdjustArea();
        CammerWidget* view = View(window->showCamera);
        if (drawingTools)
            QTest::mouseClick(window->drawRoiWidget->opButton, Qt::LeftButton);
        if (selected) {
            const int step = window->editStep;
            // The ROI in image pixels of the view's camera, given for a
            // 1920 x 1080 picture.
            const double sx = view->imageWidth / 1920.0;
            const double sy = view->imageHeight / 1080.0;
            const QRect image(int(roi.x() * sx), int(roi.y() * sy), int(roi.width() * sx), int(roi.height() * sy));
            const int r = ring ? PlaceCircleRoi(view, view->editRois, view->editMasks, step, image.center(),
                                                image.height() / 2)
                               : PlaceRectRoi(view, view->editRois, view->editMasks, step, image, AlgoSpot);
            if (!ring)
                view->editRois->minWH[step][r] = 12800;
            view->selectedRoi = r;
            if (ring)
                view->editRois->circles[step][r].SetSelected(true);
            else
                view->editRois->rects[step][r].SetSelected(true);
            view->UpdateParaPanel();
        }
    }

    // An NG alarm of the first camera, as the evaluation raises it: the grid,
    // the editor on the live page, the side menu hidden.
    void RaiseAlarm()
    {
        View(0)->cameraOk = false;
        window->displayState = 2;
        window->showCamera = gCameraCount;
        window->ChangeCammer();
        window->indexButton->hide();
        window->drawRoiWidget->OpenEditor(false);
    }

protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const auto& [row, size, language] = GetParam();
        // The window lays itself out for the panel's screen.
        MoJuWizard::SetScreenSizeForTest(size);
        SystemParam settings = StoredSettings();
        FullSettings(settings);
        // The language is one of the stored settings.
        gLanguage = language;
        if (row.settings)
            row.settings(settings);
        Store(settings);
        for (int c = 0; c < row.cameras; ++c)
            AddCamera(true, "");
        // A parameter group of its own, shown on the status bar.
        QDir().mkpath(QStringLiteral("paraGroup/MOULD-7731-B2"));
        work.write("sysadd.txt", "0\n");
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        // A keyboard an edit rebuilt while the window went stays behind.
        delete gNumberInput;
        delete gNumCharInput;
        gEditorSource = -1;
        gAreaSetting = 0;
        for (int c = 0; c < 8; ++c) {
            gFailCount[c] = 0;
            gTotalCount[c] = 0;
        }
        gStatisticsOn = 0;
        // The statistics screen is a child of the window, gone with it.
        gStatisticsWidget = nullptr;
        NetworkManager::DestroyForTest();
        NetworkManager::SetPathsForTest(NetCardPaths());
        SetUsbMountPointForTest(QString());
        SetProcMountsPathForTest(QStringLiteral("/proc/mounts"));
        MoJuWizard::SetScreenSizeForTest(QSize());
        SetScreenSizeForTest(QSize());
    }

    // The settings of the working folder as the program loads them.
    SystemParam StoredSettings()
    {
        SystemParam p;
        WithDatabases([&] { p.Load(); });
        return p;
    }

    void Store(SystemParam& p)
    {
        WithDatabases([&] { ASSERT_TRUE(p.Save()); });
    }

    static void WithDatabases(const std::function<void()>& use)
    {
        {
            QSqlDatabase param = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
            param.setDatabaseName(QStringLiteral("PARAM.db"));
            param.open();
            QSqlDatabase serials = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbT"));
            serials.setDatabaseName(QStringLiteral("SN.db"));
            serials.open();
            use();
            param.close();
            serials.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
        QSqlDatabase::removeDatabase(QStringLiteral("dbT"));
    }

    QTimer countdown;

public:
    // "<screen>-<width>x<height>-<language>", the picture's name.
    QString CaseName() const
    {
        const auto& [row, size, language] = GetParam();
        return QStringLiteral("%1-%2x%3-%4")
            .arg(QLatin1String(row.name))
            .arg(size.width())
            .arg(size.height())
            .arg(QLatin1String(kLanguageNames[language]));
    }

    // The screen as it stands, `root` holding it: its picture kept, its
    // faults noted.
    void Capture(QWidget* root);
    // Runs `open`, which brings up a modal dialog, and takes the screen
    // while that dialog runs, before it is answered.
    // Only a dialog of class `which` is taken when given (others that come
    // up first, a wait dialog, are answered).
    void CaptureModal(const std::function<void()>& open, const QMetaObject* which = nullptr)
    {
        answerer.beforeAnswer = [this, which](QDialog* dialog) {
            if (!captured && (!which || dialog->metaObject()->inherits(which)))
                Capture(dialog);
        };
        open();
        answerer.beforeAnswer = nullptr;
    }

    // The openers prepare the working folder and the commands' answers.
    using MainWindowTest::runner;
    using MainWindowTest::work;

    bool captured = false;
    QStringList faults;
};

void ScreensTest::Capture(QWidget* root)
{
    QApplication::processEvents();
    const QString dir = QStringLiteral(SCREENS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(ScreenPicture(window.get()).save(dir + QLatin1Char('/') + CaseName() + QStringLiteral(".png")));

    std::vector<ScreenPiece> pieces = ControlsOf(root);
    AddPaintedPieces(root, &pieces);
    // The window's client area is the panel's screen.
    const QSize size = std::get<1>(GetParam());
    faults = GeometryFaults(pieces, QRect(QPoint(0, 0), size), 12);
    faults << TapFaults(pieces);
    captured = true;
}

// What the widgets below `root` paint of their own beside their controls.
void AddPaintedPieces(QWidget* root, std::vector<ScreenPiece>* pieces)
{
    // Widgets whose texts are taken below, with the room each must fit.
    const auto explained = [](const QWidget* w) {
        return qobject_cast<const IOStatusWidget*>(w) || qobject_cast<const PasswordBox*>(w)
               || qobject_cast<const WarnBox*>(w) || w->metaObject() == &ChooseBox::staticMetaObject
               || qobject_cast<const CammerWidget*>(w);
    };
    const std::vector<ScreenPiece> own = OwnTextsBelow(root, explained);
    pieces->insert(pieces->end(), own.begin(), own.end());
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->window() != root->window())
            continue;
        if (auto* bar = qobject_cast<IOStatusWidget*>(widget)) {
            for (const IOStatusWidget::Piece& piece : bar->Layout()) {
                if (piece.kind == IOStatusWidget::Piece::Lamp) {
                    // The picture with its name under it; the name must fit its line.
                    const QRect name = InkIn(piece.nameBox, Qt::AlignHCenter | Qt::AlignVCenter, piece.text,
                                             piece.font);
                    ScreenPiece lamp = PaintedPicture(bar, piece.text, piece.box | name);
                    lamp.text = piece.text;
                    lamp.font = piece.font;
                    lamp.room = QRect(OnPanel(bar, piece.nameBox.topLeft()), piece.nameBox.size());
                    lamp.readable = true;
                    pieces->push_back(lamp);
                } else {
                    ScreenPiece text =
                        PaintedText(bar, piece.text, piece.font, InkAt(piece.origin, piece.text, piece.font));
                    text.readable = true;
                    pieces->push_back(text);
                }
            }
        }
        if (auto* box = qobject_cast<PasswordBox*>(widget)) {
            const QString text = LangText(356);
            ScreenPiece title = PaintedText(
                box, text, box->TitleFont(), InkIn(box->TitleRect(), Qt::AlignLeft | Qt::AlignVCenter, text, box->TitleFont()));
            // The title fits the place it is given, left of the field.
            title.room = QRect(OnPanel(box, box->TitleRect().topLeft()), box->TitleRect().size());
            pieces->push_back(title);
        }
        auto addMessage = [&](QWidget* dialog, const QString& message, const QRect& rect) {
            const QFont font = MessageFont(rect, message);
            pieces->push_back(PaintedText(dialog, message, font, InkIn(rect, Qt::AlignCenter, message, font)));
        };
        if (auto* box = qobject_cast<WarnBox*>(widget))
            addMessage(box, box->message, box->MessageRect());
        // The time and point-count dialogs paint what they paint their own way.
        if (widget->metaObject() == &ChooseBox::staticMetaObject) {
            auto* box = static_cast<ChooseBox*>(widget);
            addMessage(box, box->message, box->MessageRect());
        }
        if (auto* view = qobject_cast<CammerWidget*>(widget)) {
            for (const CammerWidget::HeaderText& header : view->HeaderTexts()) {
                const LineText& line = header.line;
                const double unitY = header.zoomed ? 1.0 : view->viewToScreenY;
                if (line.pieces.size() == 1 && line.pieces.front().text.isEmpty())
                    continue;
                QRect own;
                QString text;
                for (const LineText::Piece& part : line.pieces) {
                    own |= InkAt(QPoint(line.x + part.offset, line.baseline), part.text, line.font);
                    text += part.text;
                }
                const QRect box = QRectF(own.x() * line.unit, own.y() * unitY, own.width() * line.unit,
                                         own.height() * unitY)
                                      .toAlignedRect();
                pieces->push_back(PaintedText(view, text, line.font, box));
            }
            if (gEditorSource == 0 && view->isVisible())
                for (const CammerWidget::LegendEntry& entry : view->Legend()) {
                    const QRect drawn = InkIn(entry.textBox, Qt::AlignLeft | Qt::AlignVCenter, entry.text, entry.font);
                    ScreenPiece caption = PaintedText(view, entry.text, entry.font, drawn);
                    pieces->push_back(caption);
                    pieces->push_back(PaintedPicture(view, entry.text, entry.square));
                }
        }
    }
}

using Opener = std::function<QWidget*(ScreensTest&)>;

// The main screen after a while of production, with the side menu shown
// or folded.
Opener MainScreen(bool sideMenu)
{
    return [sideMenu](ScreensTest& t) -> QWidget* {
        t.BusyViews();
        if (sideMenu)
            t.ShowSideMenu();
        return gMainWindow;
    };
}

// The ROI editor of area setting on one of its pages (0 the templates,
// with the drawing tools and a selected ROI where asked).
Opener EditorPage(int page, bool drawingTools = false, bool selected = false,
                  const QRect& roi = QRect(300, 250, 500, 300), bool ring = false)
{
    return [=](ScreensTest& t) -> QWidget* {
        t.OpenAreaSetting(drawingTools, selected, roi, ring);
        if (page != 0)
            gMainWindow->drawRoiWidget->SetSourceIndex(page);
        return gMainWindow;
    };
}

void MultiDetection(SystemParam& p)
{
    // The machine type is stored from the type chosen for the next start.
    p.machineType = p.nextMachineType = 4;
    p.detectNum = 8;
}


WizardParaWidget* Settings()
{
    return static_cast<WizardParaWidget*>(gMainWindow->wizardParaWidget);
}

// The settings screen as the side menu's settings entry opens it (the
// operator logged in), on one of its pages; the IO and Advanced pages open
// with the service level held, as after the service code.
Opener SettingsPage(int page)
{
    return [page](ScreensTest&) -> QWidget* {
        gMainWindow->accessLevel = 1;
        gMainWindow->SlotSystemPara();
        WizardParaWidget* settings = Settings();
        EXPECT_TRUE(settings->isVisible());
        gMainWindow->accessLevel = 2;
        switch (page) {
        case 1:
            settings->SlotToCamera();
            break;
        case 3:
            settings->SlotToIO();
            break;
        case 4:
            settings->SlotToAdvance();
            break;
        case 5:
            settings->SlotToAdvance();
            settings->SlotToRecord();
            break;
        default:
            break;
        }
        EXPECT_EQ(settings->currentPage, page);
        return settings;
    };
}

// A modal dialog `open` brings up over the settings screen on page
// `page` (of class `which` when given), taken while it runs.
Opener OverSettings(int page, std::function<void(ScreensTest&, WizardParaWidget*)> open,
                    const QMetaObject* which = nullptr)
{
    return [page, open, which](ScreensTest& t) -> QWidget* {
        SettingsPage(page)(t);
        t.CaptureModal([&] { open(t, Settings()); }, which);
        return nullptr;
    };
}

// A screen a button of the settings screen on `page` opens (`slot`), held
// by the widget `screen` gives.
Opener FromSettings(int page, void (WizardParaWidget::*slot)(), QWidget* (*screen)())
{
    return [=](ScreensTest& t) -> QWidget* {
        SettingsPage(page)(t);
        (Settings()->*slot)();
        return screen();
    };
}

// The System page with its filter heading and boxes (shown while not every
// parameter is on show).
void FilterRows(SystemParam& p)
{
    p.showAllParams = 0;
}

void MultiDetectionFilterRows(SystemParam& p)
{
    MultiDetection(p);
    FilterRows(p);
}

// Days of the operation record: today's records, long ones among them, and
// archived days in the record folder.
void AddRecords(ScreensTest& t)
{
    for (const QString& text : {LangText(255), LangText(235) + LangText(236).arg(LangText(263)).arg(5).arg(12),
                                LangText(292), LangText(401)})
        gMainWindow->InsertRecord(text);
    for (const char* day : {"2026-12-16", "2026-12-17"})
        QFile::copy(QStringLiteral("RECORDNULL.db"), QStringLiteral("RECORD/%1.db").arg(QLatin1String(day)));
    (void)t;
}

// Counts of a day of production in every camera's steps: thousands in
// the day's hours, a few at night.
void CountResults()
{
    for (int c = 0; c < gCameraCount; ++c)
        for (int step = 0; step < gDetectStepCount; ++step)
            for (int hour = 0; hour < 24; ++hour) {
                ResStatisticsRecord& r = gResStatistics->liveCameras[c].detects[step];
                const bool day = hour >= 8 && hour < 20;
                r.okHourly[hour] = day ? 1200 + 37 * hour + 100 * c : 3 * hour;
                r.ngHourly[hour] = day ? 15 + hour % 7 : hour % 3;
            }
    ResStatistics::Recompute(gResStatistics->liveAll, gResStatistics->liveCameras);
}

// The statistics screen as the side menu opens it, on camera tab `tab`
// (0 all cameras) and its step page `page` (0 all steps).
Opener StatisticsScreen(int tab, int page)
{
    return [tab, page](ScreensTest&) -> QWidget* {
        CountResults();
        gMainWindow->SlotShowStatisticsWidget();
        EXPECT_TRUE(gStatisticsWidget && gStatisticsWidget->isVisible());
        gStatisticsWidget->tabWidget->setCurrentIndex(tab);
        gStatisticsWidget->cameraTabs[tab]->setCurrentIndex(page);
        return gStatisticsWidget;
    };
}

// Cards of the panel: two wired, one wireless, as the script lists them.
void WriteNetworkCards(ScreensTest& t)
{
    NetworkManager::SetPathsForTest(CardPathsIn(t.work));
    t.work.write("etc/netplan/netplan_prejson.txt",
                 CardFile({WiredCard("enp2s0", "192.168.100.120", R"(, "describe": "port of the machine network")"),
                           WiredCard("enp3s0", "10.20.30.140")}));
    t.work.write("etc/netplan/wifi_prejson.txt",
                 CardFile({R"({"name": "wlp4s0", "iswifi": true, "use": true, "hotname": "Hall 2",)"
                           R"( "passwd": "s3cret", "address": "10.0.0.5", "netmask": "255.255.0.0",)"
                           R"( "mac": "00:11:22:33:44:77", "describe": "wireless"})"}));
    t.work.write("proc/net/dev", ProcNetDev({{"lo", 1}, {"enp2s0", 2}, {"enp3s0", 3}, {"wlp4s0", 4}}));
    t.work.write("cnt_net/config.json", R"({"device_worknetfunc": true, "device_workvideo": false,)"
                                        R"( "devicename": "M-07", "serveraddr": "192.168.105.119",)"
                                        R"( "serverport": "10432"})");
}

// The card dialog of a wired card or of the wireless one.
Opener CardDialog(bool wireless)
{
    return [wireless](ScreensTest& t) -> QWidget* {
        WriteNetworkCards(t);
        stu_netinfo card;
        card.name = wireless ? QStringLiteral("wlp4s0") : QStringLiteral("enp2s0");
        card.iswifi = wireless;
        card.address = QStringLiteral("192.168.100.120");
        card.netmask = QStringLiteral("255.255.255.0");
        card.gateway = QStringLiteral("192.168.100.1");
        card.dns = QStringLiteral("192.168.100.1");
        card.hotname = QStringLiteral("Hall 2");
        card.passwd = QStringLiteral("s3cret");
        t.CaptureModal([&] {
            Network_CardItem_SetDia dialog(card, nullptr);
            dialog.exec();
        }, &Network_CardItem_SetDia::staticMetaObject);
        return nullptr;
    };
}

const ScreenRow kScreens[] = {
    {"main", MainScreen(true)},
    {"main-multidetection", MainScreen(true), MultiDetection},
    // Back from the ROI editor, which shows the status bar again.
    {"main-after-roi-editor",
     [](ScreensTest& t) -> QWidget* {
         t.OpenAreaSetting(false, false);
         gMainWindow->drawRoiWidget->SlotReturn();
         t.BusyViews();
         t.ShowSideMenu();
         return gMainWindow;
     }},
    // The side menu covers most of the last column of views: it is folded.
    {"main-8-cameras", MainScreen(false), nullptr, 8},
    {"camera",
     [](ScreensTest& t) -> QWidget* {
         t.BusyViews();
         gMainWindow->showCamera = 0;
         gMainWindow->ChangeCammer();
         gMainWindow->MShowHide(2);
         gMainWindow->displayState = 1;
         t.ShowSideMenu();
         return gMainWindow;
     }},
    {"roi-editor-drawing", EditorPage(0, true, true)},
    // A ring at the bottom: the panel above it, its radius captions.
    {"roi-editor-drawing-low", EditorPage(0, true, true, QRect(1200, 900, 300, 160), true)},
    {"roi-editor-templates", EditorPage(0)},
    {"roi-editor-live", EditorPage(1)},
    {"roi-editor-recent-ng", EditorPage(2)},
    {"roi-editor-ng-pictures", EditorPage(4)},
    {"roi-editor-alarm",
     [](ScreensTest& t) -> QWidget* {
         t.BusyViews();
         t.RaiseAlarm();
         return gMainWindow;
     }},
    {"password",
     [](ScreensTest&) -> QWidget* {
         gPasswordBox->show();
         QApplication::setActiveWindow(gPasswordBox);
         QTest::mouseClick(gPasswordBox->passwordEdit, Qt::LeftButton);
         EXPECT_TRUE(gNumberInput->isVisible());
         return gPasswordBox;
     }},
    {"message",
     [](ScreensTest&) -> QWidget* {
         gWarnBox->setText(LangText(107));
         gWarnBox->show();
         return gWarnBox;
     }},
    {"question",
     [](ScreensTest&) -> QWidget* {
         gChooseBox->setText(LangText(108));
         gChooseBox->show();
         return gChooseBox;
     }},
    {"settings-system", SettingsPage(0), FilterRows},
    {"settings-system-multidetection", SettingsPage(0), MultiDetectionFilterRows},
    {"settings-camera", SettingsPage(1)},
    {"settings-io", SettingsPage(3)},
    {"settings-io-multidetection", SettingsPage(3), MultiDetection},
    {"settings-advanced", SettingsPage(4)},
    // The character keyboard of the group name.
    {"settings-keyboard",
     [](ScreensTest& t) -> QWidget* {
         SettingsPage(4)(t);
         QTest::mouseClick(Settings()->paraGroupNameEdit, Qt::LeftButton);
         EXPECT_TRUE(gNumCharInput && gNumCharInput->isVisible());
         return gNumCharInput;
     }},
    {"settings-records",
     [](ScreensTest& t) -> QWidget* {
         AddRecords(t);
         return SettingsPage(5)(t);
     }},
    // Confirm with an edit asks whether to save.
    {"settings-confirm-question", OverSettings(0,
                                               [](ScreensTest&, WizardParaWidget* settings) {
                                                   settings->semiAutoCheck->SetChecked(
                                                       !settings->semiAutoCheck->IsChecked());
                                                   settings->accept();
                                               })},
    {"settings-time", OverSettings(4, [](ScreensTest&, WizardParaWidget* settings) { settings->SlotModifyTime(); })},
    {"settings-calibration",
     OverSettings(4, [](ScreensTest&, WizardParaWidget* settings) { settings->SlotCalibration(); })},
    {"settings-network",
     OverSettings(0,
                  [](ScreensTest& t, WizardParaWidget* settings) {
                      WriteNetworkCards(t);
                      settings->SlotToNetwork();
                  })},
    // A stick with program packages: the file dialog over the whole screen.
    {"settings-update-files",
     OverSettings(4,
                  [](ScreensTest& t, WizardParaWidget* settings) {
                      const QString stick = t.work.filePath(QStringLiteral("stick"));
                      for (const char* file : {"stick/mould-monitor-17.0.3.tar.gz", "stick/mould-monitor-17.1.0.tar.xz",
                                               "stick/photos/.keep"})
                          t.work.write(QLatin1String(file), "package");
                      SetUsbMountPointForTest(stick);
                      SetProcMountsPathForTest(t.work.filePath(QStringLiteral("mounts")));
                      t.work.write(QStringLiteral("mounts"), "/dev/sdb1 " + stick.toUtf8() + " vfat rw 0 0\n");
                      t.runner.outputs[QStringLiteral("blkid")] =
                          "/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"vfat\"\n";
                      settings->SlotUpdateApp();
                  },
                  &QFileDialog::staticMetaObject)},
    {"network-card", CardDialog(false)},
    {"network-card-wireless", CardDialog(true)},
    {"io-plan",
     FromSettings(3, &WizardParaWidget::SlotShowIOWidget,
                  [] { return static_cast<QWidget*>(Settings()->ioWidget); }),
     MultiDetection},
    {"io-names",
     FromSettings(3, &WizardParaWidget::SlotShowCustomIONameWidget,
                  [] { return static_cast<QWidget*>(gMainWindow->customIoNameWidget); }),
     MultiDetection},
    {"camera-renumbering",
     FromSettings(1, &WizardParaWidget::SlotTuneCamera,
                  [] { return static_cast<QWidget*>(gMainWindow->widgetChangeCamera); }),
     nullptr, 8},
    {"help",
     [](ScreensTest&) -> QWidget* {
         gMainWindow->SlotHelp();
         return gMainWindow->helpWidget;
     }},
    {"statistics", StatisticsScreen(0, 0)},
    {"statistics-camera", StatisticsScreen(2, 1)},
    // Nine camera tabs and nine step pages.
    {"statistics-8-cameras-multidetection", StatisticsScreen(8, 8), MultiDetection, 8},
    {"temperature",
     [](ScreensTest&) -> QWidget* {
         // Half an hour of a curve, a sample a minute.
         const QDateTime now = TemperatureChartData::Now();
         for (int m = 30; m >= 0; --m)
             gTemperatureChartData->AddPoint(0, TempSeriesName(0, 0),
                                             double(now.addSecs(-60 * m).toMSecsSinceEpoch()), 60.0 + m % 7);
         gTemperatureChartWidget->show();
         gTemperatureChartWidget->raise();
         return gTemperatureChartWidget;
     }},
};

TEST_P(ScreensTest, EveryControlIsOnTheScreenClearOfTheOthersAndEveryTextWhole)
{
    const auto& [row, size, language] = GetParam();
    Build();
    window->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    ASSERT_EQ(OnPanel(window.get(), QPoint()), QPoint(0, 0));
    QApplication::setActiveWindow(window.get());
    ASSERT_EQ(window->size(), size);
    // The demo views show their first picture, as after the first tick.
    for (int slot = 0; slot < gCameraCount; ++slot)
        std::memcpy(View(slot)->viewFrame, View(slot)->grabBuffer, size_t(View(slot)->frameBytes));
    if (QWidget* root = row.open(*this))
        Capture(root);
    ASSERT_TRUE(captured) << "the screen did not come up";
    EXPECT_TRUE(faults.isEmpty()) << CaseName().toStdString() << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
}

// The password dialog over the real main window on each panel size, in
// English and in Japanese (its own title and field places).
class PasswordDialogTapTest : public MainWindowTest, public ::testing::WithParamInterface<std::tuple<QSize, int>> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        MoJuWizard::SetScreenSizeForTest(std::get<0>(GetParam()));
        gLanguage = std::get<1>(GetParam());
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        delete gNumberInput;
        delete gNumCharInput;
        MoJuWizard::SetScreenSizeForTest(QSize());
        SetScreenSizeForTest(QSize());
    }
};

// A tap on any part of the dialog that holds no control reaches the dialog
// (not the main window behind it, not a control) and checks what was typed:
// a wrong entry keeps the dialog open with its hint, the right one closes it.
TEST_P(PasswordDialogTapTest, TapOnAnEmptyPartKeepsTheDialogOpenUnlessTheEntryIsRight)
{
    const QSize size = std::get<0>(GetParam());
    Build();
    window->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    const QByteArray hash = PasswordHash::Make(QStringLiteral("4711"));
    std::memset(gSystemParam->password, 0, sizeof gSystemParam->password);
    std::memcpy(gSystemParam->password, hash.constData(), size_t(hash.size()));
    PasswordBox* box = gPasswordBox;
    box->show();
    QApplication::setActiveWindow(box);
    const QRect dialog(OnPanel(box, QPoint()), box->size());
    ASSERT_TRUE(QRect(QPoint(0, 0), size).contains(dialog));

    // Every point of a 32-pixel grid over the dialog at least a finger's
    // tip (6 pixels) away from its visible controls.
    std::vector<QRect> controls;
    for (QWidget* child : box->findChildren<QWidget*>())
        if (child->isVisible() && child->parentWidget() == box)
            controls.push_back(QRect(OnPanel(child, QPoint()), child->size()).adjusted(-6, -6, 6, 6));
    int taps = 0;
    for (int y = dialog.top() + 2; y <= dialog.bottom() - 2; y += 32)
        for (int x = dialog.left() + 2; x <= dialog.right() - 2; x += 32) {
            const QPoint point(x, y);
            if (std::any_of(controls.begin(), controls.end(), [&](const QRect& r) { return r.contains(point); }))
                continue;
            SCOPED_TRACE(testing::Message() << "tap at " << x << ", " << y);
            QWidget* hit = WidgetAtOnPanel(point);
            ASSERT_EQ(hit, box) << (hit ? hit->metaObject()->className() : "no widget");
            window->accessLevel = 1;
            box->passwordEdit->setText(QStringLiteral("47"));
            QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, point - OnPanel(hit, QPoint()));
            ASSERT_TRUE(box->isVisible());
            EXPECT_EQ(window->accessLevel, 0);
            EXPECT_EQ(box->passwordEdit->placeholderText(), LangText(357));
            ++taps;
        }
    // The empty band between the field and the buttons at the least.
    EXPECT_GT(taps, 10);

    box->passwordEdit->setText(QStringLiteral("4711"));
    const QPoint corner = dialog.topLeft() + QPoint(8, 8);
    QTest::mouseClick(WidgetAtOnPanel(corner), Qt::LeftButton, Qt::NoModifier, corner - dialog.topLeft());
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), QDialog::Accepted);
    EXPECT_EQ(window->accessLevel, 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, PasswordDialogTapTest,
                         ::testing::Combine(::testing::Values(QSize(1920, 1080), QSize(1280, 800), QSize(1024, 768)),
                                            ::testing::Values(1, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<QSize, int>>& info) {
                             const QSize size = std::get<0>(info.param);
                             return std::to_string(size.width()) + "x" + std::to_string(size.height()) + "_"
                                    + kLanguageNames[std::get<1>(info.param)];
                         });

std::string TestName(const ::testing::TestParamInfo<std::tuple<ScreenRow, QSize, int>>& info)
{
    const auto& [row, size, language] = info.param;
    std::string name = std::string(row.name) + "_" + std::to_string(size.width()) + "x"
                       + std::to_string(size.height()) + "_" + kLanguageNames[language];
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreensTest,
                         ::testing::Combine(::testing::ValuesIn(kScreens),
                                            ::testing::Values(QSize(1920, 1080), QSize(1280, 800), QSize(1024, 768)),
                                            ::testing::Range(0, 4)),
                         TestName);

}  // namespace
