#include "wizardparawidget.h"

#include "checkbox.h"
#include "choosecalinumwidget.h"
#include "colorbutton.h"
#include "combobox.h"
#include "edit.h"
#include "iowidget.h"
#include "customionamewidget.h"
#include "editbox.h"
#include "fontnames.h"
#include "langtext.h"
#include "machinetype.h"
#include "modifytimewidget.h"
#include "mojuwizard.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>
#include <QSqlTableModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace {

// The step word of a step count: row 476 + count ("2nd" .. "8th").
QString RedetectCaption(int steps)
{
    return LangText(511).arg(LangText(476 + std::clamp(steps, 2, 8)));
}

// A combo shows the field as its index. A value that is no entry leaves
// the combo without a current entry rather than showing a wrong one.
void SetComboIndex(ComboBox* combo, int value)
{
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
}

// Any entry may become the one shown: the frame font, smaller where the
// longest entry would not fit beside the arrow.
void FitComboItems(ComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const int room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
    combo->setFont(FittedFont(combo->font(), items, room, 12));
}

QStringList Rows(std::initializer_list<int> rows)
{
    QStringList texts;
    for (int row : rows)
        texts << LangText(row);
    return texts;
}

}  // namespace

WizardParaWidget::WizardParaWidget(QWidget* parent)
    : QWidget(parent), multiDetection(gSystemParam && MultiDetection(gSystemParam->machineType))
{
    setGeometry(layout.Frame());
    setFont(layout.Font(layout.small ? 16 : 25));

    BuildSystemPage();
    BuildCameraPage();
    BuildIoPage();
    BuildAdvancedPage();
    BuildRecordsPage();
    BuildNavigationRow();

    // The multi-detection IO plan: its Confirm renames the re-detect rows
    // and shows the page again.
    ioWidget = new IOWidget(this);
    ioWidget->hide();
    connect(ioWidget, &IOWidget::sigRedetectLabel, this, &WizardParaWidget::SetRedetectLabel);
    connect(ioWidget, &IOWidget::sigChangePage, this, &WizardParaWidget::DoChangePage);

    autoExposeTimer = new QTimer(this);
    connect(autoExposeTimer, SIGNAL(timeout()), this, SLOT(SlotAutoExposeTimeTimeout()));

    listDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbList"));

    recordModel = nullptr;
    simpleDisplay = 0;
    currentPage = 0;

    QFile serialFile(QStringLiteral("serialNB.txt"));
    if (serialFile.open(QIODevice::ReadOnly)) {
        // The serial is one word; a few hundred bytes are more than enough.
        serialText = QString::fromLatin1(serialFile.read(512).simplified().split(' ').value(0));
        serialFile.close();
    }

    paraGroupDir = QDir(QStringLiteral("./paraGroup"));
    if (!paraGroupDir.exists())
        QDir().mkpath(paraGroupDir.path());
    ParaGroupUpdateList();
}

WizardParaWidget::~WizardParaWidget()
{
    // The model uses the connection; both go before the connection does.
    delete recordModel;
    recordModel = nullptr;
    const QString name = listDb.connectionName();
    listDb.close();
    listDb = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
    delete timeDialog;
    delete calibrationDialog;
}

// ---- building ---------------------------------------------------------------

QRect WizardParaWidget::At(const QRect& smallRect, const QRect& largeRect) const
{
    return layout.Place(layout.small ? smallRect : largeRect);
}

EditBox* WizardParaWidget::AddValue(int page, int minimum, int maximum, const QString& caption, const QString& unit,
                                    int type, int divisor, const QRect& smallRect, const QRect& largeRect)
{
    auto* box = new EditBox(minimum, maximum, this, caption, unit, type, divisor);
    FitEditBox(box, At(smallRect, largeRect), layout);
    pageControls[page].push_back(box);
    return box;
}

CheckBox* WizardParaWidget::AddFlag(int page, const QString& caption, const QRect& smallRect, const QRect& largeRect)
{
    auto* box = new CheckBox(this, caption);
    FitCheckBox(box, caption, At(smallRect, largeRect), layout);
    pageControls[page].push_back(box);
    return box;
}

ColorButton* WizardParaWidget::AddButton(int page, const QString& caption, const QRect& smallRect,
                                         const QRect& largeRect)
{
    auto* button = new CaptionButton(caption, this, layout);
    button->setGeometry(At(smallRect, largeRect));
    pageControls[page].push_back(button);
    return button;
}

