#pragma once
#include "ttimersettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

// "Timer": the finish timer's profile, its serial port, the lanes it sees
// and their order, the shortest believable time and automatic accept.
class TTimerSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTimerSettingsForm(const TTimerSettings &settings, QWidget *parent = nullptr);
    TTimerSettings Settings() const { return m_settings; }

    QComboBox *ProfileCB;
    QComboBox *PortCB; // the ports the system lists; a device path may be typed
    QLineEdit *LanesED;
    QDoubleSpinBox *MinTimeED;
    QCheckBox *AutoAcceptCB;
    QPushButton *OKBTN;
    QPushButton *CancelBTN;

public slots:
    void OKBTNClick();

private:
    void profileChanged();
    TTimerSettings m_settings;
};
