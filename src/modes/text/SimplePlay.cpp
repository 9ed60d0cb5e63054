#include "modes/text/SimplePlay.h"

#include "common/AppPaths.h"
#include "common/Globals.h"
#include "common/SystemCodec.h"
#include "common/XmlFile.h"
#include "core/AnnouncementLength.h"
#include "core/AppSettings.h"
#include "core/ParseWaitTime.h"
#include "core/SpeechItem.h"
#include "log/Log.h"
#include "modes/text/TextListFile.h"
#include "widgets/GetEditString.h"
#include "widgets/MyMessageBox.h"
#include "widgets/SelectWaitTimeDialog.h"

#include "ui_SimplePlay.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QListWidgetItem>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {
const char *const kTextIcon = ":/image/input.jpg";
const char *const kWaitIcon = ":/image/wait.png";
constexpr int kSaveDelayMs = 1000;

bool musicFollowsBroadcast()
{
    return AppSettings::instance().musicFollowsAnnouncements();
}

bool musicLoweredWhileSpeaking()
{
    return AppSettings::instance().musicLoweredWhileSpeaking();
}
} // namespace

SimplePlay::SimplePlay(int base, QWidget *parent, Qt::WindowFlags flags)
    : ModePage(Mode::Text, parent, flags), ui(new Ui::SimplePlayClass),
      m_textIcon(QString::fromLatin1(kTextIcon)), m_waitIcon(QString::fromLatin1(kWaitIcon)),
      m_audioIndex(base, Modes::kIndexRange), m_saveTimer(new QTimer(this)), m_export(new TextExport(this))
{
    ui->setupUi(this);

    QListWidget *list = ui->listWidget_Record;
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
    connect(list, &QListWidget::itemDoubleClicked, this, &SimplePlay::DblClickRecord);
    installListKeys([this] { DelTmpPlay(); }, [this] { undoDelete(); });

    m_saveTimer->setObjectName(QStringLiteral("m_saveTimer"));
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer, &QTimer::timeout, this, &SimplePlay::TimerOut);

    setButtonLit(ui->pushButton_DoPlay, false);
    setButtonLit(ui->pushButton_pause, false);

    const QString rootDir = QDir(AppPaths::dataDir()).absolutePath();
    const QString docDir = QFileInfo(rootDir).absolutePath();
    if (!QDir(docDir).exists())
        QDir().mkpath(docDir);
    WLOG(LogInfo, "docDir=%s, rootDir=%s", sys(docDir).constData(), sys(rootDir).constData());
    LoadFile(filePath());
}

SimplePlay::~SimplePlay()
{
    m_saveTimer->stop();
    m_saveFailure.setQuiet(true);
    SaveFile();
    delete ui;
}

QListWidgetItem *SimplePlay::newRow(const QString &text, bool pauseIcon)
{
    auto *item = new QListWidgetItem(pauseIcon ? m_waitIcon : m_textIcon, text);
    item->setData(Qt::UserRole, takeId());
    return item;
}

int SimplePlay::takeId()
{
    return m_audioIndex.take([this](int id) { return rowOfId(id) >= 0; });
}

int SimplePlay::rowOfId(int id) const
{
    const QListWidget *list = ui->listWidget_Record;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toInt() == id)
            return row;
    }
    return -1;
}

void SimplePlay::startSaveTimer()
{
    m_saveTimer->start(kSaveDelayMs);
}

bool SimplePlay::AddRecord(const QString &text)
{
    QListWidgetItem *item = newRow(text, ParseWaitTime(text.trimmed(), nullptr));
    ui->listWidget_Record->addItem(item);
    startSaveTimer();
    return true;
}

void SimplePlay::forgetRow(QListWidgetItem *item)
{
    const int id = item->data(Qt::UserRole).toInt();
    emit DelRecord(id);
    if (!m_play.rowRemoved(id))
        return;
    // The worker may have dropped the row's report along with the row; a
    // zero-length pause reports in its place, so the loop neither hangs nor
    // (if the worker had already taken the row) moves on twice.
    const int standIn = takeId();
    WLOG(LogInfo, "row %x deleted before its report, waiting for %x instead", id, standIn);
    m_play.replacePending(standIn);
    emit OutAudio(standIn, SpeechItem::Pause, QStringLiteral("0"), true);
}