ComboBox* WizardParaWidget::AddCombo(int page, const QStringList& items, const QRect& smallRect,
                                     const QRect& largeRect)
{
    auto* combo = new ComboBox(this);
    combo->addItems(items);
    combo->setFont(font());
    SetComboItemHeight(combo, layout.Px(layout.small ? 30 : 50));
    combo->setGeometry(At(smallRect, largeRect));
    FitComboItems(combo);
    pageControls[page].push_back(combo);
    return combo;
}

void WizardParaWidget::BuildSystemPage()
{
    const QString seconds = LangText(540);
    const int liveSteps = gSystemParam ? gSystemParam->detectNum : 2;
    const int delayRows[2] = {multiDetection ? 508 : 161, multiDetection ? 509 : 162};
    delayBoxes[0] = AddValue(0, 0, 10000, LangText(delayRows[0]), seconds, 2, 10, {30, 63, 320, 30},
                             {20, 105, 900, 50});
    // Multi-detection, large: the eight rows are 53 apart from the first,
    // so the second stands at 158 (at 165 it lay over the third).
    delayBoxes[1] = AddValue(0, 0, 10000, LangText(delayRows[1]), seconds, 2, 10, {30, 98, 320, 30},
                             {20, multiDetection ? 158 : 165, 900, 50});
    if (multiDetection)
        for (int i = 2; i < 8; ++i)
            delayBoxes[i] = AddValue(0, 0, 10000, LangText(485 + i - 2), seconds, 2, 10,
                                     {30, 133 + 35 * (i - 2), 320, 30}, {20, 211 + 53 * (i - 2), 900, 50});
    reDetectBox = AddValue(0, 0, 10, multiDetection ? RedetectCaption(liveSteps) : LangText(167), QString(), 0, 1,
                           {30, 168, 320, 30}, {20, 275, 900, 50});
    filterSizeBox = AddValue(0, 1, 10, LangText(22), QString(), 0, 1, {30, 238, 320, 30}, {20, 395, 900, 50});
    alarmAreaBox = AddValue(0, 0, 1000, LangText(24), QString(), 0, 1, {30, 273, 320, 30}, {20, 455, 900, 50});

    // The right column's boxes run to the frame's edge on the small layout
    // and stop short of the buttons beside the first three on the large.
    prodDetectCheck = AddFlag(0, LangText(multiDetection ? 510 : 175), {380, 65, 320, 30}, {930, 115, 700, 50});
    semiAutoCheck = AddFlag(0, LangText(174), {380, 100, 320, 30}, {930, 175, 700, 50});
    motionCorrectCheck = AddFlag(0, LangText(176), {380, 135, 320, 30}, {930, 235, 700, 50});
    syncParamsCheck = AddFlag(0, LangText(177), {380, 170, 320, 30}, {930, 295, 870, 50});
    passwordCheck = AddFlag(0, LangText(170), {380, 205, 320, 30}, {930, 355, 870, 50});
    templateAutoUpdateCheck = AddFlag(0, LangText(400), {380, 240, 320, 30}, {930, 415, 870, 50});

    // Small layout: the three buttons leave the heading row, where they
    // covered "Function Settings", for a row of their own below the boxes.
    resetCountButton = AddButton(0, LangText(172), {596, 285, 100, 40}, {1640, 110, 150, 55});
    languageCombo = AddCombo(0, {gLangText[317][0], gLangText[317][1], gLangText[317][2], gLangText[317][3]},
                             {488, 285, 100, 40}, {1640, 175, 150, 55});
    shutDownButton = AddButton(0, LangText(209), {380, 285, 100, 40}, {1640, 240, 150, 55});
    connect(resetCountButton, SIGNAL(clicked()), this, SLOT(ResetTotal()));
    connect(languageCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotChangeLan(int)));
    connect(shutDownButton, SIGNAL(clicked()), this, SLOT(SlotShutDown()));

    valueControls.push_back({reDetectBox, &SystemParam::reCheckCount});
    valueControls.push_back({filterSizeBox, &SystemParam::filterSize});
    valueControls.push_back({alarmAreaBox, &SystemParam::alarmArea});
    flagControls.push_back({prodDetectCheck, &SystemParam::prodDetectEnabled});
    flagControls.push_back({semiAutoCheck, &SystemParam::semiAuto});
    flagControls.push_back({syncParamsCheck, &SystemParam::syncMoldParams});
    flagControls.push_back({passwordCheck, &SystemParam::isPswUsed});
    flagControls.push_back({templateAutoUpdateCheck, &SystemParam::templateAutoUpdate});
}

