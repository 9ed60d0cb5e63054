#pragma once

#include <QByteArray>
#include <QString>

#include <tinyxml2.h>

#include <functional>

// The data files are small XML documents printed by tinyxml2: no declaration,
// four blanks per level, "\n" line ends, texts in the system code page. Readers
// take the first element as the root and accept any element names below it.
namespace XmlFile {

enum class LoadResult {
    Ok,
    OpenFailed,  // missing or unreadable
    ParseFailed, // not well-formed
    NoRoot,      // well-formed, but holds no element
};

// Keeps the bytes of a file that came in the Windows code page beside it as
// "<path>.gbk", once: an existing copy is never overwritten (an identical one
// stands for this one; a different one makes "<path>.gbk-<time>"). Returns the
// copy's path, or an empty string with `error` set.
QString keepWindowsOriginal(const QString &path, const QByteArray &original, QString *error = nullptr);

// Loads `path` into `doc`. A file in the Windows code page is read as GB18030;
// once it loads, its original is kept (keepWindowsOriginal), the file is
// rewritten in UTF-8 and a notice goes to the log. On Ok, `*root` is the first
// element of the document.
LoadResult load(const QString &path, tinyxml2::XMLDocument &doc, tinyxml2::XMLElement **root);

// A list file (text or price list): a root with the "recycle" flag and one
// element per row. Loads `path` and, when it is Ok, hands every row element to
// `row` in order; `recycle` is the root's flag.
struct ListLoad
{
    LoadResult status = LoadResult::OpenFailed;
    bool recycle = false;
};
ListLoad loadList(const QString &path, const std::function<void(const tinyxml2::XMLElement *row)> &row);

// Keeps a copy of a data file that could not be read ("<path>.damaged-<time>"),
// so that the save that follows a failed load never destroys the only copy of
// the operator's list. Returns the copy's path, or an empty string.
QString preserveDamaged(const QString &path);

// Prints the document the way every data file is written.
QByteArray print(const tinyxml2::XMLDocument &doc);

// Replaces `path` with `bytes` so that a crash, a power cut or a full disk
// never leaves a truncated file: the old content stays until the new one is
// complete (see AtomicFile). On failure `error` says why.
bool writeAtomic(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Attribute and text helpers that convert through the system code page. A
// missing attribute or text reads as an empty, non-null text.
QString attribute(const tinyxml2::XMLElement *element, const char *name);
bool hasAttribute(const tinyxml2::XMLElement *element, const char *name);
// A yes/no attribute: "true" in any letter case is yes, anything else (or none) no.
bool isTrue(const tinyxml2::XMLElement *element, const char *name);
void setAttribute(tinyxml2::XMLElement *element, const char *name, const QString &value);
QString text(const tinyxml2::XMLElement *element);
void setText(tinyxml2::XMLElement *element, const QString &value);

} // namespace XmlFile
