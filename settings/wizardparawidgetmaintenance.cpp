// The settings screen's service actions: password change, export to a USB
// stick, program update, factory set, parameter groups, clock, touch
// calibration, shutdown, exit and language, the compact camera display, the
// camera renumbering and the network settings buttons.
//
// Most of them end the program. Those that keep the settings run Confirm
// and save the live record first; the databases are closed just before the
// command that restarts or powers off the machine. Every outside program
// runs through the command runner; the file work is done in code and
// checked (maintenance.h), so a failed copy is shown and ends the action
// before anything is removed or the machine restarted.

#include "wizardparawidget.h"

#include "cameraglobals.h"
#include "checkbox.h"
#include "choosebox.h"
#include "choosecalinumwidget.h"
#include "colorbutton.h"
#include "combobox.h"
#include "commandrunner.h"
#include "edit.h"
#include "editbox.h"
#include "editdatetime.h"
#include "langtext.h"
#include "maintenance.h"
#include "mainwindowbase.h"
#include "modifytimewidget.h"
#include "mojuwizard.h"
#include "networksettingdialog.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "passwordhash.h"
#include "shutdownaction.h"
#include "systemparam.h"
#include "uilayout.h"
#include "usbdisk.h"
#include "warnbox.h"
#include "widgetchangecamera.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <glog/logging.h>


