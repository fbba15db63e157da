#pragma once
#include <QHostAddress>
#include <QMainWindow>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimer;
class QUdpSocket;
class TRequestServer;
class TColorSetting;
class TFontSetting;
class TStringGrid;

// How a station is run. The defaults are the behaviour at the track; the rest
// exists for networks that need a directed broadcast and for tests.
struct TStationOptions
{
    // Where announcements go (--announce-to).
    QHostAddress AnnounceTo = QHostAddress(QStringLiteral("255.255.255.255"));
    // The address the request server listens on and announcements are sent
    // from (--listen); a test gives each station its own loopback address.
    QHostAddress ListenAddress = QHostAddress::AnyIPv4;
    // The token reset interval (--token-reset-ms, for tests).
    int TokenResetMs = 30000;
    // Print "applied <UpdateId> <status>" on standard output whenever an
    // update is applied, followed by "grid <UpdateId> <rows>" when the grid
    // is shown (--print-applied, for tests and benchmarks).
    bool PrintApplied = false;
};

// The display station's window: serves RACE requests on TCP port 24001,
// announces its token once a second on UDP (from port 24025 to port 24000)
// and shows each received board in the layout its status selects.
class TRemoteMain : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr quint16 RequestPort = 24001;
    static constexpr quint16 AnnouncePort = 24000;
    static constexpr quint16 AnnounceSourcePort = 24025;
    static constexpr int MaxLogLength = 20000;
    // Never equal to a 36-character update id.
    static inline const QString NoBoardToken = QStringLiteral("NO-BOARD");

    explicit TRemoteMain(const TStationOptions &options = {}, QWidget *parent = nullptr);
    ~TRemoteMain() override;

    // The status table: the index selects the layout.
    static const QStringList &StatusNames();

    QString StationToken;

    QTabWidget *PageControl1;
    QLabel *Panel3;
    TStringGrid *SG1;
    QTextEdit *Memo1;
    QPlainTextEdit *ComMemo;
    QPushButton *Button3;
    QLabel *ReadyPNL;
    TFontSetting *FontDialog1;
    TColorSetting *StageColor;
    TColorSetting *FinishColor;
    TRequestServer *RemoteDataAS;
    QUdpSocket *WSocket;
    QTimer *Timer1;
    QTimer *ConectionTMR;

    // False when the request server could not listen (port taken).
    bool IsServing() const;
    QString ServerError() const;

    // Layout of a status table index (0..6).
    void ApplyLayout(int index);
    // Log: inserted as the first line, or appended at the end.
    void LogFirst(const QString &line);
    void LogLast(const QString &line);

    void Timer1Timer();
    void ConectionTMRTimer();
    void Close1Click();
    void Font1Click();
    void StageColor1Click();
    void FinishColor1Click();
    void BorderStyle1Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class TcsRace;
    void applyBoardFont();
    void setMemoAlignment(Qt::Alignment a);
    void setGridBackground(const QColor &c);
    void fitGridColumns();
    void afterApplied(const QString &updateId, const QString &status);

    TStationOptions m_options;
    bool m_shownOnce = false;
};