void WizardParaWidget::BuildCameraPage()
{
    // Small layout: the four buttons stand in a row of their own under the
    // camera header (they reached past the frame and over the first boxes),
    // and the value boxes follow below them. Large layout: they close up
    // to the right end of the header row, so that the header and its unit
    // are not covered.
    simpleDisplayButton = AddButton(1, LangText(300), {192, 73, 77, 40}, {680, 60, 120, 60});
    switchCameraButton = AddButton(1, LangText(163), {273, 73, 77, 40}, {810, 60, 120, 60});
    autoExposeButton = AddButton(1, LangText(500), {111, 73, 77, 40}, {550, 60, 120, 60});
    restoreCameraButton = AddButton(1, LangText(526), {30, 73, 77, 40}, {420, 60, 120, 60});
    connect(simpleDisplayButton, SIGNAL(clicked()), this, SLOT(SlotChangeShowMode()));
    connect(switchCameraButton, SIGNAL(clicked()), this, SLOT(SlotChangeCamera()));
    connect(autoExposeButton, SIGNAL(clicked()), this, SLOT(SlotAutoExposeTime()));
    connect(restoreCameraButton, SIGNAL(clicked()), this, SLOT(SlotRestoreDefaultSettings()));

    struct CameraBox {
        EditBox** box;
        int minimum, maximum, row;
        int SystemParam::*field;
        const char* slot;
    };
    const CameraBox boxes[] = {
        {&exposureBox, 1, 100, 164, nullptr, SLOT(SetExposeTime(int))},
        {&gainBox, 0, 64, 165, nullptr, SLOT(SetAdjust(int))},
        {&clarityBox, 0, 100, 241, nullptr, SLOT(SetSharp(int))},
        {&truthBox, 0, 200, 242, nullptr, SLOT(SetContrast(int))},
        {&gammaBox, 0, 250, 364, nullptr, SLOT(SetGamma(int))},
        {&speedBox, 0, 32, 244, &SystemParam::grabSpeed, nullptr},
        {&distanceBox, 0, 300, 575, nullptr, SLOT(SetDistance(int))},
        {&temperatureRangeBox, 0, 2, 581, nullptr, SLOT(SetTemperature(int))},
    };
    for (int i = 0; i < 8; ++i) {
        const CameraBox& b = boxes[i];
        // Large: 880 wide, clear of the check boxes at 930 (900 touched them).
        *b.box = AddValue(1, b.minimum, b.maximum, LangText(b.row), QString(), 0, 1, {30, 120 + 35 * i, 320, 30},
                          {30, 120 + 60 * i, 880, 50});
        if (b.slot)
            connect(*b.box, SIGNAL(valueChanged(int)), this, b.slot);
        if (b.field)
            valueControls.push_back({*b.box, b.field});
    }

    // Small layout: one column, in table order; the four that stood in a
    // second column past the frame's bottom follow the others.
    struct Flag {
        CheckBox** box;
        int row;
        int SystemParam::*field;
    };
    const Flag flags[] = {
        {&autoShadingCheck, 388, &SystemParam::autoWdr},
        {&noLensOptimizeCheck, 337, &SystemParam::noLensOptimize},
        {&colorCameraCheck, 270, &SystemParam::colorCamera},
        {&grayChannelCheck, 271, &SystemParam::grayChannel},
        {&showAllParamsCheck, 200, &SystemParam::showAllParams},
        {&defectCheck, 196, &SystemParam::defectEnabled},
        {&spotCheck, 197, &SystemParam::spotEnabled},
        {&ignoreAreaCheck, 198, &SystemParam::ignoreAreaEnabled},
        {&manualLocateCheck, 199, &SystemParam::manualLocateEnabled},
        {&externalTriggerCheck, 519, &SystemParam::externalTrigger},
        {&blackAreaCheck, 390, &SystemParam::blackAreaEnabled},
        {&whiteAreaCheck, 391, &SystemParam::whiteAreaEnabled},
        {&similarityCheck, 397, &SystemParam::similarityEnabled},
        {&whiteNumberCheck, 520, &SystemParam::whiteNumberEnabled},
        {&temperatureAlarmCheck, 570, &SystemParam::temperatureAlarm},
        {&matchBrightnessCheck, 582, &SystemParam::matchBrightness},
        {&angleCorrectionCheck, 583, &SystemParam::angleCorrection},
    };
    const int pitch = layout.RowPitch(65, 17, 35);
    for (int i = 0; i < 17; ++i) {
        // Large: the first row ends before "reordering", the last four rows
        // of the first column where the second column begins.
        const QRect large = i == 0  ? QRect(930, 70, 610, 50)
                            : i < 9 ? QRect(930, 70 + 60 * i, 870, 50)
                            : i < 13 ? QRect(930, 70 + 60 * i, 460, 50)
                                     : QRect(1400, 610 + 60 * (i - 13), 400, 50);
        *flags[i].box = AddFlag(1, LangText(flags[i].row), {380, 65 + pitch * i, 320, std::min(30, pitch)}, large);
        flagControls.push_back({*flags[i].box, flags[i].field});
    }
    connect(autoShadingCheck, SIGNAL(stateChanged(int)), this, SLOT(SetAutoWDR(int)));
    connect(temperatureAlarmCheck, SIGNAL(toggled(bool)), this, SLOT(on_checkBox_high_warm_clicked(bool)));

    reorderButton = AddButton(1, LangText(396), {585, 35, 110, 30}, {1550, 60, 200, 55});
    connect(reorderButton, SIGNAL(clicked()), this, SLOT(SlotTuneCamera()));
}

