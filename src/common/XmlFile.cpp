#include "common/XmlFile.h"

#include "common/AtomicFile.h"
#include "common/SystemCodec.h"

#include <QDateTime>
#include <QFile>

namespace XmlFile {

LoadResult load(const QString &path, tinyxml2::XMLDocument &doc, tinyxml2::XMLElement **root)
{
    if (root)
        *root = nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::OpenFailed;
    const QByteArray bytes = file.readAll();
    file.close();
    if (doc.Parse(bytes.constData(), size_t(bytes.size())) != tinyxml2::XML_SUCCESS) {
        // tinyxml2 calls a document without any element an error too; tell the
        // two apart, since the callers treat them differently. It also stops
        // at the first NUL byte, so a file whose first block a crash zeroed
        // looks empty to it while the operator's list may follow: that file
        // is damaged, not empty.
        if (doc.ErrorID() == tinyxml2::XML_ERROR_EMPTY_DOCUMENT && bytes.trimmed().isEmpty())
            return LoadResult::NoRoot;
        return LoadResult::ParseFailed;
    }
    tinyxml2::XMLElement *first = doc.FirstChildElement();
    if (!first)
        return LoadResult::NoRoot;
    if (root)
        *root = first;
    return LoadResult::Ok;
}

ListLoad loadList(const QString &path, const std::function<void(const tinyxml2::XMLElement *row)> &row)
{
    ListLoad result;
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement *root = nullptr;
    result.status = load(path, doc, &root);
    if (result.status != LoadResult::Ok)
        return result;
    result.recycle = isTrue(root, "recycle");
    for (const tinyxml2::XMLElement *e = root->FirstChildElement(); e; e = e->NextSiblingElement())
        row(e);
    return result;
}

QString preserveDamaged(const QString &path)
{
    if (!QFile::exists(path))
        return QString();
    const QString copy =
        path + ".damaged-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::exists(copy) || !AtomicFile::copy(path, copy))
        return QString();
    return copy;
}

QByteArray print(const tinyxml2::XMLDocument &doc)
{
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminating NUL.
    return QByteArray(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

bool writeAtomic(const QString &path, const QByteArray &bytes, QString *error)
{
    return AtomicFile::write(path, bytes, error);
}

QString attribute(const tinyxml2::XMLElement *element, const char *name)
{
    if (!element)
        return QString();
    const char *value = element->Attribute(name);
    return value ? SystemCodec::fromSystem(value) : QString();
}

bool hasAttribute(const tinyxml2::XMLElement *element, const char *name)
{
    return element && element->Attribute(name) != nullptr;
}

void setAttribute(tinyxml2::XMLElement *element, const char *name, const QString &value)
{
    element->SetAttribute(name, SystemCodec::toSystem(value).constData());
}

QString text(const tinyxml2::XMLElement *element)
{
    if (!element)
        return QString();
    const char *value = element->GetText();
    return value ? SystemCodec::fromSystem(value) : QString();
}

void setText(tinyxml2::XMLElement *element, const QString &value)
{
    element->SetText(SystemCodec::toSystem(value).constData());
}

bool isTrue(const tinyxml2::XMLElement *element, const char *name)
{
    return attribute(element, name).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace XmlFile
