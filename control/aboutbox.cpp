/*
 * Builds and opens the About box, a rich-text message with the release, the Qt version built
 * against and the one running, and the paths of this installation's database settings, data folder
 * and window settings. It opens without blocking, deletes itself on close, and the returned
 * pointer is valid until then.
 */
#include "aboutbox.h"

#include "environment.h"
#include "version.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QtGlobal>

QMessageBox *ShowAboutBox(QWidget *parent)
{
    // Paths are set into rich text, so they are escaped: a folder name with "&" or "<" would
    // otherwise be read as markup.
    const auto path = [](const QString &p) { return QDir::toNativeSeparators(p).toHtmlEscaped(); };
    const QString text =
        QString("<h3>Velloran %1</h3>"
                "<p>Race control for meets of gravity-powered model cars on a four-lane track: the roster, "
                "an optimised heat schedule, the heats and stages to a champion, staging sheets and "
                "display boards.</p>"
                "<p>Built with Qt %2 (running on Qt %3) and Firebird 3.</p>"
                "<p>Database settings: %4<br>Database and log folder: %5<br>Window settings: %6</p>")
            .arg(VelloranVersion(), QT_VERSION_STR, qVersion(), path(Env::DBIniFileName), path(Env::DataDir),
                 path(Env::UserIniFileName));
    auto *box = new QMessageBox(QMessageBox::Information, "About Velloran", text, QMessageBox::Ok, parent);
    box->setObjectName("AboutBox");
    box->setTextFormat(Qt::RichText);
    // The application icon, at 64 pixels, replaces the information icon only when one is set.
    if (!QApplication::windowIcon().isNull())
        box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}
