#include "common/XmlFile.h"

#include "common/AtomicFile.h"
#include "common/FileNotice.h"
#include "common/SystemCodec.h"

#include <QDateTime>
#include <QFile>

namespace XmlFile {

namespace {

// A file that came from a Windows installation is turned into UTF-8 once: the
// bytes as they came are kept beside it, and the file is rewritten so that
// every later load and save sees the same text.
void convertFromWindows(const QString &path, const QByteArray &original, const QByteArray &utf8)
{
    QString error;
    QString copy = keepWindowsOriginal(path, original, &error);
    if (copy.isEmpty()) {
        FileNotice::warn(
            __FILE__, __LINE__, "XmlFile::load",
            QStringLiteral("%1 is not UTF-8; read as GB18030, but its original could not be kept "
                           "(%2), so it is left as it is")
                .arg(path, error));
        return;
    }
    if (!AtomicFile::write(path, utf8, &error)) {
        FileNotice::warn(
            __FILE__, __LINE__, "XmlFile::load",
            QStringLiteral("%1 is not UTF-8; read as GB18030 and kept as %2, but it could not be "
                           "rewritten in UTF-8: %3")
                .arg(path, copy, error));
        return;
    }
    FileNotice::warn(__FILE__, __LINE__, "XmlFile::load",
                     QStringLiteral("%1 was not UTF-8; read as GB18030 (GBK), the original kept as %2, "
                                    "the file rewritten in UTF-8")
                         .arg(path, copy));
}

} // namespace

QString keepWindowsOriginal(const QString &path, const QByteArray &original, QString *error)
{
    // An earlier conversion's copy is never replaced: a second file of the
    // same name that comes in later goes to a copy of its own.
    QString copy = path + QStringLiteral(".gbk");
    if (QFile::exists(copy)) {
        QFile earlier(copy);
        if (earlier.open(QIODevice::ReadOnly) && earlier.size() == original.size() &&
            earlier.readAll() == original)
            return copy;
        copy += QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (QFile::exists(copy)) {
            if (error)
                *error = copy + QStringLiteral(" exists already");
            return QString();
        }
    }
    if (!AtomicFile::write(copy, original, error))
        return QString();
    return copy;
}

LoadResult load(const QString &path, tinyxml2::XMLDocument &doc, tinyxml2::XMLElement **root)
{
    if (root)
        *root = nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::OpenFailed;
    const QByteArray raw = file.readAll();
    file.close();
    bool fromWindows = false;
    const QByteArray bytes = SystemCodec::asUtf8(raw, &fromWindows);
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
    if (fromWindows)
        convertFromWindows(path, raw, bytes);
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
    // A missing attribute reads as an empty text, never as a null one: the
    // modes tell a cell never filled in by a null text.
    const char *value = element->Attribute(name);
    const QString result = value ? SystemCodec::fromSystem(value) : QString();
    return result.isNull() ? QStringLiteral("") : result;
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
    const QString result = value ? SystemCodec::fromSystem(value) : QString();
    return result.isNull() ? QStringLiteral("") : result;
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
