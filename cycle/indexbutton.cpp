/*
 * Runs the menu column at the right edge of the screen: a logo on top, command buttons below, then
 * snapshot controls that depend on the machine type. The constructor lays out the column and wires
 * most buttons to slots of the parent. The expanded flag holds the open state, and UpdateButtons
 * turns it and the live record into visibility; logo presses, the timer, ShowMenu and showEvent
 * set the flag and then call it. Closing hides the whole widget, logo included, so a closed menu
 * gets no presses and needs ShowMenu or a plain show to open.
 */
#include "indexbutton.h"

#include "colorbutton.h"
#include "combobox.h"
#include "fontnames.h"
#include "iostatuswidget.h"
#include "langtext.h"
#include "machinetype.h"
#include "systemparam.h"
#include "temperaturechartwidget.h"
#include "visionlib.h"

#include <QFile>

#include <algorithm>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

namespace {

constexpr int kWidth = 240;
constexpr int kPitch = 84;  // one pixel between the buttons
constexpr int kMinimumPitch = 31;

QString Text(int row) { return gLangText[row][gLanguage]; }

// Makes the temperature chart screen on first use and shows it.
void ShowTemperatureChart()
{
    if (!gTemperatureChartWidget)
        gTemperatureChartWidget = new TemperatureChartWidget(nullptr);
    gTemperatureChartWidget->show();
}

}  // namespace

