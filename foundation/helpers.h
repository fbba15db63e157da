#pragma once
#include <QFile>
#include <QString>
#include <memory>

// A new GUID as 36 upper-case hex digits in groups 8-4-4-4-12, no braces.
QString NewIdText();

// Mode 0: read and write if the file exists, create it otherwise. Any other
// mode is taken as QIODevice open flags. Null when the file cannot be opened.
std::unique_ptr<QFile> OpenFileStream(const QString &fileName, int mode);
// Null when the file does not exist or cannot be read.
std::unique_ptr<QFile> OpenFileForReading(const QString &fileName);
