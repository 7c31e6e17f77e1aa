/*
 * Lets the user edit a date and a time in two Qt editors and writes the result to the system's
 * clocks through external commands. RefreshNow() loads both editors from the current time;
 * ApplySystemTime() reads them back, joins them in composeTime and runs "date" and then "hwclock",
 * stopping at the first failure. The constructor puts no date or time into the editors, so
 * RefreshNow() has to run before the current time shows.
 */
#include "editdatetime.h"

#include "commandrunner.h"
#include "uilayout.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QTimeEdit>

namespace {

// Given to each of the two commands separately, so both together may take up to 6 s.
constexpr int kClockCommandTimeoutMs = 3000;

// Up arrow at the right end, down arrow at the left, both as high as the
// editor.
QString ArrowStyle(const char* editorClass, int side)
{
    // One arg() call replaces every occurrence of its marker, so two calls fill both rules.
    return QStringLiteral("%1::up-button{subcontrol-origin:border;subcontrol-position:right;"
                          "image: url(./images/right.png);width: %2px;height: %2px;}"
                          "%1::down-button {subcontrol-origin:border;subcontrol-position:left;"
                          "image: url(./images/left.png);width: %2px;height: %2px;}")
        .arg(QLatin1String(editorClass))
        .arg(side);
}

}  // namespace

EditDateTime::EditDateTime(QString text, QWidget* parent) : QWidget(parent)
{
    const bool small = IsSmallScreen();
    const QFont font = KitFont(QStringLiteral("wenquanyi"), small ? 17 : 30);
    const QSize editorSize = small ? QSize(200, 40) : QSize(330, 60);
    // A QDateTime is no QObject and has no parent to free it, hence the delete in the destructor.
    composeTime = new QDateTime(QDateTime::currentDateTime());

    label = new QLabel(text, this);
    label->setFont(font);
    QPalette yellow = label->palette();
    yellow.setColor(QPalette::WindowText, Qt::yellow);
    label->setPalette(yellow);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    dateEdit = new QDateEdit(this);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    timeEdit = new QTimeEdit(this);
    timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    dateEdit->setStyleSheet(ArrowStyle("QDateEdit", editorSize.height()));
    timeEdit->setStyleSheet(ArrowStyle("QTimeEdit", editorSize.height()));
    for (QWidget* editor : {static_cast<QWidget*>(dateEdit), static_cast<QWidget*>(timeEdit)}) {
        editor->setFont(font);
        editor->setFixedSize(editorSize);
    }
    dateEdit->setAlignment(Qt::AlignCenter);
    timeEdit->setAlignment(Qt::AlignCenter);

    setFixedHeight(small ? 50 : 80);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(small ? 6 : 10);
    grid->setVerticalSpacing(10);
    // On a small screen the caption gets a row of its own, because the editors alone take 2 * 200
    // + 6 = 406 pixels side by side.
    if (small) {
        grid->addWidget(label, 0, 0);
        grid->addWidget(dateEdit, 1, 0, Qt::AlignCenter);
        grid->addWidget(timeEdit, 1, 1, Qt::AlignCenter);
    } else {
        grid->addWidget(label, 0, 0);
        grid->addWidget(dateEdit, 0, 1, Qt::AlignCenter);
        grid->addWidget(timeEdit, 0, 2, Qt::AlignCenter);
    }
    // The layout holds the widget at its size hint, so of a geometry set by the owner only the
    // position lasts.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

EditDateTime::~EditDateTime()
{
    delete composeTime;
}

void EditDateTime::RefreshNow()
{
    // The clock is read once for both editors; two readings around midnight could pair the old
    // date with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    dateEdit->setDate(now.date());
    timeEdit->setTime(now.time());
}

bool EditDateTime::ApplySystemTime()
{
    composeTime->setDate(dateEdit->date());
    composeTime->setTime(timeEdit->time());
    // Without an AM/PM marker in the format "hh" runs from 00 to 23, the same as the "HH" of the
    // time editor.
    const QString stamp = composeTime->toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    CommandRunner& runner = CommandRunner::Instance();
    const int dateResult =
        runner.ExecuteWithin(QStringLiteral("date"), {QStringLiteral("-s"), stamp}, kClockCommandTimeoutMs);
    if (dateResult != 0) {
        qCritical() << "setting the system clock failed:" << dateResult;
        return false;
    }
    // hwclock copies the system clock, so it must come after "date". If it fails, the result is
    // false although the system clock already has the new time.
    const int hwclockResult =
        runner.ExecuteWithin(QStringLiteral("hwclock"), {QStringLiteral("--systohc")}, kClockCommandTimeoutMs);
    if (hwclockResult != 0) {
        qCritical() << "setting the hardware clock failed:" << hwclockResult;
        return false;
    }
    return true;
}