int WizardParaWidget::ComboRowY(int index) const
{
    // Multi-detection: the eleven rows follow the value boxes like the six
    // of the other types (small) or start below them, where at 320 the
    // first lay over the last box (large).
    if (layout.small)
        return 213 + layout.RowPitch(213, multiDetection ? 11 : 6, 35) * index;
    return multiDetection ? 348 + 45 * index : 360 + 60 * index;
}

void WizardParaWidget::BuildIoPage()
{
    const QString seconds = LangText(540);
    // Small layout: the value boxes start below the title bar, not under
    // it. Large layout: 880 wide, clear of the check boxes at 930.
    inputTimeoutBox = AddValue(3, 0, 10000, LangText(336), seconds, 2, 1, {30, 35, 320, 30}, {30, 50, 880, 50});
    ejectorPulseBox = AddValue(3, 0, 1000, LangText(168), seconds, 2, 10, {30, 70, 320, 30}, {30, 110, 880, 50});
    clampPulseBox = AddValue(3, 0, 1000, LangText(169), seconds, 2, 10, {30, 105, 320, 30}, {30, 170, 880, 50});
    preCutBox = AddValue(3, 0, 100, LangText(166), seconds, 2, 10, {30, 140, 320, 30}, {30, 230, 880, 50});
    debounceBox = AddValue(3, 0, 100, LangText(524), seconds, 2, 10, {30, 175, 320, 30}, {30, 290, 880, 50});
    valueControls.push_back({inputTimeoutBox, &SystemParam::inputTimeout});
    valueControls.push_back({ejectorPulseBox, &SystemParam::ejectorPulse});
    valueControls.push_back({clampPulseBox, &SystemParam::clampPulse});
    valueControls.push_back({preCutBox, &SystemParam::preCut});
    valueControls.push_back({debounceBox, &SystemParam::debounceTime});

    // The left column's combos; their captions are painted beside them.
    const int comboHeight = layout.small ? std::min(30, layout.RowPitch(213, multiDetection ? 11 : 6, 35))
                            : multiDetection ? 42
                                             : 50;
    auto leftCombo = [&](int index, const QStringList& items) {
        // Large: 170 wide (130 cut the longer Japanese entries), ending
        // where the design's combos end.
        const QRect place(layout.small ? 215 : 725, ComboRowY(index), layout.small ? 130 : 170, comboHeight);
        return AddCombo(3, items, place, place);
    };
    input4Combo = leftCombo(0, Rows({455, 404, 405, 406}));
    output4Combo = leftCombo(1, Rows({455, 407, 408, 409}));
    for (int i = 0; i < 4; ++i)
        outputInitCombos[i] = leftCombo(2 + i, Rows({204, 211}));
    if (multiDetection)
        for (int i = 4; i < 9; ++i)
            outputInitCombos[i] = leftCombo(2 + i, Rows({204, 211}));
    indexControls.push_back({input4Combo, &SystemParam::input4Use});
    indexControls.push_back({output4Combo, &SystemParam::output4Use});

    struct Flag {
        CheckBox** box;
        int row;
        int SystemParam::*field;
    };
    const Flag flags[] = {
        {&stopClampCheck, 179, &SystemParam::noClampWhenStopped},
        {&cutEjectorOnClampCheck, 178, &SystemParam::cutEjectorOnClamp},
        {&noEjectorCtrlCheck, 192, &SystemParam::noEjectorCtrlInProd},
        {&ejectorPulseOnNgCheck, 190, &SystemParam::ejectorPulseOnNg},
        {&okNgPulseCheck, 202, &SystemParam::okNgPulse},
        {&cutClampAfterMoldOkCheck, 193, &SystemParam::cutClampAfterMoldOk},
        {&cutEjectorAfterProdOkCheck, 513, &SystemParam::cutEjectorAfterProdOk},
        {&doorTriggersCheck, 265, &SystemParam::doorTriggersDetect},
        {&doorClearsAlarmCheck, 195, &SystemParam::openDoorClearsAlarm},
        {&cutEjectorOnProdAlarmCheck, 515, &SystemParam::cutEjectorOnProdAlarm},
        {&cutClampOnMoldAlarmCheck, 562, &SystemParam::cutClampOnMoldAlarm},
    };
    // Small layout: the combos of the right column move below the boxes,
    // whose captions they covered, to the boxes' left edge.
    const int pitch = layout.RowPitch(60, 15, 35);
    for (int i = 0; i < 11; ++i) {
        *flags[i].box = AddFlag(3, LangText(flags[i].row), {380, 60 + pitch * i, 320, std::min(30, pitch)},
                                {930, 60 + 60 * i, i < 4 ? 630 : 870, 50});
        flagControls.push_back({*flags[i].box, flags[i].field});
    }

    auto rightRow = [&](int k) { return QRect(380, 60 + pitch * (11 + k), 160, std::min(30, pitch)); };
    // Large: 220 wide from 1570 (160 from 1630 cut the longer Japanese
    // machine types), the first four boxes ending before them.
    auto largeRight = [](int k) { return QRect(1570, 60 + 60 * k, 220, 50); };
    comPortCombo = AddCombo(3,
                            {QStringLiteral("  COM1"), QStringLiteral("  COM2"), QStringLiteral("  COM3"),
                             QStringLiteral("  COM4"), QStringLiteral("  COM5"), QStringLiteral("  COM6"),
                             QStringLiteral("  COM7"), QStringLiteral("  COM8")},
                            rightRow(0), largeRight(0));
    machineTypeCombo = AddCombo(3, Rows({384, 385, 386, 399, 472}), rightRow(1), largeRight(1));
    moldSideCombo = AddCombo(3, Rows({376, 377, 383}), rightRow(2), largeRight(2));
    customIoButton = AddButton(3, LangText(473), rightRow(2), largeRight(2));
    ioNameButton = AddButton(3, LangText(498), rightRow(3), largeRight(3));
    connect(machineTypeCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotChangeSysFun(int)));
    connect(customIoButton, SIGNAL(clicked()), this, SLOT(SlotShowIOWidget()));
    connect(ioNameButton, SIGNAL(clicked()), this, SLOT(SlotShowCustomIONameWidget()));
    indexControls.push_back({comPortCombo, &SystemParam::serialPort});
    indexControls.push_back({machineTypeCombo, &SystemParam::nextMachineType});
}