namespace {

void Tell(int row)
{
    ShowWarning(LangText(row));
}

bool Ask(int row)
{
    return AskYes(LangText(row));
}

void Record(const QString& text)
{
    if (gMainWindowBase)
        gMainWindowBase->InsertRecord(text);
}

void CloseDatabases()
{
    if (gMainWindowBase)
        gMainWindowBase->FLushAll();
}

int Run(const QString& program, const QStringList& arguments = {})
{
    return CommandRunner::Instance().Execute(program, arguments);
}

// Confirm, so that pending edits are offered for saving, then the live
// record into "PARAM.db" (with the language).
void ConfirmAndSave(WizardParaWidget& screen)
{
    screen.accept();
    if (gSystemParam && !gSystemParam->Save())
        LOG(ERROR) << "System parameters not saved";
}

// The stick's mount point; without a stick the user is asked to insert one
// (row 320) for as long as he wants to try again. Empty when he gives up.
QString MountStickOrGiveUp()
{
    return MountUsbDiskOrGiveUp([] { return Ask(320); });
}

// The working folder as "<stamp>/bin-AOI" on the stick. The raw frames of
// the cameras and steps in use are emptied only when the copy is whole and
// synced onto the stick; a partial copy is taken off the stick again.
bool ExportWorkingFolder(const QString& stick, const QString& stamp)
{
    const QString exportFolder = stick + QLatin1Char('/') + stamp;
    bool copied = QDir().mkdir(exportFolder);
    if (!copied) {
        LOG(ERROR) << "Export folder not made on the stick: " << exportFolder.toStdString();
    } else if (!CopyFolder(QDir::currentPath(), exportFolder + QStringLiteral("/bin-AOI"))) {
        copied = false;
        RemovePath(exportFolder);
    }
    PauseMs(300);
    const bool synced = Run(QStringLiteral("sync")) == 0;
    if (!synced)
        LOG(ERROR) << "Export: the stick was not synced";
    if (copied && synced) {
        const QString rawFrames = QStringLiteral("./originalimage");
        for (int c = 1; c <= gCameraCount; ++c) {
            for (int s = 1; s <= gDetectStepCount; ++s) {
                RemoveFolderContents(QStringLiteral("%1/cammer%2%3").arg(rawFrames).arg(c).arg(s));
                PauseMs(100);
            }
        }
    }
    if (Run(QStringLiteral("umount"), {stick}) != 0)
        LOG(WARNING) << "Export: the stick was not unmounted";
    return copied && synced;
}

// The package chosen on the stick, or empty when the dialog is cancelled.
QString ChoosePackage(QWidget* parent, const QString& stick)
{
    QFileDialog dialog(parent, QStringLiteral("选择投影数据文件目录"), stick, QStringLiteral("*.[r,t]ar*"));
    // The panel has no desktop whose dialog could be used.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::List);
    // Placed, not left to a window manager: the panel has none.
    dialog.setGeometry(CentredOnScreen(QSize(ScreenWidth() - 50, ScreenHeight() - 100)));
    const int px = ScreenWidth() <= 800 ? 20 : 30;
    dialog.setFont(KitFont(QStringLiteral("wqy-microhei"), px));
    // Buttons and icons a gloved finger can hit; the side bar holds the
    // stick alone.
    // Fixed: a button only given a larger minimum is placed as if it had
    // its own smaller size and reaches down over the file list.
    for (QToolButton* button : dialog.findChildren<QToolButton*>()) {
        button->setFixedSize(2 * px, 2 * px);
        button->setIconSize(QSize(px, px));
    }
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        button->setMinimumHeight(2 * px);
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        view->setIconSize(QSize(px, px));
    dialog.setSidebarUrls({QUrl::fromLocalFile(stick)});
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

}  // namespace

// ---- password -----------------------------------------------------------------

void WizardParaWidget::ChangePwd()
{
    const QString typed = newPasswordEdit->text();
    const QString repeated = confirmPasswordEdit->text();
    if (gNumberInput)
        gNumberInput->HideUpdate();
    if (typed.isEmpty() || repeated.isEmpty()) {
        Tell(278);
        return;
    }
    if (typed != repeated) {
        Tell(280);
        return;
    }
    // Only the hash of the first 32 characters is kept; the typed text goes
    // nowhere else. It takes effect when Confirm saves the record.
    if (gSystemParamEdit)
        gSystemParamEdit->KeepPasswordHash(PasswordHash::Make(QString::fromLatin1(typed.toLatin1().left(32))));
    Tell(279);
    newPasswordEdit->clear();
    confirmPasswordEdit->clear();
}

// ---- USB stick, program package, factory set --------------------------------

void WizardParaWidget::SlotExportData()
{
    if (!Ask(324))
        return;
    const QString stick = MountStickOrGiveUp();
    if (stick.isEmpty())
        return;
    const QString stamp = MoJuWizard::Now().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    Tell(ExportWorkingFolder(stick, stamp) ? 147 : 615);
}

void WizardParaWidget::SlotUpdateApp()
{
    const QString stick = MountStickOrGiveUp();
    if (stick.isEmpty())
        return;
    const QString chosen = ChoosePackage(window(), stick);
    if (chosen.size() <= 2 || !Ask(323))
        return;
    ClearIoFlagAndPause();
    const QString target = PackageTargetName(QFileInfo(chosen).fileName());
    if (target.isEmpty())
        return;
    // The boot-time updater unpacks whatever lies there: a package is put
    // in place whole or not at all, and no restart follows a failed copy.
    if (!CopyFileWhole(chosen, target)) {
        Tell(621);
        return;
    }
    PauseMs(300);
    CloseDatabases();
    Run(QStringLiteral("sync"));
    Run(QStringLiteral("reboot"));
}

void WizardParaWidget::SlotRestoreFactorySet()
{
    if (!AskYes(LangText(551) + QStringLiteral("?")))
        return;
    // The clearing package goes into the working folder as the next boot's
    // program package.
    if (!CopyFileWhole(paraGroupDir.filePath(kDefaultParaGroup + QStringLiteral("/20clearsh.tar.gz")),
                       QStringLiteral("newupdate.tar.gz"))) {
        Tell(622);
        return;
    }
    CloseDatabases();
    Run(QStringLiteral("sync"));
    Run(QStringLiteral("reboot"));
}

// ---- parameter groups ---------------------------------------------------------

void WizardParaWidget::SlotParaGroupBackup()
{
    const QString name = paraGroupNameEdit->text();
    if (gNumCharInput)
        gNumCharInput->HideUpdate();
    if (name.isEmpty()) {
        Tell(282);
        return;
    }
    if (!IsPlainFolderName(name)) {
        Tell(616);
        return;
    }
    if (name == kDefaultParaGroup) {
        Tell(617);
        return;
    }
    if (!Ask(283))
        return;
    accept();
    // A folder of that name that the list does not show yet is covered too.
    const bool known = paraGroupCombo->findText(name) >= 0 || QFileInfo::exists(paraGroupDir.filePath(name));
    if (known && !Ask(284))
        return;
    const bool backedUp = BackUpParaGroup(paraGroupDir.filePath(name), CameraFolders(gCameraCount, gDetectStepCount));
    PauseMs(300);
    if (!backedUp) {
        Tell(618);
        return;
    }
    if (paraGroupCombo->findText(name) < 0)
        ParaGroupUpdateList();
    const int position = paraGroupCombo->findText(name);
    paraGroupCombo->setCurrentIndex(position);
    if (gSystemParam) {
        gSystemParam->paraGroupIndex = position;
        gSystemParam->SaveGroupIndex();
    }
}

void WizardParaWidget::SlotParaGroupRestore()
{
    const QString name = paraGroupCombo->currentText();
    if (name.isEmpty())
        return;
    if (!IsPlainFolderName(name)) {
        Tell(616);
        return;
    }
    if (!Ask(285))
        return;
    // The group index is kept only for a group that is in place.
    if (!RestoreParaGroup(paraGroupDir.filePath(name), CameraFolders(gCameraCount, gDetectStepCount))) {
        Tell(619);
        return;
    }
    if (gSystemParam) {
        gSystemParam->paraGroupIndex = paraGroupCombo->currentIndex();
        gSystemParam->SaveGroupIndex();
    }
    PauseMs(300);
    Record(LangText(286).arg(name));
    CloseDatabases();
    Run(QStringLiteral("reboot"));
}

void WizardParaWidget::SlotParaGroupDelete()
{
    const QString name = paraGroupCombo->currentText();
    if (name.isEmpty())
        return;
    if (name == kDefaultParaGroup) {
        Tell(617);
        return;
    }
    if (!IsPlainFolderName(name)) {
        Tell(616);
        return;
    }
    if (!Ask(287))
        return;
    const bool removed = RemovePath(paraGroupDir.filePath(name));
    PauseMs(100);
    if (!removed) {
        // The list shows what is left of it.
        ParaGroupUpdateList();
        Tell(620);
        return;
    }
    paraGroupCombo->removeItem(paraGroupCombo->currentIndex());
}

// ---- clock, touch calibration -------------------------------------------------

void WizardParaWidget::SlotModifyTime()
{
    timeDialog->dateTimeEdit->RefreshNow();
    if (timeDialog->exec() != QDialog::Accepted || !Ask(402))
        return;
    if (!timeDialog->dateTimeEdit->ApplySystemTime()) {
        Tell(623);
        return;
    }
    ConfirmAndSave(*this);
    Record(LangText(401));
    ClearIoFlagAndPause();
    CloseDatabases();
    PauseMs(1000);
    Run(QStringLiteral("reboot"));
}

void WizardParaWidget::SlotCalibration()
{
    calibrationDialog->setText(LangText(459));
    calibrationDialog->pointCountCombo->setCurrentIndex(0);
    if (calibrationDialog->exec() != QDialog::Accepted)
        return;
    const int choice = calibrationDialog->pointCountCombo->currentIndex();
    const int points = choice == 1 ? 9 : choice == 2 ? 25 : 4;
    // The calibration program has the screen until it ends.
    Run(QStringLiteral("./tsc"), {QString::number(points)});
    PauseMs(500);
    CloseDatabases();
    Run(QStringLiteral("reboot"));
}

// ---- shutdown, exit, language -------------------------------------------------

void WizardParaWidget::SlotShutDown()
{
    RunShutDownAction([this] { accept(); });
}

void WizardParaWidget::SlotExit()
{
    if (!Ask(294))
        return;
    Record(LangText(295));
    ConfirmAndSave(*this);
    Tell(296);
    ClearIoFlagAndPause();
    EndProcess(0);
}

void WizardParaWidget::SlotChangeLan(int index)
{
    if (index == gLanguage || index < 0 || index >= languageCombo->count())
        return;
    if (!Ask(318))
        return;
    Record(LangText(319));
    // From here on every text, Confirm's included, is in the new language.
    gLanguage = index;
    ConfirmAndSave(*this);
    ClearIoFlagAndPause();
    CloseDatabases();
    EndProcess(0);
}

// ---- compact camera display -----------------------------------------------------

void WizardParaWidget::SlotChangeShowMode()
{
    simpleDisplay = simpleDisplay ? 0 : 1;
    const bool compact = simpleDisplay != 0;
    simpleDisplayButton->setText(LangText(compact ? 299 : 300));
    for (ColorButton* button : navButtons)
        button->setVisible(!compact);
    reorderButton->setVisible(!compact);
    // Speed and the page's check boxes are the factory controls.
    const bool factory = !compact && factoryParamCheck->IsChecked();
    speedBox->setVisible(factory);
    for (QWidget* control : pageControls[1])
        if (qobject_cast<CheckBox*>(control))
            control->setVisible(factory);
    // Turning it off keeps the main window on the one camera.
    if (compact && gMainWindowBase) {
        gMainWindowBase->showCamera = currentCamera;
        gMainWindowBase->ChangeCammer();
    }
    update();
    if (parentWidget())
        parentWidget()->update();
}

// ---- neighbouring screens -------------------------------------------------------

void WizardParaWidget::SlotTuneCamera()
{
    QWidget* renumbering = gMainWindow ? gMainWindow->widgetChangeCamera : nullptr;
    if (!renumbering)
        return;
    childScreenPage = currentPage;
    hide();
    renumbering->show();
    renumbering->raise();
}

void WizardParaWidget::SlotToNetwork()
{
    OpenNetworkSettingDialog();
}
