#include "app/SaveFailureNotice.h"

#include "app/MyMessageBox.h"

SaveFailureNotice::SaveFailureNotice(const QString &fileName) : m_fileName(fileName) {}

void SaveFailureNotice::saved(bool ok)
{
    if (ok) {
        m_failing = false;
        return;
    }
    if (m_failing || m_quiet)
        return;
    m_failing = true;
    (new MyMessageBox(QStringLiteral("错误提示"),
                      QStringLiteral("保存") + m_fileName +
                          QStringLiteral("失败，可能是磁盘空间已满或没有文件操作权限！"
                                         "文件中仍是上次保存的内容，请处理后按ctrl+s重新保存。")))
        ->show();
}
