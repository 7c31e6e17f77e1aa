#pragma once

// Stand-ins for the shared dialogs that answer at once, for tests that set
// gWarnBox to one of them.

#include "warnbox.h"

#include <QStringList>

// The shared message box: confirmed at once, keeping every message it was
// asked to show; each also goes to `log`, when given, as "tell: <message>"
// (beside what else the test writes there).
class RecordingWarnBox : public WarnBox {
public:
    explicit RecordingWarnBox(QStringList* log = nullptr) : log(log) {}
    int exec() override
    {
        shown << message;
        if (log)
            *log << QStringLiteral("tell: ") + message;
        return Accepted;
    }
    QStringList shown;
    QStringList* log;
};