void WizardParaWidget::BuildAdvancedPage()
{
    exportButton = AddButton(4, LangText(326), {267, 35, 80, 30}, {560, 115, 150, 60});
    updateButton = AddButton(4, LangText(325), {182, 35, 80, 30}, {560, 180, 150, 60});
    paraGroupNameEdit = new Edit(6, this, 1);
    paraGroupNameEdit->setFont(font());
    paraGroupNameEdit->setGeometry(At({30, 70, 200, 30}, {30, 115, 250, 60}));
    pageControls[4].push_back(paraGroupNameEdit);
    groupBackupButton = AddButton(4, LangText(182), {247, 70, 100, 30}, {297, 115, 150, 60});
    paraGroupCombo = AddCombo(4, {}, {30, 105, 200, 30}, {30, 180, 250, 60});
    groupRestoreButton = AddButton(4, LangText(183), {247, 105, 100, 30}, {297, 180, 150, 60});
    // Small layout: 3 pixels higher, clear of the Amplify row at 168.
    groupDeleteButton = AddButton(4, LangText(184), {247, 137, 100, 30}, {297, 245, 150, 60});
    connect(exportButton, SIGNAL(clicked()), this, SLOT(SlotExportData()));
    connect(updateButton, SIGNAL(clicked()), this, SLOT(SlotUpdateApp()));
    connect(groupBackupButton, SIGNAL(clicked()), this, SLOT(SlotParaGroupBackup()));
    connect(paraGroupCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotParaGroupChange(int)));
    connect(groupRestoreButton, SIGNAL(clicked()), this, SLOT(SlotParaGroupRestore()));
    connect(groupDeleteButton, SIGNAL(clicked()), this, SLOT(SlotParaGroupDelete()));

    const QString seconds = LangText(540);
    // Offset is never shown on the small layout; it keeps Amplify's place.
    offsetBox = AddValue(4, 1, 8000, LangText(213), QString(), 0, 1, {30, 168, 320, 30}, {30, 310, 870, 50});
    amplifyBox = AddValue(4, 0, 4, LangText(188), QString(), 0, 1, {30, 168, 320, 30}, {30, 365, 870, 50});
    minSpotBox = AddValue(4, 1, 20, LangText(181), QString(), 0, 1, {30, 203, 320, 30}, {30, 420, 870, 50});
    angleBox = AddValue(4, 0, 180, LangText(403), QString(), 0, 1, {30, 238, 320, 30}, {30, 475, 870, 50});
    screenOffBox = AddValue(4, 30, 9999, LangText(243), seconds, 0, 1, {30, 273, 320, 30}, {30, 530, 870, 50});
    screenOffBox->setAllowZero(1);
    autoLogoutBox = AddValue(4, 0, 1000, LangText(189), seconds, 0, 1, {30, 308, 320, 30}, {30, 585, 870, 50});
    templateNumBox = AddValue(4, 1, 100, LangText(185), QString(), 0, 1, {30, 343, 320, 30}, {30, 640, 870, 50});
    ngRecordBox = AddValue(4, 0, 500, LangText(186), QString(), 0, 1, {30, 378, 320, 30}, {30, 695, 870, 50});
    okRecordBox = AddValue(4, 0, 500, LangText(187), QString(), 0, 1, {30, 413, 320, 30}, {30, 750, 870, 50});
    valueControls.push_back({offsetBox, &SystemParam::maxOffset});
    valueControls.push_back({amplifyBox, &SystemParam::diffAmplify});
    valueControls.push_back({minSpotBox, &SystemParam::minSpot});
    valueControls.push_back({angleBox, &SystemParam::rotateAngle});
    valueControls.push_back({screenOffBox, &SystemParam::screenOffTime});
    valueControls.push_back({autoLogoutBox, &SystemParam::autoLogoutTime});
    valueControls.push_back({templateNumBox, &SystemParam::templateNum});
    valueControls.push_back({ngRecordBox, &SystemParam::ngImageCount});
    valueControls.push_back({okRecordBox, &SystemParam::okImageCount});

    // Small layout: "New:" and "Confirm:" on two rows with their edits, so
    // that both edits lie inside the frame, and Change PWD beside both.
    // Large layout: the edits are 200 wide, leaving their captions room.
    auto passwordEdit = [&](const QRect& s, const QRect& l) {
        auto* edit = new Edit(5, this, 1);
        edit->setEchoMode(QLineEdit::Password);
        edit->setFont(font());
        edit->setGeometry(At(s, l));
        pageControls[4].push_back(edit);
        return edit;
    };
    newPasswordEdit = passwordEdit({470, 65, 120, 30}, {1070, 115, 200, 50});
    confirmPasswordEdit = passwordEdit({470, 98, 120, 30}, {1420, 115, 200, 50});
    changePasswordButton = AddButton(4, LangText(171), {595, 65, 100, 63}, {1630, 115, 150, 50});
    connect(changePasswordButton, SIGNAL(clicked()), this, SLOT(ChangePwd()));

    // Small layout: every box in one column at the full column width (the
    // last three stood beside others, partly past the frame), and the five
    // service buttons, which lay over one another and over the boxes, in a
    // block of their own under the left column, in table order.
    const int pitch = layout.RowPitch(130, 15, 35);
    auto smallRow = [&](int k) { return QRect(380, 130 + pitch * k, 320, std::min(30, pitch)); };
    // Where the frame is too low for three rows of two (a 600-pixel
    // screen), the five share one row.
    const bool buttonRows = 458 + 2 * 55 + 45 <= layout.contentBottom;
    auto smallButton = [&](int k) {
        return buttonRows ? QRect(k % 2 ? 195 : 30, 458 + 55 * (k / 2), 155, 45)
                          : QRect(30 + 64 * k, 452, 60, std::min(45, layout.contentBottom - 452));
    };
    factoryParamCheck = AddFlag(4, LangText(254), smallRow(0), {930, 170, 870, 50});
    // 690 wide, not 870: the factory settings button stands at 1630 on its row.
    snapshotCheck = AddFlag(4, LangText(272), smallRow(1), {930, 225, 690, 50});
    factorySetButton = AddButton(4, LangText(551), smallButton(0), {1630, 225, 150, 50});
    struct Flag {
        CheckBox** box;
        int row;
        int SystemParam::*field;
        QRect large;
    };
    const Flag flags[] = {
        {&autoAreaCheck, 191, &SystemParam::autoArea, {930, 280, 870, 50}},
        {&saveOkRecordCheck, 389, &SystemParam::saveProdOkRecord, {930, 335, 870, 50}},
        {&pswNoCheckCheck, 194, &SystemParam::pswNoCheck, {930, 390, 870, 50}},
        {&pswAddTemplateCheck, 341, &SystemParam::pswAddTemplate, {930, 445, 870, 50}},
        {&pswIgnoreAlarmCheck, 342, &SystemParam::pswIgnoreAlarm, {930, 500, 870, 50}},
        {&pswStopDetectCheck, 556, &SystemParam::pswStopDetect, {930, 555, 870, 50}},
        // 870 wide, not 880: 880 from 930 would run 10 pixels past the frame.
        {&saveTestImagesCheck, 201, nullptr, {930, 610, 870, 50}},
        {&ngImageCheck, 457, &SystemParam::templateIsNg, {930, 665, 440, 50}},
        {&liveRoiCheck, 470, &SystemParam::showRoiLive, {930, 720, 440, 50}},
        {&moldNumberCheck, 471, &SystemParam::showMoldNo, {930, 775, 440, 50}},
        {&statisticsCheck, 554, &SystemParam::statisticsEnabled, {1380, 665, 420, 50}},
        {&useLogCheck, 558, &SystemParam::useLog, {1380, 720, 420, 50}},
        {&temperatureChartCheck, 579, &SystemParam::showTemperatureChart, {1380, 775, 420, 50}},
    };
    for (int i = 0; i < 13; ++i) {
        *flags[i].box = AddFlag(4, LangText(flags[i].row), smallRow(2 + i), flags[i].large);
        if (flags[i].field)
            flagControls.push_back({*flags[i].box, flags[i].field});
    }
    flagControls.push_back({factoryParamCheck, &SystemParam::showFactoryParams});
    flagControls.push_back({snapshotCheck, &SystemParam::showSnapshot});

    recordButton = AddButton(4, LangText(206), smallButton(1), {720, 115, 150, 60});
    exitButton = AddButton(4, LangText(210), smallButton(2), {720, 180, 150, 60});
    modifyTimeButton = AddButton(4, LangText(401), smallButton(3), {560, 245, 150, 60});
    calibrateButton = AddButton(4, LangText(458), smallButton(4), {720, 245, 150, 60});
    connect(factorySetButton, SIGNAL(clicked()), this, SLOT(SlotRestoreFactorySet()));
    connect(recordButton, SIGNAL(clicked()), this, SLOT(SlotToRecord()));
    connect(exitButton, SIGNAL(clicked()), this, SLOT(SlotExit()));
    connect(modifyTimeButton, SIGNAL(clicked(bool)), this, SLOT(SlotModifyTime()));
    connect(calibrateButton, SIGNAL(clicked(bool)), this, SLOT(SlotCalibration()));

    calibrationDialog = new ChooseCaliNumWidget(nullptr);
    timeDialog = new ModifyTimeWidget(nullptr);
}

