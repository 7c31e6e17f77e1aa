/*
 * Builds and runs the modal network settings dialog, with a row per network card on one side and
 * the device, server and ping settings on the other. The constructor loads the cards and the
 * stored configuration, then starts the timers that copy link and traffic state into the widgets;
 * the destructor stops them. An accepted card edit rewrites both card files and reruns the
 * network-card script, while the other settings go to the configuration file and the networking
 * client. The free functions at the top give this dialog and the card dialog a common look.
 */
#include "networksettingdialog.h"

#include "checkbox.h"
#include "commandrunner.h"
#include "durablefiles.h"
#include "edit.h"
#include "editip.h"
#include "langtext.h"
#include "network.h"
#include "network_carditem.h"
#include "networkmanager.h"
#include "textshowwidget.h"
#include "uilayout.h"

#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIODevice>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {


std::function<void()>& LongPressStopper()
{
    static std::function<void()> stop;
    return stop;
}


// The text row that names a link state of the networking client.
int LinkStateRow(int state)
{
    // A state outside this table gives -1, which the caller shows as an empty label.
    switch (state) {
    case 1:
        return 607;
    case -1:
        return 605;
    case -2:
        return 603;
    case -3:
        return 604;
    case -4:
        return 606;
    default:
        return -1;
    }
}

}  // namespace

Edit* NetTextField(const char* objectName, const QString& text, QWidget* parent)
{
    auto* field = new Edit(6, parent, 0);
    field->setObjectName(QLatin1String(objectName));
    field->setText(text);
    return field;
}

QHBoxLayout* FieldRow(std::initializer_list<QWidget*> widgets)
{
    // The row has no parent yet: the caller must add it to a layout, which then owns it. The
    // stretch at the end keeps the widgets together on the left.
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    return row;
}

void AlignCaptions(const QList<QLabel*>& captions, int maxWidth)
{
    int width = 0;
    for (QLabel* caption : captions) {
        // The dialog's style sheet decides the caption's font.
        caption->ensurePolished();
        width = std::max(width, caption->fontMetrics().horizontalAdvance(caption->text()) + 10);
    }
    // A `maxWidth` of 0 means no limit and no wrapping. For captions 120 and 310 pixels wide the
    // column is 320; with a limit of 300 it becomes 300 and the longer caption wraps.
    if (maxWidth > 0 && width > maxWidth)
        width = maxWidth;
    for (QLabel* caption : captions) {
        caption->setFixedWidth(width);
        caption->setWordWrap(maxWidth > 0);
    }
}

void SetApplicationLongPressStopper(std::function<void()> stop)
{
    LongPressStopper() = std::move(stop);
}

void StopApplicationLongPress()
{
    // Calling an empty std::function throws, so nothing is called until a stopper has been set.
    if (LongPressStopper())
        LongPressStopper()();
}

QPushButton* AddFrameCancelButton(CComp_DialogFrame* frame, const QString& text)
{
    auto* cancel = new QPushButton(text, frame);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Wide enough for its 32-pixel caption.
    QFont captionFont = cancel->font();
    // The style sheet below sets the same size, but the button's font does not have it yet when
    // the width is measured. Both numbers must change together.
    captionFont.setPixelSize(32);
    cancel->setFixedSize(std::max(100, QFontMetrics(captionFont).horizontalAdvance(text) + 16), 50);
    cancel->setStyleSheet(
        QStringLiteral("outline:0px;border:none;font-size:32px;color:white;background-color:#E91E63;"));
    // Like the frame's confirm button, it acts on the press.
    QObject::connect(cancel, &QPushButton::pressed, frame, &QDialog::reject);
    frame->addTitleWidget(cancel);
    return cancel;
}

QRect NetworkDialogGeometry(const QSize& screen)
{
    const QPoint centre(screen.width() / 2, screen.height() / 2);
    const bool large = screen.width() > 1024;
    const QRect wanted = large ? QRect(centre - QPoint(640, 480), QSize(1280, 960))
                               : QRect(centre - QPoint(350, 250), QSize(700, 500));
    // At least 1000 x 800, but never more than the screen. On 1920 x 1080 the dialog is 1280 x 960
    // at (320, 60). On 1024 x 768 the wanted 700 x 500 grows to 1000 x 800 and is cut to 1000 x
    // 768, and its corner moves from (162, 134) to (24, 0).
    const QSize size = wanted.size().expandedTo(QSize(1000, 800)).boundedTo(screen);
    // std::clamp needs an upper bound not below the lower one; it holds because the size was
    // bounded to the screen first.
    const int x = std::clamp(wanted.x(), 0, screen.width() - size.width());
    const int y = std::clamp(wanted.y(), 0, screen.height() - size.height());
    return QRect(QPoint(x, y), size);
}

