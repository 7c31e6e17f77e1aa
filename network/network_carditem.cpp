/*
 * Shows one network card as a row: name, MAC address, traffic, addresses, a note, a mark for a
 * card not in use and an edit button. The constructor builds the whole row from `info`, the row's
 * own record of the card; later calls change only texts, the border colour and the mark. The edit
 * button opens a dialog on `info`, and accepting it replaces `info` and emits sigUpdateAll a
 * moment later. SetLinkState and SetTraffic change the display without touching `info`.
 */
#include "network_carditem.h"

#include "langtext.h"
#include "network_carditem_setdia.h"
#include "networksettingdialog.h"
#include "uilayout.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The row's measures: the large layout's 680 x 120, and a narrower row
// with smaller texts beside the settings on a small screen.
struct RowLook {
    // The initialisers in Look() give their values by position, so the order of these fields must
    // match them.
    QSize size;
    int nameFont;
    int macFont;
    int textFont;
    int markSide;
    int rateWidth;
};

RowLook Look()
{
    if (IsSmallScreen())
        return {QSize(560, 110), 22, 14, 15, 50, 90};
    return {QSize(680, 120), 30, 18, 20, 60, 110};
}

QLabel* TextLabel(const QString& text, const char* objectName, int fontPx, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    // Sets the label's whole style sheet; a caller that wants more must append to it, or the font
    // size is lost.
    label->setStyleSheet(QStringLiteral("font-size:%1px;").arg(fontPx));
    return label;
}

}  // namespace

QSize Network_CardItem::RowSize()
{
    // The same size the constructor fixes for the row, available before any row exists.
    return Look().size;
}

Network_CardItem::Network_CardItem(const stu_netinfo& card, QWidget* parent) : QWidget(parent), info(card)
{
    const RowLook look = Look();
    // SetBorder's style rule selects this object name, so a change here must be made there too.
    // The attribute lets a plain QWidget subclass paint the border and background of its style
    // sheet.
    setObjectName(QStringLiteral("Network_CardItem"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(look.size);
    // Red, the colour of an inactive link, until SetLinkState is called.
    SetBorder("red");

    auto* top = new QHBoxLayout;
    if (info.iswifi) {
        auto* wifi = new QLabel(this);
        wifi->setObjectName(QStringLiteral("labwifi"));
        // Two thirds of the mark's side: 40 pixels in the large layout, 33 in the small one.
        wifi->setFixedSize(look.markSide * 2 / 3, look.markSide * 2 / 3);
        wifi->setScaledContents(true);
        wifi->setPixmap(QPixmap(QStringLiteral("./images/wifi.png")));
        top->addWidget(wifi);
    }
    nameLabel = TextLabel(info.name, "labname", look.nameFont, this);
    nameLabel->setStyleSheet(nameLabel->styleSheet() + QStringLiteral("font-weight:bold;color:#4FC3F7;"));
    macLabel = TextLabel(info.mac, "labmac", look.macFont, this);
    rateLabel = TextLabel(QString(), "labrate", look.textFont, this);
    rateLabel->setStyleSheet(rateLabel->styleSheet() + QStringLiteral("color:#4FC3F7;"));
    // The traffic text changes while the row is shown; the minimum width keeps shorter texts from
    // shifting the MAC address beside it.
    rateLabel->setMinimumWidth(look.rateWidth);
    rateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The name alone takes the spare width, which pushes the MAC address and the traffic to the
    // right.
    top->addWidget(nameLabel, 1);
    top->addWidget(macLabel);
    top->addWidget(rateLabel);

    auto* addresses = new QHBoxLayout;
    addresses->setSpacing(look.textFont);
    labip = TextLabel(info.address, "labip", look.textFont, this);
    labmask = TextLabel(info.netmask, "labmask", look.textFont, this);
    labroute = TextLabel(info.gateway, "labroute", look.textFont, this);
    addresses->addWidget(labip);
    addresses->addWidget(labmask);
    addresses->addWidget(labroute);
    addresses->addStretch();

    labtip = TextLabel(info.describe, "labtip", look.textFont, this);
    labtip->setMaximumWidth(300);
    // The scripts' notes are not translated; the Japanese screens leave
    // them out.
    labtip->setVisible(gLanguage != 3);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addLayout(top);
    lines->addLayout(addresses);
    lines->addWidget(labtip);

    labuse = new QLabel(this);
    labuse->setObjectName(QStringLiteral("labuse"));
    labuse->setFixedSize(look.markSide, look.markSide);
    labuse->setScaledContents(true);
    labuse->setPixmap(QPixmap(QStringLiteral("./images/error.png")));
    // Hidden, it keeps its place: the edit buttons of all rows line up.
    QSizePolicy keepPlace = labuse->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    labuse->setSizePolicy(keepPlace);
    // The mark shows only for a card that is not in use.
    labuse->setVisible(!info.use);

    editButton = new QPushButton(this);
    editButton->setObjectName(QStringLiteral("editButton"));
    editButton->setFixedSize(60, 60);
    editButton->setIcon(QIcon(QStringLiteral("./images/modify.png")));
    editButton->setIconSize(QSize(40, 40));
    editButton->setStyleSheet(QStringLiteral("QPushButton{background-color:rgb(150,150,150);border:none;}"
                                             "QPushButton:pressed{background-color:#f1c232;}"));
    // Queued: the card dialog opens once the release has been handled.
    connect(editButton, &QPushButton::released, this, &Network_CardItem::slotChgCardInfo, Qt::QueuedConnection);

    auto* row = new QHBoxLayout(this);
    // Clear of the 10-pixel link border on the left.
    row->setContentsMargins(18, 4, 6, 4);
    row->addLayout(lines, 1);
    row->addWidget(labuse);
    row->addWidget(editButton);
}

void Network_CardItem::SetBorder(const char* colour)
{
    // Selecting by object name keeps the border and background off the labels and the button
    // inside the row. The sheet is replaced as a whole, so a new colour never adds to the old one.
    setStyleSheet(QStringLiteral("#Network_CardItem{border:none;border-left:10px solid %1;"
                                 "background-color:rgb(110,110,110);}")
                      .arg(QLatin1String(colour)));
}

void Network_CardItem::SetLinkState(bool active)
{
    SetBorder(active ? "green" : "red");
}

void Network_CardItem::SetTraffic(const QString& text)
{
    rateLabel->setText(text);
}

void Network_CardItem::reload_information(stu_netinfo card)
{
    // The name, the MAC address and the Wi-Fi mark are set by the constructor alone, so the record
    // passed must be of the same card. The next edit starts from this new record.
    info = card;
    labip->setText(info.address);
    labmask->setText(info.netmask);
    labroute->setText(info.gateway);
    labtip->setText(info.describe);
    labuse->setVisible(!info.use);
}

void Network_CardItem::slotChgCardInfo()
{
    Network_CardItem_SetDia dialog(info, nullptr);
    // A cancelled dialog leaves `info` as it was and emits nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only the record changes here; the labels follow when reload_information is called.
    info = dialog.ReadBack();
    // The signal is emitted after this slot has returned and the dialog is gone. With the row as
    // the timer's context, nothing is emitted if the row is deleted within those 100 ms.
    QTimer::singleShot(100, this, [this] { emit sigUpdateAll(); });
    StopApplicationLongPress();
}
