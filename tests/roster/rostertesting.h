#pragma once
// Small helpers shared by the roster and main-window tests.
#include "tdbgrid.h"
#include "tdmo.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMenuBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

// Rows of a query on the data module's own connection: inside an open
// editor visit this sees the visit's uncommitted changes. NULL reads "<null>".
inline QList<QStringList> Rows(const QString &sql)
{
    QList<QStringList> rows;
    QSqlQuery q(DMO->MainDB);
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return rows;
    }
    while (q.next()) {
        QStringList r;
        for (int i = 0; i < q.record().count(); ++i)
            r << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        rows << r;
    }
    return rows;
}

inline int Count(const QString &sql)
{
    const auto rows = Rows(sql);
    return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
}

// Clicks a command of a menu bar as the operator does.
inline void ClickMenu(QMenuBar *bar, QAction *action)
{
    const QRect r = bar->actionGeometry(action);
    QVERIFY2(r.isValid(), qPrintable(action->text()));
    QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
}

inline void WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs fn on the modal window of type T once it is up (within the caller's
// exec()).
template <typename T, typename Fn> void WhenModal(Fn fn)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

// Rows as "a|b|c" texts, for compact comparisons.
inline QStringList Joined(const QList<QStringList> &rows)
{
    QStringList out;
    for (const QStringList &r : rows)
        out << r.join('|');
    return out;
}

// Clicks the title of the grid column showing field.
inline void ClickTitle(TDBGrid *grid, const QString &field)
{
    QHeaderView *h = grid->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(grid->FieldColumn(field)) + 5, h->height() / 2));
}
