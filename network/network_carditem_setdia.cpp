#include "network_carditem_setdia.h"

#include "combobox.h"
#include "edit.h"
#include "editip.h"
#include "langtext.h"
#include "networksettingdialog.h"
#include "uilayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

ComboBox* TouchCombo(const char* objectName, QWidget* parent)
{
    auto* combo = new ComboBox(parent);
    combo->setObjectName(QLatin1String(objectName));
    combo->setMinimumWidth(300);
    CComp_DialogFrame::setComboBoxStyle(combo, new QStyledItemDelegate(combo), QString());
    return combo;
}

EditIP* AddressEdit(const QString& caption, const char* objectName, const QString& address, QWidget* parent)
{
    auto* edit = new EditIP(caption, parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setMinimumWidth(550);
    edit->setText(address);
    return edit;
}

// A text field tall enough for a gloved finger.
Edit* TextField(const char* objectName, const QString& text, QWidget* parent)
{
    Edit* edit = NetTextField(objectName, text, parent);
    edit->setMaximumWidth(300);
    edit->setFixedHeight(48);
    return edit;
}

}  // namespace

Network_CardItem_SetDia::Network_CardItem_SetDia(const stu_netinfo& card, QWidget* parent)
    : CComp_DialogFrame(QStringLiteral("Net_Card Setting"), parent), info(card)
{
    // A wireless card's dialog is taller than the small screen: it is kept
    // on the screen, with its title bar and buttons in view.
    const QSize size = QSize(800, info.iswifi ? 800 : 500).boundedTo(QSize(ScreenWidth(), ScreenHeight()));
    setFixedSize(size);
    // Centred on the panel's screen by itself: without a window manager the
    // place Qt picks need not be the middle of the panel.
    move(CentredOnScreen(size).topLeft());
    AddFrameCancelButton(this, QStringLiteral("cancel"));

    QWidget* content = contentWidget;
    QList<QLabel*> captions;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 50, 20, 50);
    layout->setSpacing(10);

    if (info.iswifi) {
        const QStringList networks = NetworkManager::Instance()->ScanWifi(info.name);

        useCombo = TouchCombo("QComboBox_pComUse", content);
        useCombo->addItems({LangText(250), LangText(251)});
        useCombo->setCurrentIndex(info.use ? 0 : 1);
        captions << new QLabel(LangText(613), content);
        layout->addLayout(FieldRow({captions.last(), useCombo}));

        hotNameEdit = TextField("Edit_editHotName", info.hotname, content);
        hotNameCombo = TouchCombo("QComboBox_pLabHotName", content);
        // Beside the caption column and the name's field, within the dialog.
        hotNameCombo->setMinimumWidth(240);
        hotNameCombo->addItems(networks);
        if (!info.hotname.isEmpty()) {
            // A stored network that is out of range stays selectable.
            if (!networks.contains(info.hotname))
                hotNameCombo->addItem(info.hotname);
            hotNameCombo->setCurrentText(info.hotname);
        }
        connect(hotNameCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this](int index) { hotNameEdit->setText(hotNameCombo->itemText(index)); });
        captions << new QLabel(QStringLiteral("wifi名称:"), content);
        layout->addLayout(FieldRow({captions.last(), hotNameEdit, hotNameCombo}));

        passwdEdit = TextField("Edit_editPasswd", QString(), content);
        passwdEdit->setEchoMode(QLineEdit::Password);
        passwdEdit->setText(info.passwd);
        captions << new QLabel(QStringLiteral("wifi密码:"), content);
        layout->addLayout(FieldRow({captions.last(), passwdEdit}));
    }

    modeCombo = TouchCombo("QComboBox_pComTool", content);
    modeCombo->addItems({LangText(608), LangText(609)});
    modeCombo->setCurrentIndex(info.isdhcp ? 1 : 0);
    auto* modeLabel = new QLabel(LangText(610), content);
    modeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    captions << modeLabel;
    layout->addLayout(FieldRow({modeLabel, modeCombo}));

    ipEdit = AddressEdit(QStringLiteral("IP :"), "IPAddressEdite_IP", info.address, content);
    maskEdit = AddressEdit(LangText(330), "IPAddressEdite_Mask", info.netmask, content);
    routeEdit = AddressEdit(LangText(611), "IPAddressEdite_Route", info.gateway, content);
    dnsEdit = AddressEdit(LangText(612), "IPAddressEdite_DNS", info.dns, content);
    for (EditIP* edit : {ipEdit, maskEdit, routeEdit, dnsEdit}) {
        layout->addWidget(edit);
        captions << edit->nameLabel;
    }
    layout->addStretch();

    setDialogStyle(this, QStringLiteral("QDialog{background-color:rgb(110,110,110);border: 1px solid #BDBDBD;}"));
    // One caption column; a long caption wraps rather than pushing its
    // field off the dialog.
    AlignCaptions(captions, 300);
}

stu_netinfo Network_CardItem_SetDia::ReadBack()
{
    stu_netinfo card = info;
    card.isdhcp = modeCombo->currentIndex() == 1;
    card.address = ipEdit->text();
    card.netmask = maskEdit->text();
    card.gateway = routeEdit->text();
    card.dns = dnsEdit->text();
    if (card.iswifi) {
        card.use = useCombo->currentIndex() == 0;
        card.hotname = hotNameEdit->text();
        card.passwd = passwdEdit->text();
    }
    info = card;
    return card;
}
