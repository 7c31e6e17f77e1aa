#pragma once

#include "ccomp_dialogframe.h"
#include "networkmanager.h"

class ComboBox;
class Edit;
class EditIP;

// The card dialog: connection mode and the four addresses of one card, and
// for a wireless card whether it is used, the network to join (from a scan
// made when the dialog opens) and its pass phrase.
class Network_CardItem_SetDia : public CComp_DialogFrame {
    Q_OBJECT
public:
    Network_CardItem_SetDia(const stu_netinfo& info, QWidget* parent);

    // The card as edited; the fields the dialog does not edit come back as
    // they came in.
    stu_netinfo ReadBack();

    stu_netinfo info;

    ComboBox* modeCombo;
    EditIP* ipEdit;
    EditIP* maskEdit;
    EditIP* routeEdit;
    EditIP* dnsEdit;
    // Wireless cards only; null otherwise.
    ComboBox* useCombo = nullptr;
    Edit* hotNameEdit = nullptr;
    ComboBox* hotNameCombo = nullptr;
    Edit* passwdEdit = nullptr;
};
