#include "ReportCsv.h"

namespace ReportCsv {

QByteArray bom()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QString cell(const QString &value)
{
    QString v = value;
    if (!v.isEmpty()) {
        const QChar first = v.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
            first == u'\r')
            v.prepend(u'\'');
    }
    v.replace(u'"', QLatin1String("\"\""));
    return u'"' + v + u'"';
}

QByteArray line(const QStringList &cells)
{
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString &c : cells)
        quoted << cell(c);
    return quoted.join(u',').toUtf8() + "\r\n";
}

} // namespace ReportCsv
