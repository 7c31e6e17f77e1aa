/*
 * Provides a combo box that reports presses, and helpers that size its items and font. The box
 * filters its own events, so clicked() goes out before QComboBox handles the press and a receiver
 * can still change the items.
 */
#include "combobox.h"

#include "fontnames.h"
#include "uilayout.h"

#include <QEvent>
#include <QListView>
#include <QStyle>
#include <QStyleOptionComboBox>

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent), listView(new QListView(this))
{
    setFocusPolicy(Qt::NoFocus);
    // setView also hands the list view's ownership to the combo.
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

QStringList ComboItemTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

void FitComboFontToItems(QComboBox* combo, int pixelSize)
{
    // The style is asked for the text field's width, which leaves out the drop-down arrow; the
    // combo needs its final size before this call.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const int room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
    combo->setFont(FittedFont(KitFont(QStringLiteral("wqy-microhei"), pixelSize), ComboItemTexts(combo), room, 10));
}
