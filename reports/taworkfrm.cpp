/*
 * Builds the report definition dialog in code: margin, title-shade and date-format fields, an
 * orientation group, font buttons, a hidden spacing-grid panel and a floating date picker. The
 * values live in the widgets themselves. SaveWindow and RestoreWindow move them to and from the
 * settings section named by objectName, with the spacing row carried as comma text in the hidden
 * SpaceValueEd. Every close passes through done, which saves. LoadProfile repairs a stored title
 * shade and rebuilds the spacing grid. Printing reads the settings back through TitleShade and the
 * Apply methods.
 */
#include "taworkfrm.h"

#include "applog.h"
#include "commatext.h"
#include "gridfiles.h"
#include "messages.h"
#include "numbers.h"
#include "persistence.h"
#include "treportsurface.h"
#include "tstringgrid.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

// Only the first window constructed registers here, and its destructor clears the pointer only if
// it still points to itself.
TaWorkFrm *aWorkFrm = nullptr;

// Indexed by the id of each DateFormatRG button, which is that button's position among the nine
// picker labels; the default "mm/dd/yy" is item 3.
const QStringList TaWorkFrm::DatePatterns = {
    "mmmm d, yyyy", "mmmm d, yyyy hh:nn", "mmmm d, yyyy hh:nn am/pm",
    "mm/dd/yy",     "mm/dd/yy hh:nn",     "mm/dd/yy hh:nn am/pm",
    "mm/dd/yyyy",   "mm/dd/yyyy hh:nn",   "mm/dd/yyyy hh:nn am/pm",
};

namespace {
constexpr int SpacingColumns = 10;
constexpr int LogLimit = 512000;

QLineEdit *markedEdit(QWidget *parent, const char *name, const QString &text)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    SetControlTag(e);
    return e;
}

TReportFont reportFont(const TFontSetting *s)
{
    TReportFont f;
    f.name = s->font.family();
    // Qt reports pointSizeF as -1 for a font set in pixels, so the pixel size is converted at 96
    // dpi: 13 px becomes 9.75 points.
    f.size = s->font.pointSizeF() > 0 ? s->font.pointSizeF() : s->font.pixelSize() * 72.0 / 96.0;
    f.color = s->color.rgba();
    f.bold = s->font.bold();
    f.italic = s->font.italic();
    f.underline = s->font.underline();
    return f;
}

// Thrown by TitleShade for a whole number outside 0..255.
class EShadeError : public std::range_error
{
public:
    using std::range_error::range_error;
};
} // namespace