void WizardParaWidget::BuildRecordsPage()
{
    const int listHeight = layout.small ? layout.frameHeight - 80 : 795;
    // 14 pixels on every screen: not shrunk with a large design.
    const QFont listFont = KitFont(QStringLiteral("wqy-microhei"), 14);
    recordDayList = new QListWidget(this);
    recordDayList->setFont(listFont);
    // Days are picked by a gloved finger: rows of a button's height.
    recordDayList->setStyleSheet(
        QStringLiteral("QListWidget::item{min-height:%1px;}").arg(layout.Px(layout.small ? 40 : 60)));
    recordDayList->setGeometry(At({5, 32, 115, listHeight}, {5, 50, 200, listHeight}));
    connect(recordDayList, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(UpdateRecord(QListWidgetItem*)));

    // Large layout: the table ends at the frame's edge (1600 wide ran 5
    // pixels past it).
    recordTable = new QTableView(this);
    recordTable->setFont(listFont);
    recordTable->setGeometry(At({120, 32, 575, listHeight}, {205, 50, 1590, listHeight}));
    recordTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recordTable->verticalHeader()->hide();
    recordTable->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:30px;background:transparent;background-color:rgb(246, 248, 248);"
        "margin:2px,2px,2px,2px;padding-top:30px;padding-bottom:30px;}"
        "QScrollBar::handle{background:lightgray; border:2px solid transparent; border-radius:5px;}"));
    pageControls[5].push_back(recordTable);
    pageControls[5].push_back(recordDayList);
}