void SimplePlay::DelTmpPlay()
{
    QListWidget *list = ui->listWidget_Record;
    const QList<QListWidgetItem *> selected = list->selectedItems();
    // Positions are taken from the list as it stands, before any row goes:
    // put back in ascending order they rebuild it as it was.
    QList<DeletedRows<QString>::Row> batch;
    for (QListWidgetItem *item : selected)
        batch << DeletedRows<QString>::Row{list->row(item), item->text()};
    for (int i = selected.size() - 1; i >= 0; --i) {
        QListWidgetItem *item = selected.at(i);
        forgetRow(item);
        delete list->takeItem(list->row(item));
        startSaveTimer();
    }
    m_deleted.push(batch);
}

void SimplePlay::DelAll()
{
    if (!confirmDeleteAll())
        return;
    QListWidget *list = ui->listWidget_Record;
    QList<DeletedRows<QString>::Row> batch;
    for (int row = list->count() - 1; row >= 0; --row) {
        QListWidgetItem *item = list->takeItem(row);
        batch << DeletedRows<QString>::Row{row, item->text()};
        forgetRow(item);
        delete item;
        startSaveTimer();
    }
    m_deleted.push(batch);
}

void SimplePlay::undoDelete()
{
    const auto batch = m_deleted.takeLast();
    if (batch.isEmpty())
        return;
    QListWidget *list = ui->listWidget_Record;
    list->clearSelection();
    for (const auto &deleted : batch) {
        const int row = std::clamp(deleted.position, 0, list->count());
        // A row put back is a new row to the worker: it gets a fresh id.
        list->insertItem(row, newRow(deleted.value, ParseWaitTime(deleted.value.trimmed(), nullptr)));
        list->item(row)->setSelected(true);
        list->setCurrentRow(row, QItemSelectionModel::Current);
    }
    startSaveTimer();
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
    QListWidget *list = ui->listWidget_Record;
    const int row = list->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= list->count())
        return;
    // The item keeps its id, so a report for it still finds it after the move.
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(to, item);
    list->clearSelection();
    list->setCurrentItem(item);
    startSaveTimer();
}

void SimplePlay::DblClickRecord(QListWidgetItem *item)
{
    if (!item)
        return;
    // The list may change while the editor is open (a finish report, a plan
    // reload); find the row again by its id afterwards.
    const int id = item->data(Qt::UserRole).toInt();
    GetEditString editor(item->text());
    if (editor.exec() != QDialog::Accepted)
        return;
    if (!AnnouncementLength::fits(editor.GetText())) {
        (new MyMessageBox(QStringLiteral("温馨提示"),
                          AnnouncementLength::tooLongNotice(editor.GetText().size())))
            ->show();
        return;
    }
    const int row = rowOfId(id);
    if (row < 0) {
        WLOG(LogWarning, "row %x went away while it was edited", id);
        return;
    }
    ui->listWidget_Record->item(row)->setText(editor.GetText());
    startSaveTimer();
}

void SimplePlay::InsertWait()
{
    SelectWaitTimeDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString text = QStringLiteral("延时") + QString::number(dialog.GetWaitTime()) + dialog.GetUnit();
    QListWidget *list = ui->listWidget_Record;
    const int current = list->currentRow();
    list->insertItem(current < 0 ? 0 : current + 1, newRow(text, true));
    startSaveTimer();
}

