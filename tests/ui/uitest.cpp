/*
 * Prepares the process-wide state that widgets read and offers helpers that act like a finger.
 * SetUp points the globals at the fixture's own members, and TearDown resets them before those
 * members are destroyed. TapDigits looks up a key with KeypadKey and presses it with Tap, so the
 * keypad must exist by then.
 */
#include "uitest.h"

#include "globals.h"
#include "langtext.h"
#include "numberinput.h"
#include "numcharinput.h"
#include "uilayout.h"
#include "widgetapp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QTest>
#include <QWidget>

UiTest::UiTest()
{
    EnsureWidgetApplication();
}

namespace {

// Runs in TearDown and again in the destructor, so it relies on both globals being null or
// pointing at a live keyboard each time; deleting null does nothing.
void DeleteKeyboards()
{
    delete gNumberInput;
    delete gNumCharInput;
}

}  // namespace

UiTest::~UiTest()
{
    DeleteKeyboards();
}

void UiTest::SetUp()
{
    FillLangText();
    gLanguage = 1;
    UseScreen(QSize(1280, 800));
    LoadSharedPictures();
    gMainWindowBase = &mainWindow;
    gSystemParam = &params;
}

void UiTest::TearDown()
{
    DeleteKeyboards();
    gMainWindowBase = nullptr;
    gSystemParam = nullptr;
    SetScreenSizeForTest(QSize());
}

void UiTest::UseScreen(const QSize& size)
{
    SetScreenSizeForTest(size);
}

void ShowActive(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

void Tap(QWidget* widget, QPoint at)
{
    // A null point stands for the centre, so a tap at exactly (0, 0) cannot be asked for.
    if (at.isNull())
        at = widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

QAbstractButton* KeypadKey(char digit)
{
    for (QAbstractButton* key : gNumberInput->buttonGroup->buttons())
        if (key->text() == QString(QLatin1Char(digit)))
            return key;
    return nullptr;
}

void TapDigits(const char* digits)
{
    for (const char* d = digits; *d; ++d)
        Tap(KeypadKey(*d));
}
