#pragma once
#include "twebsettings.h"

#include <QObject>
#include <QString>

class TWebServer;

// The web boards as the program runs them: the settings from the user's
// settings file and the server they ask for. The program connects the board
// window's rebuilds to Server()->BoardChanged.
class TWebBoards : public QObject
{
    Q_OBJECT
public:
    // Loads the settings (from settingsFile) and starts the server when on.
    explicit TWebBoards(const QString &settingsFile, QObject *parent = nullptr);
    ~TWebBoards() override;

    TWebServer *Server() const { return m_server; }
    TWebSettings Settings() const { return m_settings; }
    // Stores the settings and restarts the server with them. Returns the
    // problem (bad settings, or the port taken) or an empty text.
    QString Apply(const TWebSettings &settings);

    bool IsServing() const;
    // The board's address for another device, or empty when not serving.
    QString BoardAddress() const;
    // Why the boards are not served ("off", or the listening error).
    QString Problem() const { return m_problem; }

signals:
    void Changed();

private:
    void start();

    QString m_file;
    TWebSettings m_settings;
    TWebServer *m_server;
    QString m_problem;
};