IndexButton::IndexButton(QWidget* parent) : QWidget(parent)
{
    const QString bmp = QStringLiteral("./images/logo2.bmp");
    logoPixmap = new QPixmap(QFile::exists(bmp) ? bmp : QStringLiteral("./images/logo2.png"));
    hasLogo = !logoPixmap->isNull();
    logoLabel = new QLabel(this);
    logoLabel->setGeometry(0, 0, kWidth, logoHeight);
    logoLabel->setAlignment(Qt::AlignCenter);
    // Presses on the logo reach the menu itself, which toggles.
    logoLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (hasLogo)
        logoLabel->setPixmap(logoPixmap->scaled(kWidth, logoHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // The column is laid out for a screen 1080 pixels high. On a lower one
    // every row gets the same smaller height, so that the last one, the
    // temperature chart, ends above the status bar's texts.
    const int rows = (gStatisticsOn ? 7 : 6) + 3;
    const int floor = std::min(gShowH, IOStatusWidget::TextTop());
    // With 10 rows and 600 pixels between logo and floor the pitch is 60 and a button 59 high; 900
    // pixels would give 90, cut to 84.
    const int pitch = std::max(kMinimumPitch, std::min(kPitch, (floor - logoHeight) / rows));
    const int buttonHeight = pitch - 1;
    auto button = [this, buttonHeight](int row, int y, int width = kWidth) {
        auto* b = new ColorButton(Text(row), this, 4);
        b->setGeometry(0, y, width, buttonHeight);
        return b;
    };
    int y = logoHeight;
    viewsButton = button(126, y);
    // y moves on before the button is placed, so the column closes up without the statistics
    // button and y ends at the help button.
    startStopButton = button(127, y += pitch);
    settingsButton = button(215, y += pitch);
    resampleButton = button(129, y += pitch);
    areaButton = button(130, y += pitch);
    if (gStatisticsOn)
        statisticsButton = button(541, y += pitch);
    helpButton = button(111, y += pitch);
    const int b = y;  // the help button's place
    snapshotButton = button(516, b + pitch, 140);
    stepCombo = new ComboBox(this);
    stepCombo->setGeometry(140, b + pitch, kWidth - 140, buttonHeight);
    QFont comboFont(FontFamily(QStringLiteral("wqy-microhei")));
    comboFont.setPixelSize(33);
    stepCombo->setFont(comboFont);
    SetComboItemHeight(stepCombo, 73);
    // Shares its row with the snapshot button and step combo; UpdateButtons shows one or the other
    // by machine type.
    moldSnapshotButton = button(132, b + pitch);
    productSnapshotButton = button(131, b + 2 * pitch);
    temperatureButton = button(579, b + 3 * pitch);

    if (parent) {
        // These slots are looked up by name at run time: after renaming one in the parent the code
        // still compiles, but the button no longer reaches it.
        connect(viewsButton, SIGNAL(clicked()), parent, SLOT(SlotReturn()));
        connect(startStopButton, SIGNAL(clicked()), parent, SLOT(SlotStartStop()));
        connect(settingsButton, SIGNAL(clicked()), parent, SLOT(SlotSystemPara()));
        connect(resampleButton, SIGNAL(clicked()), parent, SLOT(SlotReTrain()));
        connect(areaButton, SIGNAL(clicked()), parent, SLOT(SlotAdjustArea()));
        if (statisticsButton)
            connect(statisticsButton, SIGNAL(clicked()), parent, SLOT(SlotShowStatisticsWidget()));
        connect(helpButton, SIGNAL(clicked()), parent, SLOT(SlotHelp()));
        connect(snapshotButton, SIGNAL(clicked()), parent, SLOT(SlotMuliManualTrig()));
        connect(moldSnapshotButton, SIGNAL(clicked()), parent, SLOT(SlotManualTrig1()));
        connect(productSnapshotButton, SIGNAL(clicked()), parent, SLOT(SlotManualTrig0()));
    }
    connect(temperatureButton, &QPushButton::clicked, this, [] { ShowTemperatureChart(); });

    hideTimer = new QTimer(this);
    connect(hideTimer, SIGNAL(timeout()), this, SLOT(SlotShowHideTimeout()));

    setGeometry(gShowW - 250, 0, kWidth, gShowH);
    UpdateButtons(0);
    FillStepCombo();
}

void IndexButton::UpdateButtons(int mode)
{
    // Mode 0 hides the column but marks its buttons as shown, whatever expanded says; with other
    // modes expanded decides both.
    const bool shown = mode == 0 ? true : expanded;
    if (mode == 0)
        hide();
    else
        setVisible(expanded);
    for (ColorButton* b : {viewsButton, startStopButton, settingsButton, resampleButton, areaButton, helpButton})
        b->setVisible(shown);

    // Read anew at each call, so a changed setting shows at the next update; a null record hides
    // the optional buttons.
    const SystemParam* p = gSystemParam;
    const bool snapshots = p && p->showSnapshot;
    const bool multi = p && MultiDetection(p->machineType);
    productSnapshotButton->setVisible(shown && snapshots && p->prodDetectEnabled && !multi);
    moldSnapshotButton->setVisible(shown && snapshots && !multi);
    snapshotButton->setVisible(shown && snapshots && multi);
    stepCombo->setVisible(shown && snapshots && multi);
    temperatureButton->setVisible(shown && p && p->showTemperatureChart);
    // Two conditions: gStatisticsOn at construction for the button to exist, and the current
    // setting for it to show.
    if (statisticsButton)
        statisticsButton->setVisible(shown && p && p->statisticsEnabled);
}

void IndexButton::FillStepCombo()
{
    stepCombo->clear();
    // A detectNum of 3 adds text rows 477 to 479; 10 is held to 8 and ends at row 484.
    const int steps = gSystemParam ? qBound(0, gSystemParam->detectNum, 8) : 0;
    for (int i = 0; i < steps; ++i)
        stepCombo->addItem(Text(477 + i));
    // "1st" fits the box at 33 pixels; longer step names take a smaller font.
    FitComboFontToItems(stepCombo, 33);
}

int IndexButton::CurrentStep() const
{
    return stepCombo->currentIndex();
}

void IndexButton::ShowMenu()
{
    if (expanded)
        return;
    expanded = true;
    UpdateButtons(1);
}

void IndexButton::SlotShowHideTimeout()
{
    expanded = false;
    UpdateButtons(1);
    // A QTimer repeats by default; stopping it makes the menu close once per start.
    hideTimer->stop();
}

void IndexButton::paintEvent(QPaintEvent*) {}

void IndexButton::mousePressEvent(QMouseEvent* event)
{
    if (qRound(event->localPos().y()) < logoHeight) {
        expanded = !expanded;
        UpdateButtons(1);
    }
    // The base class ignores the press, so it also travels on to the parent.
    QWidget::mousePressEvent(event);
}

void IndexButton::showEvent(QShowEvent* event)
{
    // Keeps the flag in step when show() is called from outside. The setVisible(true) inside
    // UpdateButtons has no further effect here, as the widget already counts as visible.
    expanded = true;
    UpdateButtons(1);
    QWidget::showEvent(event);
}
