#include "modes/text/SimplePlay.h"

#include "common/AppPaths.h"
#include "common/StopRequest.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "core/AnnouncementLength.h"
#include "core/ParseWaitTime.h"
#include "log/Log.h"
#include "modes/text/TextRowDelegate.h"
#include "widgets/GetEditString.h"
#include "widgets/MyMessageBox.h"
#include "widgets/SelectWaitTimeDialog.h"

#include "ui_SimplePlay.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {
const char *const kWaitIcon = ":/image/wait.png";

TextPlayer *ownPlayer(int base, StopRequest &stop, QObject *owner)
{
    auto *model = new TextListModel(base, owner);
    return new TextPlayer(model, stop, owner);
}
} // namespace

SimplePlay::SimplePlay(int base, QWidget *parent, Qt::WindowFlags flags, TextPlayer *player, SaveGate *saves)
    : ModePage(Mode::Text, parent, flags, saves),
      m_ownStop(player ? nullptr : std::make_unique<StopRequest>()), ui(new Ui::SimplePlayClass),
      m_player(player ? player : ownPlayer(base, *m_ownStop, this)), m_model(m_player->model()),
      m_export(new TextExport(this))
{
    ui->setupUi(this);

    QListView *list = ui->listWidget_Record;
    list->setModel(m_model);
    list->setItemDelegate(new TextRowDelegate(list));
    // Long lists are laid out in steps between events, so the window answers
    // while they are measured.
    list->setLayoutMode(QListView::Batched);
    auto addAction = [this, list](const char *icon, const QString &text, auto slot) {
        auto *action = new QAction(QIcon(QString::fromLatin1(icon)), text, this);
        connect(action, &QAction::triggered, this, slot);
        list->addAction(action);
        return action;
    };
    addAction(":/image/play.png", QStringLiteral("播放当前行"), &SimplePlay::PlaySelect);
    addAction(":/image/del.png", QStringLiteral("删除选中行"), &SimplePlay::DelTmpPlay);
    addAction(":/image/delall.png", QStringLiteral("删除所有行"), &SimplePlay::DelAll);
    addAction(kWaitIcon, QStringLiteral("插入延时"), &SimplePlay::InsertWait);
    addAction(":/image/export.png", QStringLiteral("导出到文件"), &SimplePlay::ExportToFile);
    addAction("", QStringLiteral("上移"), &SimplePlay::moveRowUp)
        ->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    addAction("", QStringLiteral("下移"), &SimplePlay::moveRowDown)
        ->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    addAction(":/image/simple.png", QStringLiteral("查看读音"), &SimplePlay::ShowRowReading);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);

    ui->pushButton_DoPlay->setIcon(QIcon(QStringLiteral(":/image/play.png")));
    ui->checkBox_recycle->setIcon(QIcon(QStringLiteral(":/image/recycle.png")));
    ui->pushButton_pause->setIcon(QIcon(QStringLiteral(":/image/pause.png")));

    connect(ui->pushButton_DoPlay, &QPushButton::clicked, this, &SimplePlay::ProcessPlayButton);
    connect(ui->lineEdit_PlayContent, &QLineEdit::returnPressed, this, &SimplePlay::ProcessPlayButton);
    connect(ui->pushButton_pause, &QPushButton::clicked, this, &SimplePlay::Pause);
    connect(list, &QListView::doubleClicked, this, &SimplePlay::DblClickRecord);
    installListKeys([this] { DelTmpPlay(); }, [this] { undoDelete(); });

    // The view and the player share the current row and the loop.
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { m_player->setCurrentRow(current.row()); });
    connect(m_player, &TextPlayer::currentRowChanged, this, &SimplePlay::setCurrentRow);
    ui->checkBox_recycle->setChecked(m_player->loop());
    connect(ui->checkBox_recycle, &QCheckBox::toggled, m_player, &TextPlayer::setLoop);
    connect(m_player, &TextPlayer::loopChanged, ui->checkBox_recycle, &QCheckBox::setChecked);
    connect(m_player, &TextPlayer::lampsChanged, this, &SimplePlay::showLamps);
    // What the list asks of the worker and the music is the tab's to pass on.
    connect(m_player, &TextPlayer::OutAudio, this, &SimplePlay::OutAudio);
    connect(m_player, &TextPlayer::DelRecord, this, &SimplePlay::DelRecord);
    connect(m_player, &TextPlayer::StartPlay, this, &SimplePlay::StartPlay);
    connect(m_player, &TextPlayer::PlayMusic, this, &SimplePlay::PlayMusic);
    connect(m_player, &TextPlayer::PauseMusic, this, &SimplePlay::PauseMusic);
    connect(m_player, &TextPlayer::MusicSmaller, this, &SimplePlay::MusicSmaller);
    connect(m_player, &TextPlayer::MusicNormal, this, &SimplePlay::MusicNormal);
    if (!player)
        connect(m_model->saveTimer(), &QTimer::timeout, this, &SimplePlay::TimerOut);
    showLamps();

    const QString rootDir = QDir(AppPaths::dataDir()).absolutePath();
    const QString docDir = QFileInfo(rootDir).absolutePath();
    if (!QDir(docDir).exists())
        QDir().mkpath(docDir);
    WLOG(LogInfo, "docDir=%s, rootDir=%s", sys(docDir).constData(), sys(rootDir).constData());
    if (!player)
        LoadFile(filePath());
    else if (m_player->currentRow() >= 0)
        setCurrentRow(m_player->currentRow());
}

