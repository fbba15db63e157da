/*
 * Turns TResultTable data into CSV text and files, and into spreadsheet workbooks through
 * libxlsxwriter. Each file is written under another name and put in place only when complete.
 * csvField does the CSV quoting. failure and fail build the shared error text and store it only
 * when the caller passed a pointer. MeetSheets gathers the four tables of a meet workbook from one
 * TMeetData, so the sheets agree with each other.
 */
#include "tresultexport.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace {
QString csvField(const QString &text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    // Leading or trailing whitespace forces quotes so a spreadsheet keeps it: a field " 12" is
    // written with quotes around it.
    bool quote = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    for (QChar c : text)
        quote = quote || special.contains(c);
    if (!quote)
        return text;
    // Inner quotes are doubled: a"b becomes "a""b" with the outer quotes added.
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

QString failure(const QString &fileName, const QString &why)
{
    return QStringLiteral("Cannot write the file %1: %2").arg(QDir::toNativeSeparators(fileName), why);
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Characters a spreadsheet shows; a cell never gets wider than 60.
double columnWidth(const TResultTable &t, int c)
{
    // The width starts at the title length and grows to the longest cell text, plus 2, clamped to
    // 6..60. Longest text 10 gives 12. A 3-letter title with no longer cells gives 5, raised to 6.
    // An 80-character cell gives 60.
    qsizetype chars = t.Columns.at(c).Title.size();
    for (int r = 0; r < t.Rows.size(); ++r)
        chars = std::max(chars, t.CellText(r, c).size());
    return std::min<double>(60, std::max<double>(6, double(chars) + 2));
}
} // namespace

QByteArray TResultExport::CsvText(const TResultTable &table)
{
    QString text;
    QStringList fields;
    for (const TResultColumn &c : table.Columns)
        fields << csvField(c.Title);
    text += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (int r = 0; r < table.Rows.size(); ++r) {
        fields.clear();
        for (int c = 0; c < table.Columns.size(); ++c)
            fields << csvField(table.CellText(r, c));
        text += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool TResultExport::WriteCsv(const TResultTable &table, const QString &fileName, QString *error)
{
    // QSaveFile writes to a temporary file and replaces fileName only on commit, so any early
    // return leaves the old file untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, failure(fileName, file.errorString()));
    const QByteArray bytes = CsvText(table);
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        // The error text is saved before cancelWriting, which makes the uncommitted data be
        // discarded.
        file.cancelWriting();
        return fail(error, failure(fileName, why));
    }
    if (!file.commit())
        return fail(error, failure(fileName, file.errorString()));
    return true;
}

bool TResultExport::WriteWorkbook(const QList<TSheet> &sheets, const QString &fileName, QString *error)
{
    const QFileInfo target(fileName);
    // A folder name is rejected before any file is created.
    if (target.isDir())
        return fail(error, failure(fileName, QStringLiteral("it is a folder")));
    QString partName;
    {
        // Reserves a unique name beside the target; the writer opens it itself.
        QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                            QStringLiteral(".XXXXXX"));
        part.setAutoRemove(false);
        if (!part.open())
            return fail(error, failure(fileName, part.errorString()));
        partName = part.fileName();
    }
    const QByteArray partPath = QFile::encodeName(partName);

    lxw_workbook *book = workbook_new(partPath.constData());
    if (!book) {
        QFile::remove(partName);
        return fail(error, failure(fileName, QStringLiteral("the workbook could not be started")));
    }
    lxw_format *header = workbook_add_format(book);
    format_set_bold(header);
    QHash<int, lxw_format *> numberFormats;
    // Formats are cached, one per decimal count, and created on first use. Decimals 3 gives the
    // pattern "0.000" and 0 gives "0". The reference into the hash stores the new format in place.
    const auto numberFormat = [&](int decimals) {
        lxw_format *&f = numberFormats[decimals];
        if (!f) {
            f = workbook_add_format(book);
            const QByteArray pattern = decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
            format_set_num_format(f, pattern.constData());
        }
        return f;
    };
    QString problem;
    for (const TSheet &sheet : sheets) {
        const TResultTable &t = sheet.Table;
        // A null sheet means the name broke the workbook's naming rules. The loop stops, but the
        // workbook is still closed below and the reserved file is then removed.
        lxw_worksheet *ws = workbook_add_worksheet(book, sheet.Name.toUtf8().constData());
        if (!ws) {
            problem = QStringLiteral("the sheet name %1 is not allowed").arg(sheet.Name);
            break;
        }
        // Only the first error is kept as the reason; later writes still run.
        const auto check = [&](lxw_error e) {
            if (e != LXW_NO_ERROR && problem.isEmpty())
                problem = QString::fromUtf8(lxw_strerror(e));
        };
        for (int c = 0; c < t.Columns.size(); ++c) {
            check(worksheet_write_string(ws, 0, lxw_col_t(c), t.Columns.at(c).Title.toUtf8().constData(),
                                         header));
            check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), columnWidth(t, c), nullptr));
        }
        for (int r = 0; r < t.Rows.size(); ++r) {
            const QVariantList &row = t.Rows.at(r);
            // A row shorter than the column list leaves its remaining cells empty. Null cells are
            // skipped entirely.
            for (int c = 0; c < t.Columns.size() && c < row.size(); ++c) {
                const QVariant &v = row.at(c);
                const lxw_row_t xr = lxw_row_t(r + 1);
                if (v.isNull())
                    continue;
                // Doubles get their column's decimal format, and integers the default format.
                // Other values are written as text, unless the text is empty.
                if (v.typeId() == QMetaType::Double)
                    check(worksheet_write_number(ws, xr, lxw_col_t(c), v.toDouble(),
                                                 numberFormat(t.Columns.at(c).Decimals)));
                else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                    check(worksheet_write_number(ws, xr, lxw_col_t(c), v.toDouble(), nullptr));
                else if (!v.toString().isEmpty())
                    check(worksheet_write_string(ws, xr, lxw_col_t(c), v.toString().toUtf8().constData(),
                                                 nullptr));
            }
        }
        worksheet_freeze_panes(ws, 1, 0);
        if (!t.Columns.isEmpty())
            check(worksheet_autofilter(ws, 0, 0, lxw_row_t(t.Rows.size()), lxw_col_t(t.Columns.size() - 1)));
    }
    // The workbook is closed even after a problem. Its own error is reported only when nothing
    // failed earlier.
    const lxw_error closed = workbook_close(book);
    if (problem.isEmpty() && closed != LXW_NO_ERROR)
        problem = QString::fromUtf8(lxw_strerror(closed));
    // The reserved name is private to its owner; the export is read like any other file.
    if (problem.isEmpty())
        QFile::setPermissions(partName, target.exists() ? target.permissions()
                                                        : QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ReadGroup | QFile::ReadOther);
    // rename() replaces the old file in one step: readers see the old or the new one.
    if (problem.isEmpty() && std::rename(partPath.constData(), QFile::encodeName(fileName).constData()) != 0)
        problem = QString::fromLocal8Bit(std::strerror(errno));
    // On any failure the reserved file is removed, so neither a partial export nor the placeholder
    // remains.
    if (!problem.isEmpty()) {
        QFile::remove(partName);
        return fail(error, failure(fileName, problem));
    }
    return true;
}

QList<TResultExport::TSheet> TResultExport::MeetSheets(const TMeetData &data)
{
    return {{QStringLiteral("Roster"), TResultTable::Roster(data)},
            {QStringLiteral("Heat Results"), TResultTable::HeatResults(data)},
            {QStringLiteral("Standings"), TResultTable::Standings(TStandings::Compute(data), data.HasTimes)},
            {QStringLiteral("Stages"), TResultTable::Stages(data)}};
}