TaWorkFrm::TaWorkFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aWorkFrm"));
    setWindowTitle(QStringLiteral("Report Definition Form"));
    if (!aWorkFrm)
        aWorkFrm = this;

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    Cancel1 = MainMenu->addAction(QStringLiteral("Cancel"));
    Cancel1->setObjectName(QStringLiteral("Cancel1"));
    OK1 = MainMenu->addAction(QStringLiteral("OK"));
    OK1->setObjectName(QStringLiteral("OK1"));

    TM = markedEdit(this, "TM", "1.0");
    LM = markedEdit(this, "LM", "1.0");
    RM = markedEdit(this, "RM", "1.0");
    BM = markedEdit(this, "BM", "1.0");
    TitleShadeED = markedEdit(this, "TitleShadeED", "5");
    DateFormatED = markedEdit(this, "DateFormatED", "mm/dd/yy");
    // Holds the spacing row as comma text for the settings file; never shown.
    SpaceValueEd = markedEdit(this, "SpaceValueEd", "0");
    SpaceValueEd->setVisible(false);

    FontBTN = new QPushButton(QStringLiteral("Font"), this);
    FontBTN->setObjectName(QStringLiteral("FontBTN"));
    TitleFontBTN = new QPushButton(QStringLiteral("Title Font"), this);
    TitleFontBTN->setObjectName(QStringLiteral("TitleFontBTN"));
    SpacingBTN = new QPushButton(QStringLiteral("Column Spacing"), this);
    SpacingBTN->setObjectName(QStringLiteral("SpacingBTN"));
    SetDateBTN = new QPushButton(QStringLiteral("Set"), this);
    SetDateBTN->setObjectName(QStringLiteral("SetDateBTN"));

    // Designed as 13 and 19 pixels high on a 96 dpi screen: 10 and 14 points.
    FontDlg = new TFontSetting(QStringLiteral("FontDlg"), this);
    FontDlg->font = QFont(QStringLiteral("Arial"), 10);
    FontDlg->color = Qt::black;
    TitleFontDLG = new TFontSetting(QStringLiteral("TitleFontDLG"), this);
    TitleFontDLG->font = QFont(QStringLiteral("Arial"), 14, QFont::Bold);
    TitleFontDLG->color = Qt::black;

    auto *orientationBox = new QGroupBox(QStringLiteral("Orientation"), this);
    auto *orientationLayout = new QVBoxLayout(orientationBox);
    OrientationRG = new QButtonGroup(this);
    OrientationRG->setObjectName(QStringLiteral("OrientationRG"));
    SetControlTag(OrientationRG);
    for (const char *item : {"Portrait", "Landscape", "Default"}) {
        auto *b = new QRadioButton(QLatin1String(item), orientationBox);
        OrientationRG->addButton(b);
        orientationLayout->addWidget(b);
    }
    // The third button, Default, starts checked.
    OrientationRG->buttons().at(2)->setChecked(true);

    auto *fields = new QGridLayout;
    const std::pair<const char *, QLineEdit *> rows[] = {
        {"Top Margin", TM},    {"Left Margin", LM},           {"Right Margin", RM},
        {"Bottom Margin", BM}, {"Title Shade", TitleShadeED}, {"Date Format", DateFormatED}};
    int r = 0;
    for (const auto &[label, edit] : rows) {
        fields->addWidget(new QLabel(QLatin1String(label), this), r, 0);
        fields->addWidget(edit, r, 1);
        ++r;
    }
    fields->addWidget(SetDateBTN, r, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(FontBTN);
    buttons->addWidget(TitleFontBTN);
    buttons->addWidget(SpacingBTN);
    buttons->addStretch();

    auto *top = new QHBoxLayout;
    top->addLayout(fields);
    top->addWidget(orientationBox);
    top->addLayout(buttons);

    // The spacing panel, shown at the bottom when asked for.
    SpacePNL = new QWidget(this);
    SpacePNL->setObjectName(QStringLiteral("SpacePNL"));
    auto *spaceLayout = new QVBoxLayout(SpacePNL);
    auto *spaceHeading = new QHBoxLayout;
    spaceHeading->addWidget(new QLabel(QStringLiteral("Column"), SpacePNL));
    spaceHeading->addStretch();
    spaceHeading->addWidget(new QLabel(QStringLiteral("Space Value: 100 = 1 inch"), SpacePNL));
    spaceLayout->addLayout(spaceHeading);
    SpaceSG = new TStringGrid(SpacePNL);
    SpaceSG->setObjectName(QStringLiteral("SpaceSG"));
    SpaceSG->setToolTip(QStringLiteral("Right Click for menu"));
    SpaceSG->setEditTriggers(QAbstractItemView::AllEditTriggers);
    SpaceSG->SetColCount(SpacingColumns);
    SpaceSG->SetRowCount(2);
    SpaceSG->SetFixedRows(1);
    spaceLayout->addWidget(SpaceSG);
    SpacePNL->setVisible(false);

    auto *main = new QVBoxLayout(this);
    main->setMenuBar(MainMenu);
    main->addLayout(top);
    main->addStretch();
    main->addWidget(SpacePNL);

    // The date-format picker floats over the window's top left corner.
    DatePNL = new QFrame(this);
    DatePNL->setObjectName(QStringLiteral("DatePNL"));
    static_cast<QFrame *>(DatePNL)->setFrameShape(QFrame::Panel);
    DatePNL->setAutoFillBackground(true);
    auto *dateLayout = new QVBoxLayout(DatePNL);
    auto *dateBox = new QGroupBox(QStringLiteral("Date Format"), DatePNL);
    auto *dateBoxLayout = new QVBoxLayout(dateBox);
    DateFormatRG = new QButtonGroup(this);
    DateFormatRG->setObjectName(QStringLiteral("DateFormatRG"));
    for (const char *item :
         {"January 1, 2000", "January 1, 2000 13:30", "January 1, 2000 1:30 PM", "01/01/00", "01/01/00 13:30",
          "01/01/00 1:30 PM", "01/01/2000", "01/01/2000 13:30", "01/01/2000 1:30 PM"}) {
        auto *b = new QRadioButton(QLatin1String(item), dateBox);
        // The id is the count of buttons already added, so ids run 0..8 in label order, matching
        // DatePatterns.
        DateFormatRG->addButton(b, DateFormatRG->buttons().size());
        dateBoxLayout->addWidget(b);
    }
    dateLayout->addWidget(dateBox);
    auto *dateButtons = new QHBoxLayout;
    DateCancelBTN = new QPushButton(QStringLiteral("Cancel"), DatePNL);
    DateCancelBTN->setObjectName(QStringLiteral("DateCancelBTN"));
    DateOkBTN = new QPushButton(QStringLiteral("OK"), DatePNL);
    DateOkBTN->setObjectName(QStringLiteral("DateOkBTN"));
    dateButtons->addWidget(DateCancelBTN);
    dateButtons->addWidget(DateOkBTN);
    dateLayout->addLayout(dateButtons);
    DatePNL->adjustSize();
    DatePNL->setVisible(false);

    // Enter in a field must not press a button of the form.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    connect(FontBTN, &QPushButton::clicked, this, &TaWorkFrm::FontBTNClick);
    connect(TitleFontBTN, &QPushButton::clicked, this, &TaWorkFrm::TitleFontBTNClick);
    connect(SpacingBTN, &QPushButton::clicked, this, &TaWorkFrm::SpacingBTNClick);
    connect(TitleShadeED, &QLineEdit::editingFinished, this, &TaWorkFrm::TitleShadeEDExit);
    connect(SetDateBTN, &QPushButton::clicked, this, &TaWorkFrm::SetDateBTNClick);
    connect(DateOkBTN, &QPushButton::clicked, this, &TaWorkFrm::DateOkBTNClick);
    connect(DateCancelBTN, &QPushButton::clicked, this, &TaWorkFrm::DateCancelBTNClick);
    connect(OK1, &QAction::triggered, this, &TaWorkFrm::OK1Click);
    connect(Cancel1, &QAction::triggered, this, &TaWorkFrm::Cancel1Click);

    // Column numbers over "000" size the grid's columns; then every value is 0.
    for (int c = 0; c < SpacingColumns; ++c) {
        SpaceSG->SetCell(c, 0, QString::number(c + 1));
        SpaceSG->SetCell(c, 1, QStringLiteral("000"));
    }
    FitGridColumns(SpaceSG);
    for (int c = 0; c < SpaceSG->ColCount(); ++c)
        SpaceSG->SetCell(c, 1, QStringLiteral("0"));

    resize(525, 288);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TaWorkFrm::~TaWorkFrm()
{
    if (aWorkFrm == this)
        aWorkFrm = nullptr;
}

// This must run before SaveWindow, because the grid's values reach the settings only through
// SpaceValueEd.
void TaWorkFrm::storeSpacing()
{
    SpaceValueEd->setText(CommaText(SpaceSG->Row(1)));
}

void TaWorkFrm::LoadProfile()
{
    // Fills the fields from the settings section named by the current objectName.
    RestoreWindow(this);
    clampStoredTitleShade();
    // The row is as wide as the grid currently is; after the stored fields are copied in, the grid
    // is set back to SpacingColumns columns, renumbered, and any blank value becomes "0".
    QStringList row(SpaceSG->ColCount());
    PutFieldsIntoRow(row, ReadCommaText(SpaceValueEd->text()));
    for (int c = 0; c < row.size(); ++c)
        SpaceSG->SetCell(c, 1, row.at(c));
    SpaceSG->SetColCount(SpacingColumns);
    for (int c = 0; c < SpacingColumns; ++c) {
        SpaceSG->SetCell(c, 0, QString::number(c + 1));
        if (SpaceSG->Cell(c, 1).trimmed().isEmpty())
            SpaceSG->SetCell(c, 1, QStringLiteral("0"));
    }
}

void TaWorkFrm::clampStoredTitleShade()
{
    // Earlier versions saved whatever the field held on OK; a shade outside
    // 0..255 would make every report fail, so it is taken within range.
    const QString text = TitleShadeED->text();
    bool ok = false;
    const qlonglong stored = text.trimmed().toLongLong(&ok);
    if (ok && stored >= 0 && stored <= 255)
        return;
    // An integer out of range is clamped, so 300 becomes 255 and -4 becomes 0. A non-number goes
    // through TextToInt first and is then clamped the same way.
    const int shade = int(qBound(0LL, ok ? stored : qlonglong(TextToInt(text)), 255LL));
    TitleShadeED->setText(QString::number(shade));
    AddLogLine(
        QStringLiteral("Title Shade \"%1\" of the report profile %2 is not a whole number from 0 to 255; "
                       "%3 is used")
            .arg(text, objectName())
            .arg(shade),
        LogLimit);
}

QString TaWorkFrm::CheckValues(QLineEdit **field)
{
    // Margins are checked in the order top, left, right, bottom, and only the first bad one is
    // reported; TextToReal throws EConvertError for a non-number.
    const std::pair<QLineEdit *, const char *> margins[] = {
        {TM, "Top Margin"}, {LM, "Left Margin"}, {RM, "Right Margin"}, {BM, "Bottom Margin"}};
    for (const auto &[edit, label] : margins) {
        try {
            TextToReal(edit->text());
        } catch (const EConvertError &) {
            if (field)
                *field = edit;
            return QStringLiteral("%1 must be a number of inches.").arg(QLatin1String(label));
        }
    }
    bool ok = false;
    // Strict like TitleShade: " 12 " passes after trimming, while "12.5" or "abc" fails. *field is
    // set only when a problem is returned.
    const int shade = TitleShadeED->text().trimmed().toInt(&ok);
    if (!ok || shade < 0 || shade > 255) {
        if (field)
            *field = TitleShadeED;
        return QStringLiteral("Title Shade must be a whole number from 0 to 255.");
    }
    return QString();
}

void TaWorkFrm::SwitchProfile(const QString &name)
{
    // The current values are saved under the old name before renaming; renaming first would write
    // them into the new profile's section.
    storeSpacing();
    SaveWindow(this);
    setObjectName(name);
    LoadProfile();
}

int TaWorkFrm::TitleShade()
{
    // Strict, unlike the lenient field: a bad value can only come from the
    // settings file, and printing must not go on with a guess.
    bool ok = false;
    const int shade = TitleShadeED->text().trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(TitleShadeED->text()).toStdString());
    if (shade < 0 || shade > 255)
        throw EShadeError("Range check error");
    return shade;
}

