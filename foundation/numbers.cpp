/*
 * Turns operator-typed text into numbers: CleanNumberText strips it to one sign, one point and
 * digits, CleanIntegerText also drops the fraction, and TextToInt and TextToReal convert the
 * result.
 */
#include "numbers.h"

#include <QLocale>

void CleanNumberText(QString &text)
{
    const qsizetype plus = text.indexOf('+');
    const qsizetype minus = text.indexOf('-');
    // Whichever sign comes first wins: "(7-)" holds only "-", so it ends as "-7".
    const bool negative = minus >= 0 && (plus < 0 || minus < plus);
    text.remove('+');
    text.remove('-');
    if (negative)
        text.prepend('-');

    const qsizetype dot = text.indexOf('.');
    if (dot >= 0) {
        text.remove('.');
        text.insert(qMin(dot, text.size()), '.');
    }

    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (c == '-' || c == '.' || (c >= '0' && c <= '9'))
            kept += c;
    text = kept.isEmpty() ? QStringLiteral("0") : kept;
}

void CleanIntegerText(QString &text)
{
    CleanNumberText(text);
    const qsizetype dot = text.indexOf('.');
    // Cuts rather than rounds, so "3.9" becomes "3" and "-.5" becomes "-", which toInt rejects,
    // giving 0.
    if (dot >= 0)
        text.truncate(dot);
}

int TextToInt(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QString s = text;
    CleanIntegerText(s);
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    return ok ? v : 0;
}

double TextToReal(const QString &text)
{
    if (text.isEmpty())
        return 0.0;
    QString s = text;
    CleanNumberText(s);
    bool ok = false;
    // The C locale always reads "." as the decimal point, whatever the system locale is.
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok)
        throw EConvertError(("'" + s + "' is not a valid floating point value").toStdString());
    return v;
}

QString IntToText(int n)
{
    return QString::number(n);
}
