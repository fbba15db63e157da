/*
 * Small utilities: GUID text, and two ways of opening a QFile that hand ownership to the caller or
 * return null.
 */
#include "helpers.h"

#include <QUuid>

QString NewIdText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::unique_ptr<QFile> OpenFileStream(const QString &fileName, int mode)
{
    auto f = std::make_unique<QFile>(fileName);
    QIODevice::OpenMode flags = QIODevice::ReadWrite;
    // A nonzero mode is cast straight to QIODevice flags, so callers pass flag values such as
    // ReadOnly.
    if (mode != 0)
        flags = QIODevice::OpenMode(mode);
    if (!f->open(flags))
        return nullptr;
    return f;
}

std::unique_ptr<QFile> OpenFileForReading(const QString &fileName)
{
    if (!QFile::exists(fileName))
        return nullptr;
    auto f = std::make_unique<QFile>(fileName);
    if (!f->open(QIODevice::ReadOnly))
        return nullptr;
    return f;
}
