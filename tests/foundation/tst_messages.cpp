/*
 * Tests message helpers that go through a prompter installed with TPrompterScope. ShowMsg and
 * ShowNumber record messages, and ShowError records errors. ConfirmYesNo and AskYesNo record
 * questions and return the scripted answers in order. While a question is asked the pointer is the
 * arrow, and the override cursor in force before is put back afterwards. Without a prompter,
 * AskYesNo shows a real box whose default button answers No.
 */
#include "messages.h"

#include <QApplication>
#include <QtTest>

namespace {
// Answers like the scripted prompter and notes the pointer in force while asked.
class TPointerPrompter : public TScriptedPrompter
{
public:
    // One entry per question, holding the pointer shape seen while it was asked.
    QList<Qt::CursorShape> shapes;
    int Confirm(const QString &text) override
    {
        note();
        return TScriptedPrompter::Confirm(text);
    }
    int Ask(const QString &text) override
    {
        note();
        return TScriptedPrompter::Ask(text);
    }

private:
    // Having no override cursor is noted as the arrow.
    void note()
    {
        const QCursor *c = QApplication::overrideCursor();
        shapes << (c ? c->shape() : Qt::ArrowCursor);
    }
};
} // namespace

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void messagesGoThroughThePrompter()
    {
        TScriptedPrompter p;
        TPrompterScope scope(&p);
        ShowMsg("Racer count is now 24");
        ShowNumber(-17);
        ShowError("lock conflict");
        QCOMPARE(p.messages, (QStringList{"Racer count is now 24", "-17"}));
        QCOMPARE(p.errors, QStringList{"lock conflict"});
    }

    void questionsShowTheArrowAndPutThePointerBack()
    {
        TPointerPrompter p;
        p.answers = {QMessageBox::No, QMessageBox::Yes};
        TPrompterScope scope(&p);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCOMPARE(ConfirmYesNo("Clear all results?"), int(QMessageBox::No));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QCOMPARE(AskYesNo("Stop the optimiser?"), int(QMessageBox::Yes));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QCOMPARE(p.shapes, (QList<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));
        QCOMPARE(p.questions, (QStringList{"Clear all results?", "Stop the optimiser?"}));

        // ShowDefaultCursor removes the wait cursor and returns it. RestoreCursor reinstates it
        // and returns the arrow that was in force meanwhile.
        const QCursor before = ShowDefaultCursor();
        QCOMPARE(before.shape(), Qt::WaitCursor);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(RestoreCursor(before).shape(), Qt::ArrowCursor);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        RestoreCursor(QCursor(Qt::ArrowCursor));
    }

    // No prompter is installed here, so the real box appears. The zero-delay timer fires inside
    // the box's event loop and presses Enter on its default button, which must be No.
    void askPreselectsNo()
    {
        // The interactive box itself, answered by pressing Enter on its default button.
        QTimer::singleShot(0, this, [] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QString("Message Box"));
            QTest::keyClick(box, Qt::Key_Return);
        });
        QCOMPARE(AskYesNo("Really?"), int(QMessageBox::No));
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
