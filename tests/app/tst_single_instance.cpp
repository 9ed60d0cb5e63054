// One program per user: the second start hands its request to the first
// through a local socket in the runtime folder, and a socket left behind by a
// crashed program is taken over. The runtime folder is a temporary one.

#include "app/SingleInstance.h"

#include "support/TestFiles.h"
#include "support/TestLocations.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// Claims from another thread, as a second program would from its process,
// while this thread's event loop serves the first.
bool claimFromElsewhere(const QString &path, const QStringList &request)
{
    bool claimed = true;
    QThread *thread = QThread::create([&] {
        SingleInstance second(path);
        claimed = second.claim(request);
    });
    thread->start();
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    delete thread;
    return claimed;
}

// A socket file nobody listens on: what a crashed program leaves behind.
void leaveStaleSocket(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QCOMPARE(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    close(fd);
    QVERIFY(QFileInfo::exists(path));
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void socketLivesInTheRuntimeFolder()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QCOMPARE(SingleInstance::defaultSocketPath(), runtime.path() + "/ostrevan.sock");
    }

    void secondStartHandsItsRequestToTheFirst_data()
    {
        QTest::addColumn<bool>("staleSocketFirst");
        QTest::newRow("clean runtime folder") << false;
        QTest::newRow("socket left by a crash") << true;
    }

    void secondStartHandsItsRequestToTheFirst()
    {
        QFETCH(bool, staleSocketFirst);
        TestLocations where;
        QTemporaryDir runtime;
        const QString path = runtime.path() + "/ostrevan.sock";
        if (staleSocketFirst)
            leaveStaleSocket(path);

        SingleInstance first(path);
        QVERIFY(first.claim());
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(readFile(where.logFile()).contains("stale socket"), staleSocketFirst);

        QSignalSpy requests(&first, &SingleInstance::requested);
        QVERIFY(!claimFromElsewhere(path, {"show", "start-timer"}));
        QTRY_COMPARE(requests.size(), 1);
        QCOMPARE(requests.first().first().toStringList(), (QStringList{"show", "start-timer"}));

        // Once more: the first program still listens.
        QVERIFY(!claimFromElsewhere(path, {}));
        QTRY_COMPARE(requests.size(), 2);
        QCOMPARE(requests.last().first().toStringList(), QStringList{"show"});
    }

    void aProgramThatEndedLeavesTheSocketToTheNext()
    {
        TestLocations where;
        QTemporaryDir runtime;
        const QString path = runtime.path() + "/ostrevan.sock";
        {
            SingleInstance first(path);
            QVERIFY(first.claim());
        }
        QVERIFY(!QFileInfo::exists(path));
        SingleInstance next(path);
        QVERIFY(next.claim());
        QVERIFY(!readFile(where.logFile()).contains("stale socket"));
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
