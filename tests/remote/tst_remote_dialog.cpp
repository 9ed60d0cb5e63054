// 手机遥控 on the settings page: a taken port is told plainly and harms
// nothing, the QR code and pairing code show once the page is up, and a
// paired phone can be unpaired from the list.
#include "FakeRemoteBackend.h"
#include "support/TestLocations.h"

#include "app/RemoteDialog.h"
#include "remote/RemoteConfig.h"
#include "remote/RemotePairing.h"
#include "remote/RemotePhones.h"
#include "remote/RemoteService.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>

// Each test builds its own RemoteService over a FakeRemoteBackend inside a fresh TestLocations. It
// drives RemoteDialog only through the object names and texts of its widgets.
class TestRemoteDialog : public QObject
{
    Q_OBJECT

private slots:
    void takenPortIsToldAndTheCodeShowsOnceFree();
    void badAddressIsRefusedBeforeSaving();
    void phonesAreUnpairedFromTheList();
};

namespace {

// Returns the first visible push button whose text matches exactly, or nullptr when there is none.
// Hidden buttons are skipped, so a button that is no longer shown does not count.
QPushButton *buttonNamed(QWidget *parent, const QString &text)
{
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

void TestRemoteDialog::takenPortIsToldAndTheCodeShowsOnceFree()
{
    TestLocations where;
    FakeRemoteBackend backend;
    RemoteService service(&backend);
    // No config file has been written in this fresh location, so starting from settings leaves the
    // service off.
    service.startFromSettings();
    QVERIFY(!service.running()); // off by default

    // Holds a loopback port so that Apply meets a port that is already taken.
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost));
    RemoteDialog dialog(&service);
    dialog.show();
    QCOMPARE(dialog.findChild<QSpinBox *>("spinBox_remotePort")->value(), int(RemoteConfig::kDefaultPort));
    dialog.findChild<QCheckBox *>("checkBox_remoteOn")->setChecked(true);
    dialog.findChild<QSpinBox *>("spinBox_remotePort")->setValue(squatter.serverPort());
    dialog.findChild<QLineEdit *>("lineEdit_remoteAddresses")->setText(QStringLiteral("127.0.0.1"));
    // Apply with the taken port. The notice names the port, the service stays down and no pairing
    // code is shown, but the config is still saved.
    QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton_remoteApply"), Qt::LeftButton);

    const auto *notice = dialog.findChild<QLabel *>("label_remoteNotice");
    QCOMPARE(notice->text(), QStringLiteral("端口 %1 已被占用，请换一个端口").arg(squatter.serverPort()));
    QVERIFY(!service.running());
    QVERIFY(dialog.findChild<QLabel *>("label_remoteCode")->text().isEmpty());
    // Saved all the same: the next start tries again.
    QVERIFY(RemoteConfig::read().enabled);

    // Closing the squatter frees the port, so the same settings applied again now start the
    // service.
    squatter.close();
    QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton_remoteApply"), Qt::LeftButton);
    QVERIFY2(service.running(), qPrintable(notice->text()));
    QCOMPARE(notice->text(), QString());
    QCOMPARE(dialog.findChild<QLabel *>("label_remoteCode")->text(), service.pairing()->code());
    QVERIFY(dialog.findChild<QLabel *>("label_remoteUrls")->text().contains(service.urls().first()));
    QVERIFY(!dialog.findChild<QLabel *>("label_remoteQr")->pixmap().isNull());
    // The pairing link ends with the current code after "#code=", so it can carry the code with
    // it.
    QVERIFY(service.pairingLink().endsWith(QStringLiteral("#code=") + service.pairing()->code()));

    // A new code shows at once.
    const QString before = service.pairing()->code();
    // Clicks again until the code differs, so a freshly drawn code that happens to equal the old
    // one does not fail the test.
    do {
        QTest::mouseClick(buttonNamed(&dialog, QStringLiteral("换一个配对码")), Qt::LeftButton);
    } while (service.pairing()->code() == before);
    QCOMPARE(dialog.findChild<QLabel *>("label_remoteCode")->text(), service.pairing()->code());

    // Off again: nothing listens.
    dialog.findChild<QCheckBox *>("checkBox_remoteOn")->setChecked(false);
    QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton_remoteApply"), Qt::LeftButton);
    QVERIFY(!service.running());
    QVERIFY(!RemoteConfig::read().enabled);
}

// The dialog is never shown here. The second address fails because 300 is above 255, so the notice
// names that entry, nothing starts and no config file is written.
void TestRemoteDialog::badAddressIsRefusedBeforeSaving()
{
    TestLocations where;
    FakeRemoteBackend backend;
    RemoteService service(&backend);
    RemoteDialog dialog(&service);
    dialog.findChild<QCheckBox *>("checkBox_remoteOn")->setChecked(true);
    dialog.findChild<QLineEdit *>("lineEdit_remoteAddresses")
        ->setText(QStringLiteral("127.0.0.1, 300.1.1.1"));
    QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton_remoteApply"), Qt::LeftButton);
    QCOMPARE(dialog.findChild<QLabel *>("label_remoteNotice")->text(),
             QStringLiteral("“300.1.1.1”不是一个地址"));
    QVERIFY(!service.running());
    QVERIFY(!QFile::exists(RemoteConfig::filePath()));
}

void TestRemoteDialog::phonesAreUnpairedFromTheList()
{
    TestLocations where;
    FakeRemoteBackend backend;
    RemoteService service(&backend);
    RemoteDialog dialog(&service);
    dialog.show();
    // The phones are added after the dialog is up. Its list fills in later, which is why the
    // button is polled with QTRY_VERIFY.
    service.phones()->add(QStringLiteral("店长"));
    service.phones()->add(QStringLiteral("收银台"));
    QTRY_VERIFY(buttonNamed(&dialog, QStringLiteral("取消配对")));
    // The first unpair button belongs to the first phone added. After the click only the second
    // phone is left.
    QTest::mouseClick(buttonNamed(&dialog, QStringLiteral("取消配对")), Qt::LeftButton);
    QCOMPARE(service.phones()->phones().size(), 1);
    QCOMPARE(service.phones()->phones().first().name, QStringLiteral("收银台"));
    // Counts the visible unpair buttons. The list is rebuilt after a removal, so QTRY_COMPARE
    // polls until exactly one is left.
    const auto unpairButtons = [&] {
        const QList<QPushButton *> all = dialog.findChildren<QPushButton *>();
        return std::count_if(all.begin(), all.end(), [](QPushButton *b) {
            return b->text() == QStringLiteral("取消配对") && b->isVisible();
        });
    };
    QTRY_COMPARE(unpairButtons(), 1);
}

QTEST_MAIN(TestRemoteDialog)
#include "tst_remote_dialog.moc"
