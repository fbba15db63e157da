#pragma once
#include "treportdefinition.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QWidget;
class TFontSetting;
class TStringGrid;

// The Report Definition Form: page settings of the printed reports. Its
// settings section is its objectName, which it changes to switch between the
// profiles "aWorkFrm" (its design name), "ReportForm" (staging sheets) and
// "TieList" (the Sweet 16 tie list). Lives for the whole run.
class TaWorkFrm : public QDialog, public TReportDefinition
{
    Q_OBJECT
public:
    explicit TaWorkFrm(QWidget *parent = nullptr);
    ~TaWorkFrm() override;

    // TReportDefinition
    void LoadProfile() override;
    void SwitchProfile(const QString &name) override;
    int TitleShade() override;
    void ApplyMargins(TReportSurface &surface) override;
    void ApplyTitleFont(TReportSurface &surface) override;
    void ApplyBodyFont(TReportSurface &surface) override;

    QString Profile() const { return objectName(); }
    // Why the values shown cannot be stored (margins that are no number, a
    // title shade outside 0..255), and the field at fault; empty when they can.
    QString CheckValues(QLineEdit **field = nullptr);

    QLineEdit *TM;
    QLineEdit *LM;
    QLineEdit *RM;
    QLineEdit *BM;
    QLineEdit *TitleShadeED;
    QLineEdit *DateFormatED;
    QButtonGroup *OrientationRG;
    TFontSetting *FontDlg;
    TFontSetting *TitleFontDLG;
    QWidget *SpacePNL;
    TStringGrid *SpaceSG;
    QLineEdit *SpaceValueEd;
    QWidget *DatePNL;
    QButtonGroup *DateFormatRG;
    QPushButton *FontBTN;
    QPushButton *TitleFontBTN;
    QPushButton *SpacingBTN;
    QPushButton *SetDateBTN;
    QPushButton *DateOkBTN;
    QPushButton *DateCancelBTN;
    QMenuBar *MainMenu;
    QAction *Cancel1;
    QAction *OK1;

    // The patterns the date-format picker writes, by item.
    static const QStringList DatePatterns;

    void FontBTNClick();
    void TitleFontBTNClick();
    void SpacingBTNClick();
    void TitleShadeEDExit();
    void SetDateBTNClick();
    void DateOkBTNClick();
    void DateCancelBTNClick();
    void OK1Click();
    void Cancel1Click();

    // Every way of closing the window ends here: the values shown are saved
    // under the profile held.
    void done(int result) override;

private:
    void storeSpacing();
    void clampStoredTitleShade();
};

// The report definition window of the running program (created at start-up).
extern TaWorkFrm *aWorkFrm;

// "Format": opens the report definition window modally with the profile it holds.
void ShowReportFormat();

// The message after a report that stopped because a page had no room for a line.
QString ReportDidNotFitText();
