#include "combobox.h"

#include <QEvent>
#include <QListView>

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
