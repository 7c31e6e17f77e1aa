#include "shutdownaction.h"

#include "choosebox.h"
#include "commandrunner.h"
#include "globals.h"
#include "mainwindowbase.h"
#include "systemparam.h"
#include "uilayout.h"

#include <QDialog>

namespace {

bool Ask(int row)
{
    gChooseBox->setText(LangText(row));
    return gChooseBox->exec() == QDialog::Accepted;
}

}  // namespace

bool RunShutDownAction(const std::function<void()>& confirmSettings)
{
    if (!gChooseBox || !Ask(291))
        return false;
    if (confirmSettings)
        confirmSettings();
    if (gSystemParam)
        gSystemParam->Save();
    if (gMainWindowBase)
        gMainWindowBase->InsertRecord(LangText(292));
    ClearIOThreadFlagAndWait();
    const bool restart = Ask(293);
    if (gMainWindowBase)
        gMainWindowBase->FLushAll();
    CommandRunner& run = CommandRunner::Instance();
    if (restart)
        run.Execute(QStringLiteral("reboot"), {});
    else
        run.Execute(QStringLiteral("init"), {QStringLiteral("0")});
    return true;
}
