#include "combobox.h"

#include "uilayout.h"

#include <QEvent>
#include <QFontMetrics>
#include <QListView>
#include <QStyle>
#include <QStyleOptionComboBox>

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent), listView(new QListView(this))
{
    setFocusPolicy(Qt::NoFocus);
    setView(listView);
    installEventFilter(this);
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::MouseButtonPress)
        emit clicked();
    return QComboBox::eventFilter(watched, event);
}

void SetComboItemHeight(QComboBox* combo, int px)
{
    combo->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item{height:%1px;}").arg(px)
                         + QStringLiteral("QComboBox::tab-bar{border-width:0px;}"));
}

void FitComboFontToItems(QComboBox* combo, int pixelSize)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const int room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
    QFont font = KitFont(QStringLiteral("wqy-microhei"), pixelSize);
    auto fits = [&] {
        for (int i = 0; i < combo->count(); ++i)
            if (QFontMetrics(font).horizontalAdvance(combo->itemText(i)) > room)
                return false;
        return true;
    };
    while (font.pixelSize() > 10 && !fits())
        font.setPixelSize(font.pixelSize() - 1);
    combo->setFont(font);
}
