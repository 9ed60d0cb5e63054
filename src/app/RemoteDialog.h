#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;
class RemoteService;

// 手机遥控 on the settings page: switch the phone page on or off, its port
// and addresses, the QR code and pairing code a phone pairs with, and the
// paired phones with 取消配对.
class RemoteDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RemoteDialog(RemoteService *service, QWidget *parent = nullptr);

private:
    void showSettings();
    void showState();
    void showPhones();
    void applyEdits();

    RemoteService *m_service;
    QCheckBox *m_enabled;
    QSpinBox *m_port;
    QLineEdit *m_addresses;
    QLineEdit *m_certFile;
    QLineEdit *m_keyFile;
    QLabel *m_notice;
    QLabel *m_qr;
    QLabel *m_code;
    QLabel *m_urls;
    QVBoxLayout *m_phoneRows;
};
