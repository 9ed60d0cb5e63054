#pragma once

#include <QByteArray>
#include <QString>

// Whole-file helpers for tests. readFile gives an empty array for a file that
// is missing (check QFile::exists where that difference matters); writeFile
// records a test failure when the file cannot be written.
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);