SimplePlay::~SimplePlay()
{
    // A list of its own is saved as the tab goes; a player's owner saves its list.
    if (m_player->parent() == this) {
        m_model->saveTimer()->stop();
        m_saveFailure.setQuiet(true);
        SaveFile();
        // It goes before the stop request it was given.
        delete m_player;
    }
    delete ui;
}

void SimplePlay::showLamps()
{
    setButtonLit(ui->pushButton_DoPlay, m_player->playLit());
    setButtonLit(ui->pushButton_pause, m_player->pauseLit());
}

int SimplePlay::currentRow() const
{
    return ui->listWidget_Record->currentIndex().row();
}

void SimplePlay::setCurrentRow(int row)
{
    ui->listWidget_Record->selectionModel()->setCurrentIndex(m_model->index(row),
                                                             QItemSelectionModel::ClearAndSelect);
}

QList<int> SimplePlay::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : ui->listWidget_Record->selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool SimplePlay::AddRecord(const QString &text)
{
    m_model->insertText(m_model->size(), text);
    return true;
}

void SimplePlay::DelTmpPlay()
{
    m_model->deleteRows(selectedRows());
}

void SimplePlay::DelAll()
{
    if (!confirmDeleteAll())
        return;
    QList<int> rows;
    for (int row = 0; row < m_model->size(); ++row)
        rows << row;
    m_model->deleteRows(rows);
}

void SimplePlay::undoDelete()
{
    const QList<int> rows = m_model->undoDelete();
    if (rows.isEmpty())
        return;
    QItemSelectionModel *selection = ui->listWidget_Record->selectionModel();
    selection->clearSelection();
    for (int row : rows) {
        selection->select(m_model->index(row), QItemSelectionModel::Select);
        selection->setCurrentIndex(m_model->index(row), QItemSelectionModel::Current);
    }
}

void SimplePlay::moveRowUp()
{
    moveCurrentRow(-1);
}

void SimplePlay::moveRowDown()
{
    moveCurrentRow(+1);
}

void SimplePlay::moveCurrentRow(int step)
{
    const int row = currentRow();
    if (!m_model->moveRow(row, step))
        return;
    setCurrentRow(row + step);
}

