#pragma once
#include "tfirstrunsetup.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Shown on the first start of an installed Velloran, when the user has no
// DBName.ini yet: make a new race database, open an existing file, or use a
// database server. OK writes the choice through TFirstRunSetup and closes
// the window only when that worked; a failure is shown in the window, which
// stays open for another try. Quit writes nothing.
class TFirstRunForm : public QDialog
{
    Q_OBJECT
public:
    // iniFile and dataDir: where DBName.ini and a new database go.
    TFirstRunForm(const QString &iniFile, const QString &dataDir, const QString &schemaFile,
                  QWidget *parent = nullptr);

    QRadioButton *NewRB;
    QLabel *NewFileLBL;
    QRadioButton *FileRB;
    QLineEdit *FileED;
    QPushButton *BrowseBTN;
    QRadioButton *ServerRB;
    QLineEdit *ServerED;
    QLineEdit *DatabaseED;
    QLineEdit *UserED;
    QLineEdit *PasswordED;
    QLabel *ErrorLBL;
    QPushButton *OkBTN;
    QPushButton *QuitBTN;

    // The choice as written, once OK has worked.
    const TDatabaseChoice &Choice() const { return m_choice; }

    void OkBTNClick();
    void BrowseBTNClick();

private:
    void updateEnabled();

    QString m_iniFile;
    QString m_dataDir;
    QString m_schemaFile;
    TDatabaseChoice m_choice;
};