NetworkSettingDialog::NetworkSettingDialog(QWidget* parent) : CComp_DialogFrame(LangText(328), parent)
{
    const QSize screen(ScreenWidth(), ScreenHeight());
    const bool small = IsSmallScreen();
    setMinimumSize(QSize(1000, 800).boundedTo(screen));
    setGeometry(NetworkDialogGeometry(screen));

    cancelButton = AddFrameCancelButton(this, QStringLiteral("取消"));

    QWidget* content = contentWidget;
    auto* columns = new QHBoxLayout(content);
    // The card list and the settings share the dialog's width: a narrower
    // gap than the rows would leave the settings no room.
    columns->setSpacing(small ? 12 : 30);
    columns->setContentsMargins(8, 20, 8, 0);

    NetworkManager* manager = NetworkManager::Instance();
    manager->Reload(false);
    // PollState divides by a fixed 2.5 s, which is five of these intervals. Another interval here
    // would need another divisor there.
    manager->StartMonitor(true, 500);

    auto* cardList = new QScrollArea(content);
    cardList->setObjectName(QStringLiteral("cardList"));
    cardList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cardList->setStyleSheet(scrollBarStyle());
    auto* rows = new QWidget(cardList);
    auto* rowLayout = new QVBoxLayout(rows);
    rowLayout->setSpacing(10);
    rowLayout->setContentsMargins(9, 9, 9, 9);
    int rowsHeight = 0;
    const QMap<QString, stu_netinfo> cards = manager->CardInfoMap();
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        auto* item = new Network_CardItem(it.value(), rows);
        // Queued, so the save with its script run starts from the event loop and not inside the
        // row's own emit.
        connect(item, &Network_CardItem::sigUpdateAll, this, &NetworkSettingDialog::slotUpdateAll,
                Qt::QueuedConnection);
        rowLayout->addWidget(item);
        cardItems.insert(it.key(), item);
        rowsHeight += item->minimumHeight() + 10;
    }
    rowLayout->addStretch();
    // The 18 pixels are the left and right layout margins of 9 each. A 680 pixel row makes 698,
    // and the list then asks for 718 to leave room for the scroll bar.
    const int rowsWidth = Network_CardItem::RowSize().width() + 18;
    // The height already counts a gap of 10 for each row; 18 adds the top and bottom margins. Two
    // rows of 120 need 260 + 18 = 278.
    rows->setFixedSize(rowsWidth, rowsHeight + 18);
    cardList->setWidget(rows);
    // The rows whole beside a scroll bar: no edit button is ever cut off.
    cardList->setMinimumWidth(std::max(small ? 0 : 700, rowsWidth + 20));
    columns->addWidget(cardList);

    cardStateTimer = new QTimer(this);
    connect(cardStateTimer, &QTimer::timeout, this, &NetworkSettingDialog::slotTimeout_ChKState);
    cardStateTimer->start(1000);
    // Has to run before the fields are built below, since they take their first values from these
    // members.
    LoadConfig();

    const int fieldHeight = small ? 44 : 50;
    auto* settings = new QVBoxLayout;
    settings->setSpacing(10);

    linkStateLabel = new QLabel(content);
    linkStateLabel->setObjectName(QStringLiteral("lab_showstate"));
    linkStateLabel->setStyleSheet(QStringLiteral("font-size:20px;color:#4FC3F7;"));
    linkStateLabel->setWordWrap(true);
    refreshButton = new QPushButton(content);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setFixedSize(100, 50);
    refreshButton->setIcon(QIcon(QStringLiteral("./images/Rotate.png")));
    refreshButton->setIconSize(QSize(60, 40));
    // This button does more than refresh the display: its slot saves the settings and restarts the
    // client's service.
    connect(refreshButton, &QPushButton::clicked, this, &NetworkSettingDialog::slotUpdateNet);
    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(linkStateLabel, 1);
    stateRow->addWidget(refreshButton);
    settings->addLayout(stateRow);

    netFuncCheck = new CheckBox(content, LangText(598));
    netFuncCheck->SetChecked(netFunc);
    videoCheck = new CheckBox(content, LangText(599));
    videoCheck->SetChecked(workVideo);
    for (CheckBox* box : {netFuncCheck, videoCheck}) {
        // Small: rows and boxes a gloved finger hits (the kit's small boxes
        // are 16 pixels).
        if (small) {
            box->setStyleSheet(QStringLiteral("QCheckBox::indicator {width: 28px; height: 28px;} "
                                              "QCheckBox::indicator:checked {border-image: url(./images/check.png);}"));
            box->setMinimumHeight(fieldHeight);
        }
        settings->addWidget(box);
    }

    auto* deviceLabel = new QLabel(LangText(600), content);
    deviceNameEdit = NetTextField("deviceNameEdit", deviceName, content);
    deviceNameEdit->setFixedSize(200, fieldHeight);
    settings->addLayout(FieldRow({deviceLabel, deviceNameEdit}));

    serverAddrEdit = new EditIP(LangText(602), content);
    serverAddrEdit->setObjectName(QStringLiteral("serverAddrEdit"));
    serverAddrEdit->setText(serverAddr);
    // The caption stands above the four octets: beside them it would not
    // leave the column room in every language.
    serverAddrEdit->nameLabel->hide();
    settings->addWidget(new QLabel(LangText(602), content));
    settings->addWidget(serverAddrEdit);

    auto* portLabel = new QLabel(LangText(601), content);
    serverPortEdit = NetTextField("serverPortEdit", serverPort, content);
    serverPortEdit->setFixedSize(100, fieldHeight);
    settings->addLayout(FieldRow({portLabel, serverPortEdit}));

    pingButton = new QPushButton(QStringLiteral("Ping"), content);
    pingButton->setObjectName(QStringLiteral("pingButton"));
    pingButton->setFixedSize(small ? 100 : 150, 50);
    pingButton->setStyleSheet(QStringLiteral("background-color:#00BCD4;"));
    pingAddrEdit = NetTextField("pingAddrEdit", QString(), content);
    pingAddrEdit->setFixedSize(small ? 240 : 320, 50);
    settings->addLayout(FieldRow({pingButton, pingAddrEdit}));
    settings->addStretch();

    columns->addLayout(settings, 1);

    linkStateTimer = new QTimer(this);
    connect(linkStateTimer, &QTimer::timeout, this, &NetworkSettingDialog::slotTimeout_NetState);
    linkStateTimer->start(1000);

    // A child of the dialog and in no layout, so it can be placed over the other widgets while a
    // ping runs.
    pingOutput = new TextShowWidget(this);
    pingOutput->hide();
    pingOutputTimer = new QTimer(this);
    pingOutputTimer->setInterval(100);
    // Copied once by hand, because the signal is connected only on the next line. From then on a
    // change of the server address replaces whatever was typed in the ping field.
    pingAddrEdit->setText(serverAddrEdit->text());
    connect(serverAddrEdit, &EditIP::textchange, this, [this] { pingAddrEdit->setText(serverAddrEdit->text()); });
    connect(pingOutputTimer, &QTimer::timeout, this, &NetworkSettingDialog::ReadPingOutput);
    connect(pingOutput, &TextShowWidget::sigHideWidget, this, &NetworkSettingDialog::StopPing);
    connect(pingButton, &QPushButton::clicked, this, &NetworkSettingDialog::StartPing);

    // Smaller texts on the small screen, so that the settings fit beside
    // the cards.
    setDialogStyle(this, small ? QStringLiteral("QLabel{font-size:17px;}QCheckBox{font-size:17px;}"
                                                "QLineEdit{font-size:18px;}QPushButton{font-size:26px;}")
                               : QString());
    // The two captions as one column.
    AlignCaptions({deviceLabel, portLabel}, 0);
}

