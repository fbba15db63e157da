/*
 * Loads, saves and checks the web boards' settings in the [WebBoards] section of an ini file. The
 * address is trimmed when it is loaded, saved or parsed. BindAddress maps an empty address to
 * every IPv4 address and unparsable text to a null address, and Problem reports that null address
 * or an out-of-range port.
 */
#include "twebsettings.h"

#include "inifile.h"

namespace {
const QString kSection = QStringLiteral("WebBoards");
}

TWebSettings TWebSettings::Load(const TIniFile &ini)
{
    TWebSettings s;
    s.Enabled = ini.ReadBool(kSection, "Enabled", true);
    s.Port = ini.ReadInteger(kSection, "Port", DefaultPort);
    s.Address = ini.ReadString(kSection, "Address", QString()).trimmed();
    return s;
}

void TWebSettings::Save(TIniFile &ini) const
{
    ini.WriteBool(kSection, "Enabled", Enabled);
    ini.WriteInteger(kSection, "Port", Port);
    ini.WriteString(kSection, "Address", Address.trimmed());
}

QHostAddress TWebSettings::BindAddress() const
{
    if (Address.trimmed().isEmpty())
        return QHostAddress(QHostAddress::AnyIPv4);
    QHostAddress a;
    return a.setAddress(Address.trimmed()) ? a : QHostAddress();
}

QString TWebSettings::Problem() const
{
    // Port is an int, so an out-of-range value read from the file can be caught here before it is
    // narrowed for binding.
    if (Port < 1 || Port > 65535)
        return QString("The web boards' port must be a number from 1 to 65535, not %1.").arg(Port);
    if (BindAddress().isNull())
        return QString("\"%1\" is not an address of this computer's network (for example 192.168.1.20, or "
                       "empty for every address).")
            .arg(Address);
    return QString();
}