void TaWorkFrm::ApplyMargins(TReportSurface &surface)
{
    // TextToReal throws EConvertError for a margin that is no number, as CheckValues relies on.
    surface.SetLeftMargin(TextToReal(LM->text()));
    surface.SetRightMargin(TextToReal(RM->text()));
    surface.SetTopMargin(TextToReal(TM->text()));
    surface.SetBottomMargin(TextToReal(BM->text()));
    // The title font is applied as well, so the surface leaves this call using the title font.
    ApplyTitleFont(surface);
}

void TaWorkFrm::ApplyTitleFont(TReportSurface &surface)
{
    surface.SetFont(reportFont(TitleFontDLG));
}

void TaWorkFrm::ApplyBodyFont(TReportSurface &surface)
{
    surface.SetFont(reportFont(FontDlg));
}

void TaWorkFrm::FontBTNClick()
{
    FontDlg->Execute(this);
}

void TaWorkFrm::TitleFontBTNClick()
{
    TitleFontDLG->Execute(this);
}

void TaWorkFrm::SpacingBTNClick()
{
    SpacePNL->setVisible(!SpacePNL->isVisible());
}

void TaWorkFrm::TitleShadeEDExit()
{
    // Lenient, unlike clampStoredTitleShade: a value outside 0..255 becomes "0" rather than the
    // nearest bound, so 300 gives 0.
    const int n = TextToInt(TitleShadeED->text());
    TitleShadeED->setText(n >= 0 && n <= 255 ? QString::number(n) : QStringLiteral("0"));
}