void SimplePlay::LoadFile(QString path)
{
    ui->listWidget_Record->clear();
    m_deleted.clear();
    WLOG(LogInfo, "load word plan from file(%s)", sys(path).constData());

    const TextListFile::Content content = TextListFile::read(path);
    switch (content.status) {
    case TextListFile::Status::OpenFailed:
        for (const QString &row : TextListFile::defaultRows())
            AddRecord(row);
        return;
    case TextListFile::Status::ParseFailed: {
        WLOG(LogError, "%s", "parse SimpleMode.xml file failed");
        // The list stays empty and the next save, at the latest on the way
        // out, writes it over the file: keep the operator's damaged texts
        // where they can still be copied out by hand.
        keepDamagedFile(path);
        return;
    }
    case TextListFile::Status::NoRoot:
        WLOG(LogError, "%s", "no records");
        return;
    case TextListFile::Status::Ok:
        break;
    }
    if (content.recycle)
        ui->checkBox_recycle->setChecked(true);
    for (const QString &row : content.rows)
        AddRecord(row);
}

void SimplePlay::SaveFile()
{
    if (g_restoreDone.load())
        return;
    m_saveTimer->stop();
    const QString dir = QDir(AppPaths::dataDir()).absolutePath();
    if (!QDir().mkpath(dir)) {
        WLOG(LogError, "create dir(%s) failed", sys(dir).constData());
        m_saveFailure.saved(false);
        return;
    }
    QStringList rows;
    const QListWidget *list = ui->listWidget_Record;
    for (int row = 0; row < list->count(); ++row)
        rows << list->item(row)->text();
    const QString file = filePath();
    QString error;
    const bool saved =
        XmlFile::writeAtomic(file, TextListFile::print(ui->checkBox_recycle->isChecked(), rows), &error);
    if (!saved)
        WLOG(LogError, "write config file(%s) failed: %s", sys(file).constData(), sys(error).constData());
    m_saveFailure.saved(saved);
}

void SimplePlay::TimerOut()
{
    SaveFile();
}

void SimplePlay::queueItems(int id, const QList<TextPlayState::Item> &items)
{
    for (const TextPlayState::Item &item : items)
        emit OutAudio(id, item.type, item.content, item.report);
}

bool SimplePlay::Play()
{
    QListWidget *list = ui->listWidget_Record;
    const TextPlayState::PlayStep step = m_play.play(list->count() == 0);
    switch (step) {
    case TextPlayState::PlayStep::ListEmpty:
        return false;
    case TextPlayState::PlayStep::AlreadyPlaying:
        WLOG(LogWarning, "%s", "is playing now");
        return true;
    case TextPlayState::PlayStep::Resume:
    case TextPlayState::PlayStep::QueueRow:
        break;
    }
    WLOG(LogDebug, "%s", "play");
    setButtonLit(ui->pushButton_pause, false);
    if (step == TextPlayState::PlayStep::Resume) {
        // The cut row has not reported yet; its report carries playback on.
        setButtonLit(ui->pushButton_DoPlay, true);
        return true;
    }

    // Moving the current row always replaces the selection: the list's plain
    // setCurrentRow keeps rows picked earlier selected, and Delete would then
    // take them together with the row being spoken.
    if (list->currentRow() < 0)
        list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    const QListWidgetItem *item = list->currentItem();
    const int id = item->data(Qt::UserRole).toInt();
    bool isText = false;
    const QList<TextPlayState::Item> items = TextPlayState::itemsForRow(item->text(), &isText);
    // The state changes before the items go out, so a report that came back
    // synchronously would still find the tab waiting for it.
    m_play.queued(id);
    setButtonLit(ui->pushButton_DoPlay, true);
    if (isText && musicLoweredWhileSpeaking())
        emit MusicSmaller();
    queueItems(id, items);
    emit StartPlay();
    return true;
}

void SimplePlay::ProcessPlayButton()
{
    QListWidget *list = ui->listWidget_Record;
    list->setFocus();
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
        if (m_play.state() != PlayState::Playing)
            list->setCurrentRow(list->count() - 1, QItemSelectionModel::ClearAndSelect);
    }
    // The main window keeps the music playing while any mode wants it: ask
    // for it only when there is something to accompany (Play fails on an
    // empty list alone), before the row lowers it.
    if (musicFollowsBroadcast() && list->count() > 0)
        emit PlayMusic();
    g_stopPlay = false;
    Play();
}

