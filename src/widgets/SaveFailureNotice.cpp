#include "widgets/SaveFailureNotice.h"

#include "core/TroubleBoard.h"
#include "widgets/MyMessageBox.h"

SaveFailureNotice::SaveFailureNotice(const QString &fileName) : m_fileName(fileName) {}

void SaveFailureNotice::saved(bool ok)
{
    if (ok) {
        m_failing = false;
        TroubleBoard::instance().clear(TroubleBoard::Cause::SaveFailed, m_fileName);
        return;
    }
    if (m_failing || m_quiet)
        return;
    m_failing = true;
    // The box is closed and forgotten; the alarm line stays until a save works.
    TroubleBoard::instance().raise(TroubleBoard::Cause::SaveFailed,
                                   QStringLiteral("保存") + m_fileName +
                                       QStringLiteral("失败（磁盘已满或没有权限）"),
                                   QDateTime(), m_fileName);
    (new MyMessageBox(QStringLiteral("错误提示"),
                      QStringLiteral("保存") + m_fileName +
                          QStringLiteral("失败，可能是磁盘空间已满或没有文件操作权限！"
                                         "文件中仍是上次保存的内容，请处理后按ctrl+s重新保存。")))
        ->show();
}
