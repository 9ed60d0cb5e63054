#include "app/RemoteDialog.h"

#include "remote/RemotePairing.h"
#include "remote/RemotePhones.h"
#include "remote/RemoteQr.h"
#include "remote/RemoteService.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QPixmap qrPixmap(const QString &text)
{
    const QList<QList<bool>> rows = RemoteQr::encode(text);
    if (rows.isEmpty())
        return {};
    const int quiet = 4; // the margin a reader needs
    const int scale = 6;
    const int size = (int(rows.size()) + 2 * quiet) * scale;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows.at(y).size(); ++x) {
            if (rows.at(y).at(x))
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace

RemoteDialog::RemoteDialog(RemoteService *service, QWidget *parent) : QDialog(parent), m_service(service)
{
    setObjectName(QStringLiteral("remoteDialog"));
    setWindowTitle(QStringLiteral("手机遥控"));
    auto *layout = new QVBoxLayout(this);

    auto *form = new QFormLayout;
    m_enabled = new QCheckBox(QStringLiteral("开启手机遥控"), this);
    m_enabled->setObjectName(QStringLiteral("checkBox_remoteOn"));
    form->addRow(m_enabled);
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("spinBox_remotePort"));
    m_port->setRange(1, 65535);
    form->addRow(QStringLiteral("端口"), m_port);
    m_addresses = new QLineEdit(this);
    m_addresses->setObjectName(QStringLiteral("lineEdit_remoteAddresses"));
    m_addresses->setPlaceholderText(QStringLiteral("留空：本机所有局域网地址"));
    form->addRow(QStringLiteral("监听地址"), m_addresses);
    m_certFile = new QLineEdit(this);
    m_certFile->setPlaceholderText(QStringLiteral("留空：不用 HTTPS"));
    form->addRow(QStringLiteral("HTTPS 证书"), m_certFile);
    m_keyFile = new QLineEdit(this);
    form->addRow(QStringLiteral("HTTPS 私钥"), m_keyFile);
    layout->addLayout(form);

    auto *apply = new QPushButton(QStringLiteral("应用"), this);
    apply->setObjectName(QStringLiteral("pushButton_remoteApply"));
    connect(apply, &QPushButton::clicked, this, &RemoteDialog::applyEdits);
    layout->addWidget(apply);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("label_remoteNotice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color:#C00000"));
    layout->addWidget(m_notice);

    auto *pairBox = new QGroupBox(QStringLiteral("配对"), this);
    auto *pairLayout = new QHBoxLayout(pairBox);
    m_qr = new QLabel(pairBox);
    m_qr->setObjectName(QStringLiteral("label_remoteQr"));
    pairLayout->addWidget(m_qr);
    auto *codeColumn = new QVBoxLayout;
    m_urls = new QLabel(pairBox);
    m_urls->setObjectName(QStringLiteral("label_remoteUrls"));
    m_urls->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_urls->setWordWrap(true);
    codeColumn->addWidget(m_urls);
    m_code = new QLabel(pairBox);
    m_code->setObjectName(QStringLiteral("label_remoteCode"));
    m_code->setStyleSheet(QStringLiteral("font-size:24pt;font-weight:bold;letter-spacing:4px"));
    codeColumn->addWidget(m_code);
    auto *renew = new QPushButton(QStringLiteral("换一个配对码"), pairBox);
    connect(renew, &QPushButton::clicked, m_service->pairing(), &RemotePairing::renew);
    codeColumn->addWidget(renew);
    codeColumn->addStretch();
    pairLayout->addLayout(codeColumn, 1);
    layout->addWidget(pairBox);

    auto *phonesBox = new QGroupBox(QStringLiteral("已配对的手机"), this);
    phonesBox->setObjectName(QStringLiteral("groupBox_pairedPhones"));
    m_phoneRows = new QVBoxLayout(phonesBox);
    layout->addWidget(phonesBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_service, &RemoteService::stateChanged, this, &RemoteDialog::showState);
    connect(m_service->phones(), &RemotePhones::phonesChanged, this, &RemoteDialog::showPhones);
    showSettings();
    showState();
    showPhones();
}

void RemoteDialog::showSettings()
{
    const RemoteConfig config = m_service->config();
    m_enabled->setChecked(config.enabled);
    m_port->setValue(config.port);
    m_addresses->setText(config.addresses.join(QStringLiteral(", ")));
    m_certFile->setText(config.certFile);
    m_keyFile->setText(config.keyFile);
}

void RemoteDialog::applyEdits()
{
    RemoteConfig config;
    config.enabled = m_enabled->isChecked();
    config.port = quint16(m_port->value());
    for (const QString &part : m_addresses->text().split(u',', Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        if (QHostAddress(address).isNull()) {
            m_notice->setText(QStringLiteral("“%1”不是一个地址").arg(address));
            return;
        }
        config.addresses << address;
    }
    config.certFile = m_certFile->text().trimmed();
    config.keyFile = m_keyFile->text().trimmed();
    if (config.certFile.isEmpty() != config.keyFile.isEmpty()) {
        m_notice->setText(QStringLiteral("HTTPS 需要证书和私钥两个文件"));
        return;
    }
    m_service->apply(config);
}

void RemoteDialog::showState()
{
    const QString notice = m_service->notice();
    m_notice->setText(notice);
    if (!m_service->running()) {
        m_urls->setText(m_service->config().enabled ? QStringLiteral("手机遥控未能开启")
                                                    : QStringLiteral("手机遥控未开启"));
        m_qr->clear();
        m_code->clear();
        return;
    }
    m_urls->setText(QStringLiteral("用手机扫码，或在手机浏览器中打开：\n") + m_service->urls().join(u'\n'));
    m_code->setText(m_service->pairing()->code());
    m_qr->setPixmap(qrPixmap(m_service->pairingLink()));
}

void RemoteDialog::showPhones()
{
    // A row's own 取消配对 button leads here: rows go once its click is over.
    while (QLayoutItem *item = m_phoneRows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<RemotePhones::Phone> phones = m_service->phones()->phones();
    if (phones.isEmpty())
        m_phoneRows->addWidget(new QLabel(QStringLiteral("还没有配对的手机"), this));
    for (const RemotePhones::Phone &phone : phones) {
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(
            new QLabel(QStringLiteral("%1（%2 配对）")
                           .arg(phone.name, phone.paired.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                       row),
            1);
        auto *unpair = new QPushButton(QStringLiteral("取消配对"), row);
        const QString id = phone.id;
        connect(unpair, &QPushButton::clicked, this, [this, id] { m_service->phones()->revoke(id); });
        rowLayout->addWidget(unpair);
        m_phoneRows->addWidget(row);
    }
}
