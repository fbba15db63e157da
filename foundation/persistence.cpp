/*
 * Saves and restores a window's geometry and the state of its named controls in a settings file,
 * one section per window. SaveWindowTo and RestoreWindowFrom handle Height, Width, Top and Left,
 * then walk the list collectControls builds and pass each object to saveControl or restoreControl.
 * Those two test kinds in the same order and key each control by its name. Colours travel as
 * 0x00BBGGRR integers, dates as real day counts, and fonts as a group of keys prefixed with the
 * setting's name.
 */
#include "persistence.h"
#include "commatext.h"
#include "environment.h"
#include "inifile.h"
#include "messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

// A missing property gives an invalid QVariant, and toInt on it, or on any value that does not
// convert, gives 0.
int ControlTag(const QObject *control)
{
    return control->property("tag").toInt();
}

void SetControlTag(QObject *control, int tag)
{
    control->setProperty("tag", tag);
}

TFontSetting::TFontSetting(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

bool TFontSetting::Execute(QWidget *parent)
{
    return Prompter().ChooseFont(parent, font);
}

TColorSetting::TColorSetting(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

bool TColorSetting::Execute(QWidget *parent)
{
    return Prompter().ChooseColor(parent, color);
}

// Red goes in the low byte: pure red gives 255, pure blue 0xFF0000 (16711680); alpha is dropped.
int ColorToInt(const QColor &color)
{
    const QRgb rgb = color.rgb();
    return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
}

// Unpacks the bytes in the same order, so IntToColor(255) is red; an invalid QColor signals a
// value out of range, and callers test isValid before using it.
QColor IntToColor(int value)
{
    if (value < 0 || value > 0xFFFFFF)
        return QColor();
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// A window with no objectName and class TMainForm gets section "MainForm"; a class named just "T"
// keeps its name because of the size check.
QString WindowSection(const QWidget *window)
{
    if (!window->objectName().isEmpty())
        return window->objectName();
    QString name = QString::fromLatin1(window->metaObject()->className());
    if (name.size() > 1 && name.startsWith('T'))
        name.remove(0, 1);
    return name;
}

namespace {
const QDate kDayZero(1899, 12, 30);

// Settings that take part: named objects of this window, in creation order,
// depth first, leaving out other windows and Qt's inner parts. The inner
// parts are still walked through: a tab widget keeps its pages in one
// ("qt_tabwidget_stackedwidget"), and the controls on them are ours. Keys are
// the plain control names, so a control keeps its key wherever it sits.
void collectControls(const QObject *parent, QList<QObject *> &out)
{
    for (QObject *child : parent->children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && w->isWindow())
            continue;
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            out << child;
        collectControls(child, out);
    }
}

bool isTextEdit(const QObject *o)
{
    return qobject_cast<const QLineEdit *>(o) || qobject_cast<const QTextEdit *>(o) ||
           qobject_cast<const QPlainTextEdit *>(o);
}

bool isChart(const QObject *o)
{
    // Tests by class name, so this file needs no Qt Charts header; both the plain and the
    // namespaced class name are accepted.
    return o->inherits("QChartView") || o->inherits("QtCharts::QChartView");
}

bool isPanel(const QObject *o)
{
    // The metaObject must be exactly QWidget's or QFrame's, so subclasses such as QLabel (a
    // QFrame) are not panels, while any QGroupBox subclass is.
    const QMetaObject *m = o->metaObject();
    return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject ||
           qobject_cast<const QGroupBox *>(o);
}

// A text grid (TStringGrid) is a QTableWidget and keeps nothing.
const QTableView *dataGrid(const QObject *o)
{
    if (qobject_cast<const QTableWidget *>(o))
        return nullptr;
    return qobject_cast<const QTableView *>(o);
}

bool ownsLayout(const QTableView *grid)
{
    // A grid without the property owns its layout; only an explicit false sends it to the
    // column-width branch.
    const QVariant v = grid->property("ownLayout");
    return !v.isValid() || v.toBool();
}

QString text(const QObject *o)
{
    if (auto *e = qobject_cast<const QLineEdit *>(o))
        return e->text();
    if (auto *e = qobject_cast<const QTextEdit *>(o))
        return e->toPlainText();
    return qobject_cast<const QPlainTextEdit *>(o)->toPlainText();
}

void setText(QObject *o, const QString &t)
{
    if (auto *e = qobject_cast<QLineEdit *>(o))
        e->setText(t);
    else if (auto *e = qobject_cast<QTextEdit *>(o))
        e->setPlainText(t);
    else
        qobject_cast<QPlainTextEdit *>(o)->setPlainText(t);
}

int checkedIndex(const QButtonGroup *group)
{
    // With nothing checked, checkedButton is null and indexOf gives -1, the value stored for no
    // selection.
    return int(group->buttons().indexOf(group->checkedButton()));
}

bool inExtent(int v)
{
    return v >= -kMaxWindowExtent && v <= kMaxWindowExtent;
}

int readExtent(const TIniFile &file, const QString &section, const QString &key, int def)
{
    // A stored 99999 lies outside the allowed extent and yields def instead.
    const int v = file.ReadInteger(section, key, def);
    return inExtent(v) ? v : def;
}

double dateToDays(const QDateTime &dt)
{
    // 1900-01-01 at 12:00 gives 2 whole days plus 43200000 / 86400000, so 2.5.
    const double days = double(kDayZero.daysTo(dt.date()));
    return days + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime daysToDate(double days)
{
    // Floor keeps the fraction non-negative: -0.25 becomes day -1 (1899-12-29) plus 0.75 of a day,
    // 18:00.
    const double whole = std::floor(days);
    const QDate date = kDayZero.addDays(qint64(whole));
    // The clamp keeps rounding from reaching 86400000 ms, which is past the last millisecond of a
    // day.
    const int msecs = qBound(0, int(std::lround((days - whole) * 86400000.0)), 86399999);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs));
}

// Years 1 to 9999: what a date picker can show.
bool plausibleDays(double days)
{
    return days >= -693593.0 && days < 2958466.0;
}

QString gridWidths(const QTableView *grid)
{
    QStringList widths;
    for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
        widths << QString::number(grid->columnWidth(c));
    return CommaText(widths);
}

void setGridWidths(QTableView *grid, const QString &value)
{
    const QStringList widths = ReadCommaText(value);
    // Stops at the shorter of the stored list and the current column count, so extra stored
    // entries go unused; entries that are not integers or lie outside 0..kMaxWindowExtent are
    // skipped.
    for (int c = 0; c < widths.size() && c < grid->horizontalHeader()->count(); ++c) {
        bool ok = false;
        const int w = widths[c].toInt(&ok);
        if (ok && w >= 0 && w <= kMaxWindowExtent)
            grid->setColumnWidth(c, w);
    }
}

// Most branches read with the control's current value as default, so a missing key leaves it as it
// is; panels, combo boxes and tab widgets use fixed defaults instead.
void restoreControl(TIniFile &file, const QString &section, QObject *o)
{
    const QString name = o->objectName();
    // Only the exact mark counts here; a chart takes part with any non-zero tag.
    const bool marked = ControlTag(o) == kPersistMark;
    if (isTextEdit(o)) {
        if (marked)
            setText(o, file.ReadString(section, name, text(o)));
    } else if (auto *c = qobject_cast<TColorSetting *>(o)) {
        const QColor stored = IntToColor(file.ReadInteger(section, name, ColorToInt(c->color)));
        if (stored.isValid())
            c->color = stored;
    } else if (auto *f = qobject_cast<TFontSetting *>(o)) {
        ReadFont(file, section, f);
    } else if (isChart(o)) {
        auto *w = static_cast<QWidget *>(o);
        if (ControlTag(o) != 0)
            w->resize(w->width(), qMax(0, readExtent(file, section, name, w->height())));
    } else if (auto *t = qobject_cast<QTimer *>(o)) {
        // The key is read even for an unmarked timer, but only a marked one takes the value, and a
        // negative interval is ignored.
        const int v = file.ReadInteger(section, name, t->interval());
        if (marked && v >= 0)
            t->setInterval(v);
    } else if (auto *g = qobject_cast<QButtonGroup *>(o)) {
        if (!marked)
            return;
        const int index = file.ReadInteger(section, name, checkedIndex(g));
        const QList<QAbstractButton *> buttons = g->buttons();
        if (index >= 0 && index < buttons.size()) {
            buttons[index]->setChecked(true);
        } else if (index == -1 && g->checkedButton()) {
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // switched off for the change and then put back.
            const bool exclusive = g->exclusive();
            g->setExclusive(false);
            g->checkedButton()->setChecked(false);
            g->setExclusive(exclusive);
        }
    } else if (auto *cb = qobject_cast<QCheckBox *>(o)) {
        if (marked)
            cb->setChecked(file.ReadBool(section, name, cb->isChecked()));
    } else if (isPanel(o)) {
        if (!marked)
            return;
        auto *w = static_cast<QWidget *>(o);
        // A missing or out-of-range size reads as 20, not the current size.
        const int width = readExtent(file, section, name + "_W", 20);
        const int height = readExtent(file, section, name + "_H", 20);
        const QWidget *parent = w->parentWidget();
        // A width wider than the parent, or a panel with no parent widget, keeps its current
        // width; the height below is applied regardless.
        if (parent && width <= parent->width())
            w->resize(qMax(0, width), w->height());
        w->resize(w->width(), qMax(0, height));
    } else if (auto *rb = qobject_cast<QRadioButton *>(o)) {
        if (marked)
            rb->setChecked(file.ReadBool(section, name, rb->isChecked()));
    } else if (auto *grid = const_cast<QTableView *>(dataGrid(o)); grid && ownsLayout(grid)) {
        const QString state = file.ReadString(section, name, QString());
        if (marked && !state.isEmpty())
            grid->horizontalHeader()->restoreState(QByteArray::fromBase64(state.toLatin1()));
    } else if (auto *d = qobject_cast<QDateTimeEdit *>(o)) {
        // A stored day count outside years 1..9999 is ignored.
        const double days = file.ReadFloat(section, name, dateToDays(d->dateTime()));
        if (marked && plausibleDays(days))
            d->setDateTime(daysToDate(days));
    } else if (grid) {
        if (marked && grid->model())
            setGridWidths(grid, file.ReadString(section, name, gridWidths(grid)));
    } else if (auto *combo = qobject_cast<QComboBox *>(o)) {
        if (!marked)
            return;
        // A missing key reads -1, and any index outside 0..count-1 also becomes -1, leaving the
        // combo box with no current item.
        const int index = file.ReadInteger(section, name, -1);
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    } else if (auto *tabs = qobject_cast<QTabWidget *>(o)) {
        if (!marked)
            return;
        // A missing key selects the first page; an index outside the pages keeps the current one.
        const int index = file.ReadInteger(section, name, 0);
        if (index >= 0 && index < tabs->count())
            tabs->setCurrentIndex(index);
    }
}

void saveControl(TIniFile &file, const QString &section, QObject *o)
{
    const QString name = o->objectName();
    const bool marked = ControlTag(o) == kPersistMark;
    if (isTextEdit(o)) {
        if (marked)
            file.WriteString(section, name, text(o));
    } else if (auto *c = qobject_cast<TColorSetting *>(o)) {
        file.WriteInteger(section, name, ColorToInt(c->color));
    } else if (auto *f = qobject_cast<TFontSetting *>(o)) {
        WriteFont(file, section, f);
    } else if (isChart(o)) {
        if (ControlTag(o) != 0)
            file.WriteInteger(section, name, static_cast<QWidget *>(o)->height());
    } else if (auto *t = qobject_cast<QTimer *>(o)) {
        if (marked)
            file.WriteInteger(section, name, t->interval());
    } else if (auto *g = qobject_cast<QButtonGroup *>(o)) {
        if (marked)
            file.WriteInteger(section, name, checkedIndex(g));
    } else if (auto *cb = qobject_cast<QCheckBox *>(o)) {
        if (marked)
            file.WriteBool(section, name, cb->isChecked());
    } else if (isPanel(o)) {
        if (!marked)
            return;
        auto *w = static_cast<QWidget *>(o);
        file.WriteInteger(section, name + "_W", w->width());
        file.WriteInteger(section, name + "_H", w->height());
    } else if (auto *rb = qobject_cast<QRadioButton *>(o)) {
        if (marked)
            file.WriteBool(section, name, rb->isChecked());
    } else if (auto *grid = dataGrid(o); grid && ownsLayout(grid)) {
        // Header state is binary, so it is stored as base64 in Latin1 text.
        file.WriteString(section, name,
                         QString::fromLatin1(grid->horizontalHeader()->saveState().toBase64()));
    } else if (auto *d = qobject_cast<QDateTimeEdit *>(o)) {
        file.WriteFloat(section, name, dateToDays(d->dateTime()));
    } else if (grid) {
        if (marked && grid->model())
            file.WriteString(section, name, gridWidths(grid));
    } else if (auto *combo = qobject_cast<QComboBox *>(o)) {
        if (marked)
            file.WriteInteger(section, name, combo->currentIndex());
    } else if (auto *tabs = qobject_cast<QTabWidget *>(o)) {
        if (marked)
            file.WriteInteger(section, name, tabs->currentIndex());
    }
}

bool styleOn(const TIniFile &file, const QString &section, const QString &key, bool current)
{
    // Only the exact text "True" is on: "true" or "1" read as off, and a missing key falls back to
    // the current style.
    return file.ReadString(section, key, current ? "True" : "False") == QLatin1String("True");
}
} // namespace

void ReadFont(TIniFile &file, const QString &section, TFontSetting *dialog)
{
    const QString name = dialog->objectName();
    QFont &font = dialog->font;
    const QString family = file.ReadString(section, name + "FontName", font.family());
    if (!family.isEmpty())
        font.setFamily(family);
    // pointSize is -1 for a font sized in pixels, so QFontInfo supplies the resolved point size;
    // WriteFont uses the same fallback.
    const int current = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
    const int size = file.ReadInteger(section, name + "FontSize", current);
    // Sizes beyond this are garbage; drawing them would take forever.
    if (size > 0 && size <= 1000)
        font.setPointSize(size);
    // The colour belongs to the setting, not the font, and goes under <name>FontColor; an
    // out-of-range stored value leaves it as it was.
    const QColor color = IntToColor(file.ReadInteger(section, name + "FontColor", ColorToInt(dialog->color)));
    if (color.isValid())
        dialog->color = color;
    font.setItalic(styleOn(file, section, name + "Italic", font.italic()));
    font.setBold(styleOn(file, section, name + "Bold", font.bold()));
    font.setUnderline(styleOn(file, section, name + "Underline", font.underline()));
}

void WriteFont(TIniFile &file, const QString &section, const TFontSetting *dialog)
{
    const QString name = dialog->objectName();
    const QFont &font = dialog->font;
    auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    file.WriteString(section, name + "FontName", font.family());
    file.WriteInteger(section, name + "FontSize",
                      font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize());
    file.WriteInteger(section, name + "FontColor", ColorToInt(dialog->color));
    file.WriteString(section, name + "Italic", flag(font.italic()));
    file.WriteString(section, name + "Bold", flag(font.bold()));
    file.WriteString(section, name + "Underline", flag(font.underline()));
}

void RestoreWindowFrom(TIniFile &file, const QString &section, QWidget *window)
{
    try {
        // Height and width are set one at a time, each resize keeping the other dimension; a
        // missing or out-of-range value keeps the current size.
        window->resize(window->width(), qMax(0, readExtent(file, section, "Height", window->height())));
        window->resize(qMax(0, readExtent(file, section, "Width", window->width())), window->height());
        // Position defaults to 20 rather than the current place, so a window with no stored Top or
        // Left opens at 20, 20.
        window->move(window->x(), readExtent(file, section, "Top", 20));
        window->move(readExtent(file, section, "Left", 20), window->y());
        QList<QObject *> controls;
        collectControls(window, controls);
        for (QObject *o : controls)
            restoreControl(file, section, o);
    } catch (...) {
        // Settings are best effort: keep what was applied.
    }
}

void SaveWindowTo(TIniFile &file, const QString &section, QWidget *window)
{
    try {
        file.WriteInteger(section, "Height", window->height());
        file.WriteInteger(section, "Width", window->width());
        file.WriteInteger(section, "Top", window->y());
        file.WriteInteger(section, "Left", window->x());
        QList<QObject *> controls;
        collectControls(window, controls);
        for (QObject *o : controls)
            saveControl(file, section, o);
    } catch (...) {
    }
}

void RestoreWindow(QWidget *window)
{
    TIniFile file(Env::UserIniFileName);
    RestoreWindowFrom(file, WindowSection(window), window);
}

void SaveWindow(QWidget *window)
{
    TIniFile file(Env::UserIniFileName);
    SaveWindowTo(file, WindowSection(window), window);
    // SaveWindowTo leaves UpdateFile to its caller; here it follows the writes for the whole
    // window.
    file.UpdateFile();
}

bool DebugMode()
{
    // Reads DBIniFileName, not the per-user file; "true" in lower case reads as off.
    const TIniFile file(Env::DBIniFileName);
    return file.ReadString("Debug", "mode", "False") == QLatin1String("True");
}
