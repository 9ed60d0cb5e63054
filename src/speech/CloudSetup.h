#pragma once

#include <QList>
#include <QString>

// What the cloud voices need on this machine besides the network: the cloud
// tool next to the program, and its two files in "conf" under the current
// directory, where the tool, started there, looks for them. Only their
// presence is checked; what the files hold is the tool's business, and the
// credentials are never read here.
class CloudSetup
{
public:
    enum class Part {
        Tool,        // the cloud tool, an executable file
        Parameters,  // conf/request_parameter.ini
        Credentials, // conf/murrowin_auth.ini
    };

    static QString parametersPath();
    static QString credentialsPath();
    static QString pathOf(Part part);
    // What the part is called for the operator ("账号配置文件").
    static QString nameOf(Part part);

    // The parts that are missing (or not usable: a folder, a tool that is not
    // executable, a file that cannot be read), in the order above.
    static QList<Part> missing();

    // One line per part for the operator: what it is and where it belongs.
    static QString describe(const QList<Part> &parts);
    // The parts by file name, for the log.
    static QByteArray names(const QList<Part> &parts);
};
