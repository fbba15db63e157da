#pragma once
#include <QString>
#include <memory>

struct TIniData;

// An INI file with case-insensitive sections and keys. Reads never fail: a
// missing file or value gives the default. Writes go to disk on UpdateFile()
// or destruction; write failures are swallowed (settings are best effort).
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    QString FileName() const { return m_fileName; }
    bool ValueExists(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    double ReadFloat(const QString &section, const QString &key, double def) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteFloat(const QString &section, const QString &key, double value);
    void EraseSection(const QString &section);

    // Returns false when the file could not be written.
    bool UpdateFile();

private:
    QString m_fileName;
    std::unique_ptr<TIniData> m_data;
    bool m_dirty = false;
};
