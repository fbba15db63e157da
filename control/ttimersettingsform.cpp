/*
 * Edits a copy of the timer settings. The constructor fills the controls from that copy, and
 * profileChanged enables only the controls the chosen profile uses. OKBTNClick validates the
 * input, writes it into the copy and accepts. Settings() returns the copy, which changes only on a
 * successful OK; Cancel leaves it as given. Because OK starts from the stored copy, fields this
 * dialog does not show are carried over unchanged.
 */
#include "ttimersettingsform.h"

#include "messages.h"
#include "ttimerprotocol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>

namespace {
// Label of the first profile entry. Its item data is empty, which profileChanged treats as no
// timer.
const char *const kNoTimer = "None (click the places)";
}

TTimerSettingsForm::TTimerSettingsForm(const TTimerSettings &settings, QWidget *parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName("TimerSettingsForm");
    setWindowTitle("Timer");
    auto *form = new QFormLayout(this);

    ProfileCB = new QComboBox(this);
    ProfileCB->setObjectName("ProfileCB");
    ProfileCB->addItem(kNoTimer, QString());
    for (const QString &name : TimerProfileNames())
        ProfileCB->addItem(name, name);
    // A stored profile that is not listed makes findData return -1, and qMax then selects the
    // no-timer entry.
    ProfileCB->setCurrentIndex(qMax(0, ProfileCB->findData(settings.profile)));
    form->addRow("Timer:", ProfileCB);

    PortCB = new QComboBox(this);
    PortCB->setObjectName("PortCB");
    PortCB->setEditable(true);
    // Each item shows the path plus any description but carries only the path as data, which
    // OKBTNClick reads back.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        PortCB->addItem(info.systemLocation() +
                            (info.description().isEmpty() ? QString() : "  (" + info.description() + ")"),
                        info.systemLocation());
    // The stored device is shown as typed text even when it is not among the listed ports.
    PortCB->setEditText(settings.device);
    PortCB->setToolTip("A listed port, or a device path such as /dev/ttyUSB0 or a /dev/serial/by-id/ name.");
    form->addRow("Serial port:", PortCB);

    LanesED = new QLineEdit(TTimerSettings::LaneOrderText(settings.laneOrder), this);
    LanesED->setObjectName("LanesED");
    LanesED->setToolTip("The timer's lane for track lanes 1 to 4, e.g. 4,3,2,1 where the timer counts the "
                        "other way; 0 for a lane the timer does not see.");
    form->addRow("Timer lanes for lanes 1-4:", LanesED);

    MinTimeED = new QDoubleSpinBox(this);
    MinTimeED->setObjectName("MinTimeED");
    MinTimeED->setDecimals(3);
    MinTimeED->setRange(0, 99);
    MinTimeED->setSuffix(" s");
    MinTimeED->setValue(settings.minTime);
    form->addRow("Shortest believable time:", MinTimeED);

    AutoAcceptCB = new QCheckBox("Accept timer results at once", this);
    AutoAcceptCB->setObjectName("AutoAcceptCB");
    AutoAcceptCB->setChecked(settings.autoAccept);
    form->addRow(QString(), AutoAcceptCB);

    auto *buttons = new QHBoxLayout;
    OKBTN = new QPushButton("OK", this);
    OKBTN->setObjectName("OKBTN");
    OKBTN->setDefault(true);
    CancelBTN = new QPushButton("Cancel", this);
    CancelBTN->setObjectName("CancelBTN");
    buttons->addStretch(1);
    buttons->addWidget(OKBTN);
    buttons->addWidget(CancelBTN);
    form->addRow(buttons);
    connect(OKBTN, &QPushButton::clicked, this, &TTimerSettingsForm::OKBTNClick);
    connect(CancelBTN, &QPushButton::clicked, this, &QDialog::reject);
    connect(ProfileCB, &QComboBox::currentIndexChanged, this, &TTimerSettingsForm::profileChanged);
    // Called once so the enabled states match the initial profile, since the signal fires only on
    // later changes.
    profileChanged();
}

void TTimerSettingsForm::profileChanged()
{
    const QString profile = ProfileCB->currentData().toString();
    // The simulated timer needs no port; no timer needs nothing.
    PortCB->setEnabled(!profile.isEmpty() && profile != kSimulatedProfile);
    LanesED->setEnabled(!profile.isEmpty());
    MinTimeED->setEnabled(!profile.isEmpty());
    AutoAcceptCB->setEnabled(!profile.isEmpty());
}

void TTimerSettingsForm::OKBTNClick()
{
    TTimerSettings s = m_settings;
    s.profile = ProfileCB->currentData().toString();
    // A listed port carries its path as data; a typed one is the text.
    const int listed = PortCB->findText(PortCB->currentText());
    // findText matches the whole displayed text. For example, the item "/dev/ttyUSB0  (USB
    // serial)" yields its data "/dev/ttyUSB0"; hand-typed text is used trimmed.
    s.device = listed >= 0 ? PortCB->itemData(listed).toString() : PortCB->currentText().trimmed();
    // Parses straight into the copy. On failure the field is selected and the dialog stays open,
    // with m_settings untouched.
    if (!TTimerSettings::ParseLaneOrder(LanesED->text(), &s.laneOrder)) {
        ShowMsg("Timer lanes: give four lane numbers separated by commas, each used once (0 for a lane "
                "the timer does not see), such as 1,2,3,4 or 4,3,2,1.");
        LanesED->setFocus();
        LanesED->selectAll();
        return;
    }
    // A port is required only when Enabled() holds and the profile is not the simulated one.
    if (s.Enabled() && s.profile != kSimulatedProfile && s.device.isEmpty()) {
        ShowMsg("Choose the serial port the timer is connected to, or type its device path.");
        PortCB->setFocus();
        return;
    }
    s.minTime = MinTimeED->value();
    s.autoAccept = AutoAcceptCB->isChecked();
    // Only here is the stored copy replaced, so every early return above leaves Settings()
    // unchanged.
    m_settings = s;
    accept();
}
