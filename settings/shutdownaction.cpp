/*
 * Walks the operator through power-off in one blocking sequence, storing parameters and the log
 * entry before any system command is started.
 */
#include "shutdownaction.h"

#include "choosebox.h"
#include "commandrunner.h"
#include "maintenance.h"
#include "mainwindowbase.h"
#include "systemparam.h"
#include "uilayout.h"

#include <glog/logging.h>

bool RunShutDownAction(const std::function<void()>& confirmSettings)
{
    if (!AskYes(LangText(291)))
        return false;
    if (confirmSettings)
        confirmSettings();
    // A failed save is only logged; the shutdown carries on.
    if (gSystemParam && !gSystemParam->Save())
        LOG(ERROR) << "System parameters not saved";
    if (gMainWindowBase)
        gMainWindowBase->InsertRecord(LangText(292));
    ClearIoFlagAndPause();
    // No does not cancel here: it selects halting instead of rebooting.
    const bool restart = AskYes(LangText(293));
    if (gMainWindowBase)
        gMainWindowBase->FLushAll();
    CommandRunner& run = CommandRunner::Instance();
    if (restart)
        run.Execute(QStringLiteral("reboot"), {});
    else
        run.Execute(QStringLiteral("init"), {QStringLiteral("0")});
    return true;
}
