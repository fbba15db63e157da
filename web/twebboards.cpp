/*
 * Ties the web board settings in the settings file to the server. The constructor and Apply load
 * or store the settings and call start. start restarts the server, keeps the reason for not
 * serving in m_problem and emits Changed for the views.
 */
#include "twebboards.h"

#include "applog.h"
#include "inifile.h"
#include "twebserver.h"

TWebBoards::TWebBoards(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_file(settingsFile), m_server(new TWebServer(this))
{
    TIniFile ini(m_file);
    m_settings = TWebSettings::Load(ini);
    start();
}

TWebBoards::~TWebBoards() = default;

void TWebBoards::start()
{
    // The server is stopped before every start, so a new port or address takes effect.
    m_server->Stop();
    m_problem = m_settings.Problem();
    if (!m_settings.Enabled)
        m_problem = QStringLiteral("The web boards are off.");
    else if (m_problem.isEmpty() && !m_server->Start(m_settings.BindAddress(), quint16(m_settings.Port)))
        m_problem = m_server->ErrorString() + " Choose another port for the web boards.";
    // A problem is logged only while the boards are on.
    if (m_settings.Enabled && !m_problem.isEmpty())
        AddLogLine(m_problem, 512000);
    emit Changed();
}

QString TWebBoards::Apply(const TWebSettings &settings)
{
    m_settings = settings;
    {
        TIniFile ini(m_file);
        m_settings.Save(ini);
    }
    start();
    // When the boards are off, the caller gets no problem, even though m_problem says they are
    // off.
    return m_settings.Enabled ? m_problem : QString();
}

bool TWebBoards::IsServing() const
{
    return m_server->IsListening();
}

QString TWebBoards::BoardAddress() const
{
    return IsServing() ? m_server->PageAddress("/board") : QString();
}
