/*
 * Builds the main window's strip and the settings dialog for the web boards, and both read their
 * state from one TWebBoards. The panel relabels itself on each Changed signal, and its button
 * opens a modal TWebBoardsForm. The dialog fills its fields from the current settings and shows
 * the live address with its QR code. OK hands new settings to Apply, which restarts the server,
 * and then redraws the address. The dialog closes only when Apply reports no problem.
 */
#include "twebboardspanel.h"

#include "messages.h"
#include "qrcodeimage.h"
#include "twebboards.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TWebBoardsPanel::TWebBoardsPanel(TWebBoards *boards, QWidget *parent) : QWidget(parent), m_boards(boards)
{
    setObjectName("WebBoardsPNL");
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    AddressLBL = new QLabel(this);
    AddressLBL->setObjectName("AddressLBL");
    AddressLBL->setTextInteractionFlags(Qt::TextSelectableByMouse);
    WebBoardsBTN = new QPushButton("Web Boards...", this);
    WebBoardsBTN->setObjectName("WebBoardsBTN");
    WebBoardsBTN->setAutoDefault(false);
    lay->addWidget(AddressLBL);
    lay->addWidget(WebBoardsBTN);
    connect(WebBoardsBTN, &QPushButton::clicked, this, &TWebBoardsPanel::WebBoardsBTNClick);
    // TWebBoards emits Changed on every start, so the label also follows settings applied from the
    // dialog.
    connect(boards, &TWebBoards::Changed, this, &TWebBoardsPanel::showState);
    showState();
}

void TWebBoardsPanel::showState()
{
    const QString address = m_boards->BoardAddress();
    // An empty address means the server is not listening, and the problem text says why.
    AddressLBL->setText(address.isEmpty() ? m_boards->Problem() : "Board in a browser: " + address);
}

void TWebBoardsPanel::WebBoardsBTNClick()
{
    // The dialog lives on the stack and exec blocks until it closes. It is parented to the
    // top-level window.
    TWebBoardsForm form(m_boards, window());
    form.exec();
}

TWebBoardsForm::TWebBoardsForm(TWebBoards *boards, QWidget *parent) : QDialog(parent), m_boards(boards)
{
    setObjectName("WebBoardsForm");
    setWindowTitle("Web Boards");
    setMinimumWidth(380);
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    EnabledCB = new QCheckBox("Serve the boards to web browsers", this);
    EnabledCB->setObjectName("EnabledCB");
    PortED = new QSpinBox(this);
    PortED->setObjectName("PortED");
    // The range keeps the value within the quint16 that start casts the port to.
    PortED->setRange(1, 65535);
    AddressED = new QLineEdit(this);
    AddressED->setObjectName("AddressED");
    AddressED->setPlaceholderText("every address");
    form->addRow(EnabledCB);
    form->addRow("Port", PortED);
    form->addRow("Address", AddressED);
    lay->addLayout(form);
    BoardLBL = new QLabel(this);
    BoardLBL->setObjectName("BoardLBL");
    BoardLBL->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BoardLBL->setWordWrap(true);
    QrLBL = new QLabel(this);
    QrLBL->setObjectName("QrLBL");
    QrLBL->setAlignment(Qt::AlignCenter);
    lay->addWidget(BoardLBL);
    lay->addWidget(QrLBL, 1);
    auto *buttons = new QHBoxLayout;
    OKBTN = new QPushButton("OK", this);
    OKBTN->setObjectName("OKBTN");
    OKBTN->setDefault(true);
    CancelBTN = new QPushButton("Cancel", this);
    CancelBTN->setObjectName("CancelBTN");
    buttons->addStretch(1);
    buttons->addWidget(OKBTN);
    buttons->addWidget(CancelBTN);
    lay->addLayout(buttons);
    connect(OKBTN, &QPushButton::clicked, this, &TWebBoardsForm::OKBTNClick);
    connect(CancelBTN, &QPushButton::clicked, this, &QDialog::reject);

    const TWebSettings s = boards->Settings();
    EnabledCB->setChecked(s.Enabled);
    PortED->setValue(s.Port);
    AddressED->setText(s.Address);
    // Shows the server's current state, not what is typed in the fields.
    showAddress();
}

void TWebBoardsForm::showAddress()
{
    const QString address = m_boards->BoardAddress();
    if (address.isEmpty()) {
        BoardLBL->setText(m_boards->Problem());
        QrLBL->clear();
        return;
    }
    BoardLBL->setText("Open the board on a TV, laptop or phone on this network:\n" + address +
                      "\n\nAll pages and the racer search:\n" + address.left(address.size() - 6) + "/");
    // If the address cannot be encoded, the image is null and the label shows an empty pixmap.
    QrLBL->setPixmap(QPixmap::fromImage(QrCodeImage(address, 6)));
}

void TWebBoardsForm::OKBTNClick()
{
    // A fresh TWebSettings is filled from the fields. Any other member keeps its default value,
    // not the current setting.
    TWebSettings s;
    s.Enabled = EnabledCB->isChecked();
    s.Port = PortED->value();
    s.Address = AddressED->text().trimmed();
    const QString problem = m_boards->Apply(s);
    // The address is redrawn before the error is shown. Apply has already saved the settings, so
    // the dialog stays open with the server's new state for another try.
    showAddress();
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    accept();
}
