#include "helpwidget.h"

#include "colorbutton.h"
#include "globals.h"
#include "langtext.h"
#include "uilayout.h"

#include <QDir>
#include <QPainter>

#include <algorithm>

int gHelpPage = 0;

namespace {

// The page folder by language, chosen once: a language change restarts
// the program.
QString PageFolder()
{
    return gLanguage == 0 ? QStringLiteral("./help/") : QStringLiteral("./help-en/");
}

// The small buttons are big enough for a gloved finger, and their bar
// still ends before the titles of the shipped pages.
QSize ButtonSize()
{
    return IsSmallScreen() ? QSize(110, 45) : QSize(150, 60);
}

// The gray bar behind the four buttons.
QRect ButtonBar()
{
    const QSize button = ButtonSize();
    return QRect(0, 0, 10 + 4 * (button.width() + 5), button.height() + 10);
}

}  // namespace

HelpWidget::HelpWidget(QWidget* parent) : QWidget(parent)
{
    setGeometry(0, 0, ScreenWidth(), ScreenHeight());

    const QSize size = ButtonSize();
    struct Button {
        ColorButton** button;
        int row;
        const char* slot;
    };
    const Button buttons[] = {{&lastButton, 339, SLOT(SlotLast())},
                              {&nextButton, 340, SLOT(SlotNext())},
                              {&alarmButton, 146, SLOT(SlotAlarm())},
                              {&returnButton, 58, SLOT(SlotReturn())}};
    int k = 0;
    for (const Button& b : buttons) {
        *b.button = new ColorButton(LangText(b.row), this, 3);
        (*b.button)->setGeometry(10 + k++ * (size.width() + 5), 5, size.width(), size.height());
        connect(*b.button, SIGNAL(clicked()), this, b.slot);
    }

    // The pages drawn for this screen's size, where the book has them
    // ("help/1920x1080/"); otherwise the book's own pages, fitted.
    const QString folder = PageFolder();
    LoadPages(folder + QStringLiteral("%1x%2/").arg(ScreenWidth()).arg(ScreenHeight()));
    if (pages.isEmpty())
        LoadPages(folder);
    pageCount = pages.size();
    hide();
}

void HelpWidget::LoadPages(const QString& folder)
{
    const QStringList files =
        QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files) {
        if (pages.size() == kMaxPages)
            break;
        // A file that is no picture is no page: it would paint nothing.
        QPixmap page(folder + file);
        if (!page.isNull())
            pages.append(page);
    }
}

int HelpWidget::CurrentPage() const
{
    if (pageCount == 0)
        return -1;
    return std::clamp(gHelpPage, 0, pageCount - 1);
}

void HelpWidget::SlotNext()
{
    if (pageCount > 0)
        gHelpPage = (CurrentPage() + 1) % pageCount;
    update();
}

void HelpWidget::SlotLast()
{
    if (pageCount > 0)
        gHelpPage = CurrentPage() > 0 ? CurrentPage() - 1 : pageCount - 1;
    update();
}

void HelpWidget::SlotAlarm()
{
    gHelpPage = kAlarmPage;
    // Fewer pages than that: the last one stands in for it.
    if (pageCount > 0)
        gHelpPage = CurrentPage();
    update();
}

void HelpWidget::SlotReturn()
{
    hide();
}

void HelpWidget::showEvent(QShowEvent* event)
{
    // The editor asks for the alarm page by number, whatever was loaded.
    if (pageCount > 0)
        gHelpPage = CurrentPage();
    QWidget::showEvent(event);
}

void HelpWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int page = CurrentPage();
    if (page >= 0) {
        const QPixmap& picture = pages[page];
        // A page of the screen's size is drawn as it is; one made for
        // another screen is fitted into this one, never cut off.
        if (picture.size() == size())
            painter.drawPixmap(0, 0, picture);
        else
            painter.drawPixmap(QRect(QPoint(0, 0), picture.size().scaled(size(), Qt::KeepAspectRatio)), picture);
    } else {
        PaintBackground(painter, this);
    }
    painter.fillRect(ButtonBar(), Qt::gray);
}