void SimplePlay::PlaySelect()
{
    if (ui->listWidget_Record->currentRow() < 0)
        return;
    if (m_play.state() == PlayState::Playing) {
        auto *box = new MyMessageBox(QStringLiteral("温馨提示"), QStringLiteral("正在播放中，请稍候！"));
        box->show();
        return;
    }
    ui->checkBox_recycle->setChecked(false);
    Play();
}

void SimplePlay::ShowRowReading()
{
    const QListWidgetItem *item = ui->listWidget_Record->currentItem();
    int ms = 0;
    if (item && !ParseWaitTime(item->text(), &ms))
        emit ShowReading(item->text());
}

bool SimplePlay::Pause()
{
    if (musicFollowsBroadcast())
        emit PauseMusic();
    WLOG(LogDebug, "%s", "pause");
    g_stopPlay = true;
    if (!m_play.pause()) {
        WLOG(LogWarning, "%s", "is not playing, no need to pause");
        return false;
    }
    setButtonLit(ui->pushButton_pause, true);
    setButtonLit(ui->pushButton_DoPlay, false);
    return true;
}

void SimplePlay::ActionFinished(int index)
{
    QListWidget *list = ui->listWidget_Record;
    const TextPlayState::Report report = m_play.finished(index, ui->checkBox_recycle->isChecked());
    if (report == TextPlayState::Report::Ignored) {
        WLOG(LogWarning, "not waiting for index %x, report ignored", index);
        return;
    }
    WLOG(LogDebug, "play finished, index = %x", index);
    setButtonLit(ui->pushButton_DoPlay, false);
    // The row is over, whatever comes next: music playing from start-up must
    // not stay lowered after the last row, nor while the tab sits paused.
    if (musicLoweredWhileSpeaking())
        emit MusicNormal();

    if (report != TextPlayState::Report::Continue) {
        if (musicFollowsBroadcast())
            emit PauseMusic();
        return;
    }

    const int count = list->count();
    const int lastRow = rowOfId(index);
    int next = TextPlayState::nextRow(lastRow, count, list->currentRow());
    WLOG(LogDebug, "last row = %d, next row = %d", lastRow, next);

    const int start = next;
    for (int tried = 0; tried < count; ++tried) {
        list->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
        WLOG(LogError, "ready to play row = %d", next);
        if (Play())
            return;
        WLOG(LogError, "play failed, row = %d", next);
        next = (next + 1) % count;
        WLOG(LogDebug, "try next row = %d", next);
        if (next == start)
            break;
    }
    // The list was emptied under the loop: playback has ended, and the music
    // that goes with it must be let go, or no other mode could pause it.
    if (musicFollowsBroadcast())
        emit PauseMusic();
}

void SimplePlay::ExportToFile()
{
    if (m_export->isRunning()) {
        WLOG(LogWarning, "%s", "an export is still running");
        return;
    }
    QListWidget *list = ui->listWidget_Record;
    QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty()) {
        (new MyMessageBox(QStringLiteral("温馨提示"), QStringLiteral("请选中需要导出的行！")))->show();
        return;
    }
    if (selected.size() == 1) {
        ExportOneItem();
        return;
    }
    // The selection comes in the order it was made; the export goes top down.
    std::sort(selected.begin(), selected.end(),
              [list](QListWidgetItem *a, QListWidgetItem *b) { return list->row(a) < list->row(b); });
    ExportMultiItems(selected);
}

void SimplePlay::ExportOneItem()
{
    QListWidget *list = ui->listWidget_Record;
    const QList<QListWidgetItem *> selected = list->selectedItems();
    QListWidgetItem *item = selected.size() == 1 ? selected.first() : list->currentItem();
    if (item)
        m_export->exportOne(item->text());
}

void SimplePlay::ExportMultiItems(const QList<QListWidgetItem *> &items)
{
    qDebug("select items: %d", int(items.size()));
    QStringList rowTexts;
    for (const QListWidgetItem *item : items)
        rowTexts << item->text();
    m_export->exportRows(rowTexts);
}
