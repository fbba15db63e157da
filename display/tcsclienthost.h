#pragma once
#include "trequestclient.h"

#include <QPointer>
#include <QString>

// One display station heard on the network.
class TcsClientHost
{
public:
    QString StationAddress; // IPv4, dotted decimal, from its first announcement
    QString StationToken;   // the payload of that first announcement
    // The exchange with this station still running, if any.
    QPointer<TRequestClient> Exchange;
    // When it was last heard (ms on the pusher's clock); a station silent for
    // longer than the expiry leaves the list.
    qint64 LastHeardMs = 0;
};