void WizardParaWidget::BuildNavigationRow()
{
    const int rows[6] = {215, 128, 262, 266, 205, 121};
    const char* targets[6] = {SLOT(SlotToCommon()), SLOT(SlotToCamera()), SLOT(SlotToNetwork()),
                            SLOT(SlotToIO()),     SLOT(SlotToAdvance()), SLOT(accept())};
    for (int k = 0; k < 6; ++k) {
        navButtons[k] = new CaptionButton(LangText(rows[k]), this, layout);
        navButtons[k]->setGeometry(At({10 + 115 * k, layout.navigationY, 110, 40}, {45 + 300 * k, 845, 210, 90}));
        connect(navButtons[k], SIGNAL(clicked()), this, targets[k]);
    }
}

// ---- loading ----------------------------------------------------------------

void WizardParaWidget::LoadFromParam()
{
    currentCamera = 0;
    simpleDisplay = 0;
    simpleDisplayButton->setText(LangText(300));
    if (!gSystemParamEdit)
        return;
    // Setting a box can write back into the record (the camera boxes), so
    // every field is read from the record as it is at that moment.
    SystemParam& p = *gSystemParamEdit;
    for (int i = 0; i < (multiDetection ? 8 : 2); ++i)
        delayBoxes[i]->setValue(p.trigInDelay[i]);
    for (const ValueControl& c : valueControls)
        c.box->setValue(p.*c.field);
    LoadCameraBoxes();
    for (const FlagControl& f : flagControls)
        f.box->SetChecked(p.*f.field != 0);
    motionCorrectCheck->SetChecked(p.motionCorrect == 0);
    for (const IndexControl& c : indexControls)
        SetComboIndex(c.combo, p.*c.field);
    for (int i = 0; i < (multiDetection ? 9 : 4); ++i)
        SetComboIndex(outputInitCombos[i], p.outputInitState[i]);
    // Mould sides 2 and 3 both mean both moulds.
    SetComboIndex(moldSideCombo, std::min(p.moldSide, 2));

    languageCombo->setCurrentIndex(gLanguage);
    saveTestImagesCheck->SetChecked(gMainWindow && gMainWindow->saveOriginalImage);

    paraGroupNameEdit->clear();
    paraGroupCombo->setCurrentIndex(0);
    passwordCheck->SetChecked(p.isPswUsed != 0);
    newPasswordEdit->clear();
    confirmPasswordEdit->clear();
    paraGroupNameEdit->clear();
    paraGroupCombo->setCurrentIndex(gSystemParam ? gSystemParam->paraGroupIndex : 0);

    DoChangePage();
}

