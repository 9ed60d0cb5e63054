#include "modes/text/TextListFile.h"

#include "common/XmlFile.h"
#include "core/AppSettings.h"

#include <tinyxml2.h>

TextListFile::Content TextListFile::read(const QString &path)
{
    Content content;
    const XmlFile::ListLoad load = XmlFile::loadList(
        path, [&content](const tinyxml2::XMLElement *e) { content.rows << XmlFile::text(e); });
    content.status = load.status;
    content.recycle = load.recycle;
    return content;
}

QByteArray TextListFile::print(bool recycle, const QStringList &rows)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = doc.NewElement("records");
    doc.InsertEndChild(root);
    XmlFile::setAttribute(root, "recycle", recycle ? QStringLiteral("true") : QStringLiteral("false"));
    for (const QString &row : rows) {
        tinyxml2::XMLElement *record = doc.NewElement("record");
        root->InsertEndChild(record);
        XmlFile::setText(record, row);
    }
    return XmlFile::print(doc);
}

QStringList TextListFile::defaultRows()
{
    return {
        QStringLiteral("各位同事早上好，我们的超市马上就要开始营业了，请大家做好准备"),
        AppSettings::instance().withShopName(
            QStringLiteral("欢迎光临Fenwarde超市，为感谢新老客户，现推出店庆活动，欢迎选购")),
        QStringLiteral("各位同事辛苦了!今天我们的营业时间就要到了，请大家做好准备"),
    };
}