NetworkSettingDialog::~NetworkSettingDialog()
{
    cardStateTimer->stop();
    linkStateTimer->stop();
    // The manager outlives the dialog and would go on polling. The interval has no effect when
    // monitoring is switched off.
    NetworkManager::Instance()->StartMonitor(false, 500);
    // Uses the output widget, so it must run here, before the base class destructor deletes the
    // children.
    StopPing();
}

void NetworkSettingDialog::LoadConfig()
{
    // A key that is missing or of another type leaves its member unchanged.
    const QJsonObject config = ReadNetConfig();
    TakeJsonString(config, "devicename", &deviceName);
    TakeJsonString(config, "serveraddr", &serverAddr);
    TakeJsonString(config, "serverport", &serverPort);
    TakeJsonBool(config, "device_worknetfunc", &netFunc);
    TakeJsonBool(config, "device_workvideo", &workVideo);
}

void NetworkSettingDialog::slotTimeout_ChKState()
{
    const QMap<QString, NetCardState> states = NetworkManager::Instance()->cardStates;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        // The state map holds every broadcast card that ifconfig showed as UP, including ones
        // without a row; these give null and are skipped.
        Network_CardItem* item = cardItems.value(it.key());
        if (!item)
            continue;
        item->SetLinkState(it.value().active);
        item->SetTraffic(it.value().rateText);
    }
}

void NetworkSettingDialog::slotTimeout_NetState()
{
    const int row = LinkStateRow(NetClient()->LinkState());
    linkStateLabel->setText(row < 0 ? QString() : LangText(row));
}

