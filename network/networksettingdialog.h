#pragma once

#include "ccomp_dialogframe.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <initializer_list>

class CheckBox;
class Edit;
class EditIP;
class Network_CardItem;
class QHBoxLayout;
class QIODevice;
class QLabel;
class QPushButton;
class QTimer;
class TextShowWidget;

// The network settings dialog: the panel's network cards on the left, each
// editable through its card dialog and saved at once through the card files
// and the network-card script; on the right the networking switches, the
// device ID and the monitoring server kept in "cnt_net/config.json", the
// state of the link to the networking program, and a ping tool.
class NetworkSettingDialog : public CComp_DialogFrame {
    Q_OBJECT
public:
    explicit NetworkSettingDialog(QWidget* parent = nullptr);
    // Stops the timers, the card monitoring and a running ping.
    ~NetworkSettingDialog() override;

    // The networking values of "cnt_net/config.json"; a missing key or one
    // of another JSON type keeps the default.
    void LoadConfig();

    // Pings the ping-address edit's text, always taken as the address, and
    // shows the output live until StopPing.
    void StartPing();
    void ReadPingOutput();
    void StopPing();

    QMap<QString, Network_CardItem*> cardItems;

    QString deviceName;
    QString serverAddr;
    QString serverPort = QStringLiteral("10432");
    bool netFunc = false;
    bool workVideo = false;

    QPushButton* cancelButton;
    QLabel* linkStateLabel;
    QPushButton* refreshButton;
    CheckBox* netFuncCheck;
    CheckBox* videoCheck;
    Edit* deviceNameEdit;
    EditIP* serverAddrEdit;
    Edit* serverPortEdit;
    QPushButton* pingButton;
    Edit* pingAddrEdit;
    TextShowWidget* pingOutput;
    // The running ping, or null.
    QIODevice* pingProcess = nullptr;

    QTimer* cardStateTimer;
    QTimer* linkStateTimer;
    QTimer* pingOutputTimer;

public slots:
    // Every second: each row's link colour and receive rate.
    void slotTimeout_ChKState();
    // Every second: the link state in words.
    void slotTimeout_NetState();
    // An accepted card edit: writes every row into the two card files, runs
    // the network-card script and shows the cards as it wrote them back.
    void slotUpdateAll();
    // Stores the networking values in "cnt_net/config.json" and restarts
    // the networking client with the new switches.
    void slotUpdateNet();
};

// What the settings screen's "Network Param" button does: runs the dialog
// modally and, when it is confirmed, stores and applies the networking
// values; then stops the long-press timer and deletes the dialog.
void OpenNetworkSettingDialog();

// Where the dialog stands on a screen of that size: 1280 x 960 about the
// centre on a screen wider than 1024 pixels, 700 x 500 otherwise, no smaller
// than the dialog frame's minimum, and always whole on the screen, since the
// panel has no window manager to move it.
QRect NetworkDialogGeometry(const QSize& screen);

// The pink cancel button that the network dialogs put into their title bar.
QPushButton* AddFrameCancelButton(CComp_DialogFrame* frame, const QString& text);

// A text field typed on the character keyboard.
Edit* NetTextField(const char* objectName, const QString& text, QWidget* parent);
// The widgets side by side from the left.
QHBoxLayout* FieldRow(std::initializer_list<QWidget*> widgets);

// Gives the captions one width, that of the widest text (at most maxWidth
// when above 0, longer texts wrapping), so that the fields beside them line
// up. Call once the dialog's style sheet is set.
void AlignCaptions(const QList<QLabel*>& captions, int maxWidth);

// Stops the application object's long-press timer (the press that arms the
// touch calibration in demo mode). Start-up tells the dialogs how; until
// then nothing is stopped.
void SetApplicationLongPressStopper(std::function<void()> stop);
void StopApplicationLongPress();
