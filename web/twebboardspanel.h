#pragma once
#include <QDialog>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TWebBoards;

// The main window's view of the web boards: the board's address (or why
// there is none) and a button to the settings and the QR code.
class TWebBoardsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TWebBoardsPanel(TWebBoards *boards, QWidget *parent = nullptr);

    QLabel *AddressLBL;
    QPushButton *WebBoardsBTN;

    void WebBoardsBTNClick();

private:
    void showState();

    TWebBoards *m_boards;
};

// The web boards' settings with the board's address and its QR code, for a
// phone to open.
class TWebBoardsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TWebBoardsForm(TWebBoards *boards, QWidget *parent = nullptr);

    QCheckBox *EnabledCB;
    QSpinBox *PortED;
    QLineEdit *AddressED;
    QLabel *QrLBL;
    QLabel *BoardLBL;
    QPushButton *OKBTN;
    QPushButton *CancelBTN;

    void OKBTNClick();

private:
    void showAddress();

    TWebBoards *m_boards;
};
