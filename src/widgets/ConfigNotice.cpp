#include "widgets/ConfigNotice.h"

#include "widgets/MyMessageBox.h"

#include <QSet>

void ConfigNotice::show(const QString &fileName, const QString &why)
{
    static QSet<QString> shown;
    if (shown.contains(fileName))
        return;
    shown.insert(fileName);
    (new MyMessageBox(QStringLiteral("错误提示"),
                      QStringLiteral("设置文件") + fileName +
                          QStringLiteral("有误，无法使用，请检查后重新启动本程序。\n") + why))
        ->show();
}
