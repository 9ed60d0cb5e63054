#pragma once

#include <QByteArray>
#include <QString>

// `text` as a Chinese Windows installation writes it: GBK, converted by iconv
// (not by the program's own codecs, which are what the tests check). Empty,
// with a test failure, when iconv is not there.
QByteArray windowsGbk(const QString &text);
