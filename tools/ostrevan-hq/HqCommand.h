#pragma once

#include "core/Mode.h"

#include <QString>
#include <QStringList>

// The head office's command line:
//   ostrevan-hq [--config FILE] push MODE FILE [--store S]
//   ostrevan-hq [--config FILE] clear MODE [--store S]
//   ostrevan-hq [--config FILE] announce TEXT [--store S] [--repeat N]
//   ostrevan-hq [--config FILE] status
//   ostrevan-hq [--config FILE] serve
//   ostrevan-hq [--config FILE] adduser NAME [--role admin|viewer]
// MODE is text, price or timer. Without --store the list or the
// announcement goes to every shop of the chain.
struct HqCommand
{
    enum class Kind { Push, Clear, Announce, Status, Serve, AddUser, Help };

    Kind kind = Kind::Help;
    Mode mode = Mode::Text;
    QString file;
    QString text;
    QString store;
    int repeat = 1;
    QString user;                            // adduser: the name
    QString role = QStringLiteral("viewer"); // adduser: admin or viewer
    QString config;                          // empty: the default file
    QString error;                           // why the command line cannot be used; empty when it can

    static HqCommand parse(const QStringList &arguments);
    static QString usage();
    // --config, else $OSTREVAN_HQ_CONFIG, else ~/.config/ostrevan-hq/network.ini.
    QString configPath() const;
};