void TaWorkFrm::SetDateBTNClick()
{
    // The picker is placed at the window's top left and raised above the other children so it
    // covers them.
    DatePNL->move(0, 0);
    DatePNL->raise();
    DatePNL->setVisible(true);
}

void TaWorkFrm::DateOkBTNClick()
{
    // checkedId is -1 when no item is checked, which leaves the field unchanged.
    const int item = DateFormatRG->checkedId();
    if (item >= 0 && item < DatePatterns.size())
        DateFormatED->setText(DatePatterns.at(item));
    DatePNL->setVisible(false);
}

void TaWorkFrm::DateCancelBTNClick()
{
    DatePNL->setVisible(false);
}

void TaWorkFrm::OK1Click()
{
    // The menu takes no focus, so a value just typed has not been corrected
    // by leaving its field: refuse it here rather than store what would make
    // every report fail.
    QLineEdit *field = nullptr;
    if (const QString problem = CheckValues(&field); !problem.isEmpty()) {
        ShowMsg(problem);
        // field is set whenever CheckValues returns a problem, so it can be focused here.
        field->setFocus();
        field->selectAll();
        return;
    }
    storeSpacing();
    SaveWindow(this);
    // accept also passes through done, which saves once more after correcting the shade.
    accept();
}

void TaWorkFrm::Cancel1Click()
{
    // Restores the stored values first; reject then passes through done, which saves, so
    // cancelling stores the profile as it was loaded, with any shade repair included.
    LoadProfile();
    reject();
}

void TaWorkFrm::done(int result)
{
    // Closing leaves the field too: the shade is corrected as on leaving it.
    TitleShadeEDExit();
    storeSpacing();
    SaveWindow(this);
    QDialog::done(result);
}

void ShowReportFormat()
{
    // Does nothing when no window exists; otherwise exec blocks until the dialog closes.
    if (aWorkFrm)
        aWorkFrm->exec();
}

QString ReportDidNotFitText()
{
    return QStringLiteral("The report stopped: a page has no room for its lines. "
                          "Check the margins and fonts under Format.");
}
