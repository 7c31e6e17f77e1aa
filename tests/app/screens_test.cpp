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
#include "qtprinters.h"
#include "screenpieces.h"

#include "cameraglobals.h"
#include "cammerwidget.h"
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
#include "resultimages.h"
#include "roiplacing.h"
#include "roistore.h"
#include "systemparam.h"
#include "uilayout.h"
#include "warnbox.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <ostream>
#include <tuple>

namespace {

class ScreensTest;

struct ScreenRow {
    const char* name;
    // Brings the screen up on the built, shown main window; the widget that
    // holds the screen (the main window or a dialog over it).
    std::function<QWidget*(ScreensTest&)> open;
    // Settings of the row, stored before the main window is built.
    std::function<void(SystemParam&)> settings;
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
};

// What the widgets below `root` paint of their own beside their controls.
void AddPaintedPieces(QWidget* root, std::vector<ScreenPiece>* pieces)
{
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
                    lamp.room = QRect(bar->mapToGlobal(piece.nameBox.topLeft()), piece.nameBox.size());
                    pieces->push_back(lamp);
                } else {
                    pieces->push_back(
                        PaintedText(bar, piece.text, piece.font, InkAt(piece.origin, piece.text, piece.font)));
                }
            }
        }
        if (auto* box = qobject_cast<PasswordBox*>(widget)) {
            const QString text = LangText(356);
            ScreenPiece title = PaintedText(
                box, text, box->TitleFont(), InkIn(box->TitleRect(), Qt::AlignLeft | Qt::AlignVCenter, text, box->TitleFont()));
            // The title fits the place it is given, left of the field.
            title.room = QRect(box->mapToGlobal(box->TitleRect().topLeft()), box->TitleRect().size());
            pieces->push_back(title);
        }
        auto addMessage = [&](QWidget* dialog, const QString& message, const QRect& rect) {
            const QFont font = MessageFont(rect, message);
            pieces->push_back(PaintedText(dialog, message, font, InkIn(rect, Qt::AlignCenter, message, font)));
        };
        if (auto* box = qobject_cast<WarnBox*>(widget))
            addMessage(box, box->message, box->MessageRect());
        if (auto* box = qobject_cast<ChooseBox*>(widget))
            addMessage(box, box->message, box->MessageRect());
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

const ScreenRow kScreens[] = {
    {"main", MainScreen(true)},
    {"main-multidetection", MainScreen(true), MultiDetection},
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
};

TEST_P(ScreensTest, EveryControlIsOnTheScreenClearOfTheOthersAndEveryTextWhole)
{
    const auto& [row, size, language] = GetParam();
    Build();
    window->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_EQ(window->size(), size);
    // The demo views show their first picture, as after the first tick.
    for (int slot = 0; slot < gCameraCount; ++slot)
        std::memcpy(View(slot)->viewFrame, View(slot)->grabBuffer, size_t(View(slot)->frameBytes));
    QWidget* root = row.open(*this);
    QApplication::processEvents();

    const QString dir = QStringLiteral(SCREENS_DIR);
    QDir().mkpath(dir);
    const QString name = QStringLiteral("%1-%2x%3-%4")
                             .arg(QLatin1String(row.name))
                             .arg(size.width())
                             .arg(size.height())
                             .arg(QLatin1String(kLanguageNames[language]));
    EXPECT_TRUE(ScreenPicture(window.get()).save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));

    std::vector<ScreenPiece> pieces = ControlsOf(root);
    AddPaintedPieces(root, &pieces);
    // The window's client area is the panel's screen.
    const QStringList faults = GeometryFaults(pieces, QRect(window->mapToGlobal(QPoint(0, 0)), size), 12);
    EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<ScreenRow, QSize, int>>& info)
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
                         CaseName);

}  // namespace
