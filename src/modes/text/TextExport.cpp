#include "modes/text/TextExport.h"

#include "common/AppPaths.h"
#include "common/SystemCodec.h"
#include "core/AppSettings.h"
#include "log/Log.h"
#include "modes/text/ExportCommands.h"
#include "modes/text/ExportConcat.h"
#include "widgets/MyMessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
TextExport::MusicGain g_musicGain;
}

TextExport::TextExport(QWidget *dialogParent) : QObject(dialogParent), m_dialogParent(dialogParent) {}

void TextExport::setMusicGain(MusicGain gain)
{
    g_musicGain = std::move(gain);
}

QString TextExport::chooseFile(const QString &rowText)
{
    QString name = rowText.trimmed().left(10).simplified();
    // The row text only proposes a file name; it must not pick the folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QFileDialog dialog(m_dialogParent, QStringLiteral("保存到文件"), desktop + QLatin1Char('/') + name,
                       QStringLiteral("audio (*.mp3)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // ffmpeg picks the format by the extension.
    dialog.setDefaultSuffix(QStringLiteral("mp3"));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

AudioExportJob::Step TextExport::convertStep(const QString &in, const QString &out)
{
    AudioExportJob::Step step;
    step.output = out;
    const QStringList music = AppSettings::instance().musicList;
    const QString program = ExportCommands::ffmpegProgram();
    if (music.isEmpty()) {
        step.arguments = ExportCommands::convertArguments(in, out);
        WLOG(LogDebug, "cmdline = %s", sys(ExportCommands::commandLine(program, step.arguments)).constData());
    } else {
        const double gainDb = g_musicGain ? g_musicGain(music.first()) : 0.0;
        WLOG(LogDebug, "bgMusic: %s, track gain %.1f dB", sys(music.first()).constData(), gainDb);
        step.arguments = ExportCommands::mixArguments(
            in, music.first(), ExportCommands::mixVolume(AppSettings::instance().musicVol.load(), gainDb),
            out);
        WLOG(LogDebug, "cmd: %s", sys(ExportCommands::commandLine(program, step.arguments)).constData());
    }
    return step;
}

void TextExport::exportOne(const QString &rowText)
{
    const QString out = chooseFile(rowText);
    if (out.isEmpty())
        return;
    const QString wav = ExportCommands::cacheFileOf(rowText, AppPaths::cacheDir());
    if (!QFileInfo::exists(wav)) {
        (new MyMessageBox(QStringLiteral("错误提示"),
                          QStringLiteral("文件不存在，请先播放当前行以产生音频文件！")))
            ->show();
        return;
    }
    run({convertStep(wav, out)});
}

void TextExport::exportRows(const QStringList &rowTexts)
{
    if (rowTexts.isEmpty())
        return;
    const QString out = chooseFile(rowTexts.first());
    if (out.isEmpty())
        return;

    const QString cache = AppPaths::cacheDir();
    QDir().mkpath(cache);
    const QString joined = cache + QStringLiteral("concat.wav");
    const QString listFile = cache + QStringLiteral("concat.txt");
    qDebug("concat: %s", sys(joined).constData());
    QFile::remove(joined);

    // The silences go to the export job, which writes them in the background.
    const ExportConcat::Result concat = ExportConcat::plan(rowTexts, cache);
    if (concat.missingItem > 0) {
        (new MyMessageBox(QStringLiteral("错误提示"),
                          QStringLiteral("选中的第") + QString::number(concat.missingItem) +
                              QStringLiteral("项文件不存在，请先播放一遍再导出！")))
            ->show();
        return;
    }
    QSaveFile file(listFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(concat.list) != concat.list.size() || !file.commit()) {
        WLOG(LogDebug, "%s", "creat concat txt file failed");
        WLOG(LogError, "cannot write %s: %s", sys(listFile).constData(), sys(file.errorString()).constData());
        (new MyMessageBox(QStringLiteral("错误提示"), QStringLiteral("导出文件失败,可能是没有操作权限！")))
            ->show();
        return;
    }

    AudioExportJob::Step join;
    join.arguments = ExportCommands::joinArguments(listFile, joined);
    join.output = joined;
    // The list names its files relative to the cache dir.
    join.workingDirectory = cache;
    qDebug("concat cmd: %s",
           sys(ExportCommands::commandLine(ExportCommands::ffmpegProgram(), join.arguments)).constData());
    run({join, convertStep(joined, out)}, concat.silences);
}

void TextExport::run(const QList<AudioExportJob::Step> &steps, const QList<SilenceFile> &silences)
{
    m_job = new AudioExportJob(ExportCommands::ffmpegProgram(), steps, this);
    m_job->setSilences(silences);
    connect(m_job, &AudioExportJob::finished, this, &TextExport::finished);

    auto *progress = new QProgressDialog(QStringLiteral("正在导出，请稍候……"), QStringLiteral("取消"), 0, 0,
                                         m_dialogParent);
    progress->setWindowTitle(QStringLiteral("导出到文件"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    connect(progress, &QProgressDialog::canceled, m_job, &AudioExportJob::cancel);
    m_progress = progress;
    progress->show();
    m_job->start();
}

void TextExport::finished(AudioExportJob::Result result)
{
    if (m_progress) {
        // Closing the dialog would report a cancel.
        m_progress->disconnect(this);
        if (m_job)
            m_progress->disconnect(m_job);
        m_progress->hide();
        m_progress->deleteLater();
    }
    if (m_job)
        m_job->deleteLater();
    m_job = nullptr;

    switch (result) {
    case AudioExportJob::Result::Succeeded:
        (new MyMessageBox(QStringLiteral("提示"), QStringLiteral("导出文件成功！")))->show();
        break;
    case AudioExportJob::Result::Failed:
        (new MyMessageBox(QStringLiteral("错误提示"), QStringLiteral("导出文件失败,可能是没有操作权限！")))
            ->show();
        break;
    case AudioExportJob::Result::Cancelled:
        break;
    }
}
