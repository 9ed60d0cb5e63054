#include "modes/price/PriceFile.h"

#include "common/XmlFile.h"

#include <tinyxml2.h>

PriceFile::Content PriceFile::read(const QString &path)
{
    Content content;
    const XmlFile::ListLoad load = XmlFile::loadList(path, [&content](const tinyxml2::XMLElement *e) {
        PriceRecord record =
            XmlFile::hasAttribute(e, "text")
                ? PriceRecord::textRow(XmlFile::attribute(e, "text"))
                : PriceRecord::goods(XmlFile::attribute(e, "name"), XmlFile::attribute(e, "price"),
                                     XmlFile::attribute(e, "unit"));
        // Only an explicit "false" unticks: older files have no such attribute.
        record.checked =
            XmlFile::attribute(e, "checked").compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
        content.records << record;
    });
    content.status = load.status;
    content.recycleOn = load.recycle;
    return content;
}

QByteArray PriceFile::serialize(const QList<PriceRecord> &records, bool recycle)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = doc.NewElement("PriceRecords");
    root->SetAttribute("recycle", recycle ? "true" : "false");
    doc.InsertEndChild(root);

    for (const PriceRecord &r : records) {
        tinyxml2::XMLElement *e = nullptr;
        if (r.isText) {
            const QString text = r.text.trimmed();
            if (text.isEmpty())
                continue;
            e = doc.NewElement("record");
            XmlFile::setAttribute(e, "text", text);
        } else {
            if (r.price.isEmpty())
                continue;
            e = doc.NewElement("record");
            XmlFile::setAttribute(e, "name", r.name);
            XmlFile::setAttribute(e, "price", r.price);
            XmlFile::setAttribute(e, "unit", r.unit);
        }
        if (!r.checked)
            e->SetAttribute("checked", "false");
        root->InsertEndChild(e);
    }
    return XmlFile::print(doc);
}

QList<PriceRecord> PriceFile::defaultRecords()
{
    return {
        PriceRecord::textRow(QStringLiteral("欢迎光临，本店周年庆特大优惠，优惠信息如下")),
        PriceRecord::goods(QStringLiteral("西瓜"), QStringLiteral("1.98"), QStringLiteral("一斤")),
        PriceRecord::goods(QStringLiteral("哈密瓜"), QStringLiteral("2.48"), QStringLiteral("一斤")),
        PriceRecord::textRow(QStringLiteral("延时5秒")),
    };
}
