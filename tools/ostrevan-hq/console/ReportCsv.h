#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The proof-of-play export: UTF-8 with a byte order mark (so spreadsheet
// programs read the Chinese right), CRLF lines, every cell quoted, and a cell
// that a spreadsheet would take for a formula (it begins with = + - @, a tab
// or a carriage return) led by an apostrophe, so it stays text.
namespace ReportCsv {

QByteArray bom();
QString cell(const QString &value);
QByteArray line(const QStringList &cells);

} // namespace ReportCsv
