#pragma once

#include "networkmanager.h"

#include <QWidget>

class QLabel;
class QPushButton;

// One network card's row in the network settings dialog: name, hardware
// address, receive rate, addresses and note, with a left border that is
// green while the card is active, and a button that edits the card.
class Network_CardItem : public QWidget {
    Q_OBJECT
public:
    Network_CardItem(const stu_netinfo& info, QWidget* parent);

    // 680 x 120, or 560 x 110 on a small screen.
    static QSize RowSize();

    void SetLinkState(bool active);
    void SetTraffic(const QString& text);

    stu_netinfo info;

    QLabel* nameLabel;
    QLabel* macLabel;
    QLabel* rateLabel;
    QLabel* labip;
    QLabel* labmask;
    QLabel* labroute;
    QLabel* labtip;
    QLabel* labuse;
    QPushButton* editButton;

signals:
    // An edit was accepted: the dialog saves every card.
    void sigUpdateAll();

public slots:
    // Takes the card as the script wrote it back. Name, hardware address and
    // the wireless mark stay as built.
    void reload_information(stu_netinfo info);
    // Opens the card dialog; an accepted edit becomes the row's card.
    void slotChgCardInfo();

private:
    void SetBorder(const char* colour);
};