void SimplePlay::DblClickRecord(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The list may change while the editor is open (a finish report, a plan
    // reload); find the row again by its id afterwards.
    const int id = index.data(TextListModel::IdRole).toInt();
    GetEditString editor(index.data().toString());
    if (editor.exec() != QDialog::Accepted)
        return;
    if (!AnnouncementLength::fits(editor.GetText())) {
        (new MyMessageBox(QStringLiteral("温馨提示"),
                          AnnouncementLength::tooLongNotice(editor.GetText().size())))
            ->show();
        return;
    }
    const int row = m_model->rowOfId(id);
    if (row < 0) {
        WLOG(LogWarning, "row %x went away while it was edited", id);
        return;
    }
    m_model->setText(row, editor.GetText());
}

void SimplePlay::InsertWait()
{
    SelectWaitTimeDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString text = QStringLiteral("延时") + QString::number(dialog.GetWaitTime()) + dialog.GetUnit();
    const int current = currentRow();
    m_model->insertText(current < 0 ? 0 : current + 1, text);
}

void SimplePlay::LoadFile(QString path)
{
    m_player->loadFile(path);
}

void SimplePlay::SaveFile()
{
    if (saveGate().held())
        return;
    m_model->saveTimer()->stop();
    m_saveFailure.saved(m_player->saveFile(filePath()));
}

void SimplePlay::TimerOut()
{
    SaveFile();
}

bool SimplePlay::Play()
{
    return m_player->play();
}

void SimplePlay::ProcessPlayButton()
{
    ui->listWidget_Record->setFocus();
    const QString text = ui->lineEdit_PlayContent->text().trimmed();
    if (!AnnouncementLength::fits(text)) {
        // Kept in the box, to be cut into rows.
        (new MyMessageBox(QStringLiteral("温馨提示"), AnnouncementLength::tooLongNotice(text.size())))
            ->show();
        return;
    }
    if (!text.isEmpty()) {
        AddRecord(text);
        ui->lineEdit_PlayContent->clear();
        if (m_player->state() != PlayState::Playing)
            setCurrentRow(m_model->size() - 1);
    }
    m_player->playFromStart();
}

void SimplePlay::PlaySelect()
{
    if (currentRow() < 0)
        return;
    if (m_player->state() == PlayState::Playing) {
        auto *box = new MyMessageBox(QStringLiteral("温馨提示"), QStringLiteral("正在播放中，请稍候！"));
        box->show();
        return;
    }
    m_player->playCurrentRowOnce();
}

void SimplePlay::ShowRowReading()
{
    const int row = currentRow();
    int ms = 0;
    if (m_model->isValidRow(row) && !ParseWaitTime(m_model->text(row), &ms))
        emit ShowReading(m_model->text(row));
}

bool SimplePlay::Pause()
{
    return m_player->pause();
}

void SimplePlay::ActionFinished(int index)
{
    m_player->actionFinished(index);
}

void SimplePlay::ExportToFile()
{
    if (m_export->isRunning()) {
        WLOG(LogWarning, "%s", "an export is still running");
        return;
    }
    // Top down, whatever order the rows were picked in.
    const QList<int> selected = selectedRows();
    if (selected.isEmpty()) {
        (new MyMessageBox(QStringLiteral("温馨提示"), QStringLiteral("请选中需要导出的行！")))->show();
        return;
    }
    if (selected.size() == 1) {
        ExportOneItem();
        return;
    }
    ExportMultiItems(selected);
}

void SimplePlay::ExportOneItem()
{
    const QList<int> selected = selectedRows();
    const int row = selected.size() == 1 ? selected.first() : currentRow();
    if (m_model->isValidRow(row))
        m_export->exportOne(m_model->text(row));
}

void SimplePlay::ExportMultiItems(const QList<int> &rows)
{
    qDebug("select items: %d", int(rows.size()));
    QStringList rowTexts;
    for (int row : rows)
        rowTexts << m_model->text(row);
    m_export->exportRows(rowTexts);
}