// ---- parameter groups ---------------------------------------------------------

void WizardParaWidget::ParaGroupUpdateList()
{
    const QSignalBlocker blocker(paraGroupCombo);
    paraGroupCombo->clear();
    const QStringList groups = paraGroupDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (int i = 0; i < groups.size(); ++i)
        paraGroupCombo->addItem(groups[i], i);
}

void WizardParaWidget::SlotParaGroupChange(int)
{
    paraGroupNameEdit->setText(paraGroupCombo->currentText());
}

void WizardParaWidget::SlotChangeSysFun(int index)
{
    moldSideCombo->hide();
    customIoButton->hide();
    ioNameButton->hide();
    if (index == 1 || index == 2) {
        moldSideCombo->show();
    } else if (index == 4) {
        customIoButton->show();
        ioNameButton->show();
    }
}

// ---- not built yet ----------------------------------------------------------

void WizardParaWidget::SlotAutoExposeTimeTimeout() {}
void WizardParaWidget::SlotShowIOWidget()
{
    // Over this screen, which stays visible behind it.
    ioWidget->show();
    ioWidget->raise();
}

void WizardParaWidget::SlotShowCustomIONameWidget()
{
    // The names screen shows this screen again when it is confirmed.
    if (!gMainWindow || !gMainWindow->customIoNameWidget)
        return;
    childScreenPage = currentPage;
    hide();
    gMainWindow->customIoNameWidget->show();
    gMainWindow->customIoNameWidget->raise();
}
void WizardParaWidget::on_checkBox_high_warm_clicked(bool) {}
