#pragma once

// Stand-ins for the shared dialogs that answer at once, for tests that set
// gWarnBox to one of them.

#include "choosebox.h"
#include "warnbox.h"

#include <QStringList>

#include <deque>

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

// The shared question: answered with the planned answers in turn, then
// with answerYes; every question is kept in `asked` and goes to `log`, when
// given, as "ask: <question>".
class ScriptedChooseBox : public ChooseBox {
public:
    explicit ScriptedChooseBox(QStringList* log = nullptr, bool answerYes = true) : answerYes(answerYes), log(log) {}
    int exec() override
    {
        asked << message;
        if (log)
            *log << QStringLiteral("ask: ") + message;
        bool yes = answerYes;
        if (!answers.empty()) {
            yes = answers.front();
            answers.pop_front();
        }
        return yes ? Accepted : Rejected;
    }
    std::deque<bool> answers;
    bool answerYes;
    QStringList asked;
    QStringList* log;
};
