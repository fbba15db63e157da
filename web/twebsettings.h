#pragma once
#include <QHostAddress>
#include <QString>

class TIniFile;

// The web boards' settings, kept in the user's settings file under
// [WebBoards]: Enabled, Port, Address (empty = every address).
struct TWebSettings
{
    static constexpr quint16 DefaultPort = 8080;

    bool Enabled = true;
    int Port = DefaultPort;
    QString Address;

    static TWebSettings Load(const TIniFile &ini);
    void Save(TIniFile &ini) const;

    // The address to listen on: every IPv4 address when none is set;
    // a null address when the text is no address.
    QHostAddress BindAddress() const;
    // Empty when the settings can be used, else what is wrong with them.
    QString Problem() const;
};
