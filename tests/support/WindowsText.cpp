#include "support/WindowsText.h"

#include <QProcess>
#include <QTest>

QByteArray windowsGbk(const QString &text)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
                {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("GBK")});
    if (!iconv.waitForStarted()) {
        QTest::qFail("iconv cannot be started", __FILE__, __LINE__);
        return QByteArray();
    }
    iconv.write(text.toUtf8());
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished() || iconv.exitStatus() != QProcess::NormalExit || iconv.exitCode() != 0) {
        QTest::qFail("iconv failed", __FILE__, __LINE__);
        return QByteArray();
    }
    return iconv.readAllStandardOutput();
}
