#pragma once

#include <QString>

// Tells the operator that a settings file the program needs cannot be used, so
// that a mistake in it is not only in the log. Once per file while the
// program runs; the notice does not wait, the shop goes on behind it.
class ConfigNotice
{
public:
    // `fileName` as the operator knows it ("network.ini"); `why` the reason.
    static void show(const QString &fileName, const QString &why);
};
