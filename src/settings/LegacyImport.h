#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Brings in the data of a Windows installation of the program: its folder
// holds the mode lists, the calendar, settings.xml, Plan.xml and the plan
// files, written in the Windows code page (GBK) without a declaration. Each
// file is converted to UTF-8, checked to be a readable XML document and
// written atomically over this installation's file; the plans of the old
// list are added to the plans here. File names are matched in any letter
// case, as Windows does. Nothing here needs a widget.
class LegacyImport
{
public:
    // A larger file is no list of a shop.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

    struct Item
    {
        QString name;   // as shown to the operator: "price.xml", "Plan/早市.xml"
        QString source; // in the chosen folder
        QString target; // in this installation
    };
    // What `folder` holds that the import would take, in the order it takes them.
    static QList<Item> find(const QString &folder);

    struct Report
    {
        QStringList taken;    // names
        QStringList notTaken; // "name（why）"
    };
    // Takes every file find() names; a file that cannot be taken leaves this
    // installation's file as it was and is reported with the reason.
    static Report run(const QString &folder);
};
