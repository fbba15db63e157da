/*
 * Wraps a SimpleIni document in TIniFile. The constructor loads the whole file into memory once;
 * reads and writes then work on that copy, and writes only mark it dirty. UpdateFile serialises
 * the copy and replaces the file through QSaveFile, clearing the dirty flag only on success, so
 * the destructor tries again after a failed save. Sections, keys and values cross into the library
 * as UTF-8.
 */
#include "inifile.h"

#include <QFile>
#include <QSaveFile>
// Keys and values are UTF-8 bytes end to end; no wide-character conversion.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <string>

struct TIniData
{
    CSimpleIniA ini; // the "no case" variant: sections and keys ignore case
};

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName), m_data(std::make_unique<TIniData>())
{
    m_data->ini.SetUnicode(true);
    // One value per key: writing an existing key replaces its value instead of adding a duplicate.
    m_data->ini.SetMultiKey(false);
    // Memo texts keep their line breaks (written between <<<END_OF_TEXT tags).
    m_data->ini.SetMultiLine(true);
    // Key=value, as hand-edited settings files are usually written.
    m_data->ini.SetSpaces(false);
    QFile f(fileName);
    // A file that cannot be opened leaves the document empty, so every read returns its default.
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray data = f.readAll();
        m_data->ini.LoadData(data.constData(), static_cast<size_t>(data.size()));
    }
}

TIniFile::~TIniFile()
{
    if (m_dirty)
        UpdateFile();
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return m_data->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr) != nullptr;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const char *v = m_data->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return v ? QString::fromUtf8(v) : def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const QString s = ReadString(section, key, QString()).trimmed();
    // The value is trimmed first, so " 42 " reads as 42, while "4x" fails to parse and gives def.
    const int v = s.toInt(&ok);
    return ok ? v : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    bool ok = false;
    const int v = ReadString(section, key, QString()).trimmed().toInt(&ok);
    // Any integer other than 0 is true; "yes" or "true" are not numbers, so they give def.
    return ok ? v != 0 : def;
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    bool ok = false;
    const double v = ReadString(section, key, QString()).trimmed().toDouble(&ok);
    return ok ? v : def;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    m_data->ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData());
    m_dirty = true;
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    // 17 significant digits let the double read back unchanged through ReadFloat.
    WriteString(section, key, QString::number(value, 'g', 17));
}

void TIniFile::EraseSection(const QString &section)
{
    // A null key deletes the whole section together with all its keys.
    m_data->ini.Delete(section.toUtf8().constData(), nullptr);
    m_dirty = true;
}

bool TIniFile::UpdateFile()
{
    std::string out;
    if (m_data->ini.Save(out) < 0)
        return false;
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(out.data(), static_cast<qint64>(out.size()));
    // The old file stays untouched until commit, and a failed commit leaves m_dirty set.
    if (!f.commit())
        return false;
    m_dirty = false;
    return true;
}