void NetworkSettingDialog::slotUpdateAll()
{
    // One edit rewrites both files from all rows, because each file is replaced as a whole and
    // must list every card of its kind.
    QList<stu_netinfo> wired;
    QList<stu_netinfo> wireless;
    for (Network_CardItem* item : qAsConst(cardItems))
        (item->info.iswifi ? wireless : wired) << item->info;
    NetworkManager* manager = NetworkManager::Instance();
    WriteNetcardFile(NetworkManager::Paths().wiredFile, wired, false);
    // The wireless file holds the pass phrases: its owner alone may read it.
    WriteNetcardFile(NetworkManager::Paths().wifiFile, wireless, true);
    // Forced, since the wired file normally exists and the script would otherwise not run on the
    // new content. Both files must be written before this.
    manager->Reload(true);
    const QMap<QString, stu_netinfo> cards = manager->CardInfoMap();
    for (auto it = cardItems.cbegin(); it != cardItems.cend(); ++it) {
        // A card missing after the reload keeps its row and its last values.
        if (cards.contains(it.key()))
            it.value()->reload_information(cards.value(it.key()));
    }
}

void NetworkSettingDialog::slotUpdateNet()
{
    netFunc = netFuncCheck->IsChecked();
    workVideo = videoCheck->IsChecked();
    deviceName = deviceNameEdit->text();
    serverPort = serverPortEdit->text();
    serverAddr = serverAddrEdit->text();

    // Starts from the stored configuration, so keys this dialog does not edit survive the rewrite.
    QJsonObject config = ReadNetConfig();
    config.insert(QStringLiteral("device_worknetfunc"), netFunc);
    config.insert(QStringLiteral("device_workvideo"), workVideo);
    config.insert(QStringLiteral("devicename"), deviceName);
    config.insert(QStringLiteral("serveraddr"), serverAddr);
    config.insert(QStringLiteral("serverport"), serverPort);
    if (!config.contains(QStringLiteral("videoapp_dir")))
        config.insert(QStringLiteral("videoapp_dir"), QStringLiteral("/root/bin-AOI/cnt_net/"));
    if (!config.contains(QStringLiteral("workspace")))
        config.insert(QStringLiteral("workspace"), QStringLiteral("/root/bin-AOI/cnt_net/workspace/"));
    WriteWholeFile(kNetConfigFile, QJsonDocument(config).toJson(QJsonDocument::Indented));

    // The file is written and the flags are set before the restart, so the service comes up after
    // both changes.
    CLS_NETMN* client = NetClient();
    client->SetWorkFlags(netFunc, workVideo);
    client->RestartService();
}

void NetworkSettingDialog::StartPing()
{
    // Below the Ping button, but whole inside the dialog: its close button
    // is the way out of the ping.
    QPoint at(pingButton->x(), pingButton->y() + pingButton->height() + 70);
    // The inner maximum keeps the upper bound from going below 0 when the output is larger than
    // the dialog. In a dialog 1000 wide, an output 600 wide starts at 400 at most.
    at.setX(std::clamp(at.x(), 0, std::max(0, width() - pingOutput->width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, height() - pingOutput->height())));
    pingOutput->move(at);
    pingOutput->show();
    pingOutput->raise();
    pingOutput->textBrowser->clear();
    // Only one ping runs at a time: a second press ends the previous one.
    if (pingProcess) {
        pingProcess->close();
        pingProcess->deleteLater();
        pingProcess = nullptr;
    }
    // "--" ends ping's options: whatever was typed is the address.
    pingProcess = CommandRunner::Instance().StartWatched(QStringLiteral("ping"), {QStringLiteral("--"),
                                                         pingAddrEdit->text()}, 30000, this);
    pingOutputTimer->start();
}

void NetworkSettingDialog::ReadPingOutput()
{
    if (!pingProcess || pingProcess->bytesAvailable() <= 0)
        return;
    QString text = QString::fromUtf8(pingProcess->readAll());
    // append() starts a new paragraph itself, so the line break that ends ping's output is removed
    // to avoid a blank line.
    text.chop(1);
    pingOutput->textBrowser->append(text);
}

void NetworkSettingDialog::StopPing()
{
    // Reached both when the output is hidden and when the dialog is destroyed, so there may be no
    // ping to end.
    if (pingProcess) {
        pingProcess->close();
        pingProcess->deleteLater();
        pingProcess = nullptr;
    }
    pingOutputTimer->stop();
    pingOutput->textBrowser->clear();
}

void OpenNetworkSettingDialog()
{
    auto* dialog = new NetworkSettingDialog(nullptr);
    // Confirming saves the settings through the same slot as the refresh button. Cancelling skips
    // that, but card edits accepted earlier were already written by slotUpdateAll.
    if (dialog->exec() == QDialog::Accepted)
        dialog->slotUpdateNet();
    StopApplicationLongPress();
    delete dialog;
}
