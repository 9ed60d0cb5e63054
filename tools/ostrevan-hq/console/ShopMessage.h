#pragma once

#include "history/PlayRecord.h"
#include "network/ChainMessages.h"

#include <QString>

// A shop's status or spoken item as the console received it, checked.
struct ShopMessage
{
    enum class Kind { Status, History };

    Kind kind = Kind::Status;
    QString shop;
    qint64 receivedMs = 0; // ms since the epoch
    ChainMessages::Status status;
    PlayRecord record;
    QString id; // the item's id, unique in the shop
};
