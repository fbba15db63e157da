/*
 * Tests the driver roster editor end to end against a fresh test database in each case. Covered
 * are CSV import through its preview panel, column mapping and Add or Replace buttons, CSV export,
 * the entry panel and sorting by column title. It also covers how Close, Abort and the frame's
 * close end an editing visit. Close commits it, sometimes numbering racers and adding dummy cars,
 * while Abort and the frame close undo it, and a failure part-way must change nothing. A scripted
 * prompter supplies queued answers and file names and records questions, messages and errors. Rows
 * sees the visit's uncommitted changes, while db->Scalar confirms what was committed.
 */
#include "environment.h"
#include "messages.h"
#include "rostertesting.h"
#include "tdbgrid.h"
#include "tdmo.h"
#include "teditdriverform.h"
#include "testracedb.h"
#include "tstringgrid.h"

#include <QComboBox>
#include <QLabel>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

namespace {
// Compared literally, including the "\n\r" pair, so any wording change to the question shows here.
const QString kUnchanged = "Number of active drivers did not change\n\rDo you want to Assign Heats";
const QString kReplace = "All you REAL sure\n\rAll current drivers will be deleted.";
// Ordered by DID, so imported racers are listed in the order they were stored.
const QString kDrivers = "SELECT CAR_ID, NAME_LAST, NAME_FIRST FROM DRIVERS ORDER BY DID";

}

class TstEditDriver : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestRaceDb> db;
    std::unique_ptr<TScriptedPrompter> prompter;
    // Holds the CSV files the cases write; it is removed along with the test object.
    QTemporaryDir files;

    // As the main window opens it: all drivers listed, active or not.
    std::unique_ptr<TEditDriverForm> openEditor()
    {
        DMO->DriverTBL->SetFiltered(false);
        DMO->DriverTBL->Refresh();
        auto f = std::make_unique<TEditDriverForm>();
        f->show();
        if (!QTest::qWaitForWindowExposed(f.get()))
            qWarning("editor not exposed");
        return f;
    }

    // Opening a file shows the preview Panel3 in place of the list Panel1; button then chooses Add
    // (AddDriversBTN) or Replace (BitBtn3).
    void import(TEditDriverForm &f, const QString &file, QPushButton *button)
    {
        prompter->fileNames << file;
        f.ImportCSV1->trigger();
        QVERIFY(f.Panel3->isVisible());
        QVERIFY(!f.Panel1->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }


private slots:
    void init()
    {
        db = std::make_unique<TTestRaceDb>();
        QVERIFY2(db->IsValid(), qPrintable(db->Error()));
        // Windows start from their designed size, not from what an earlier
        // case saved.
        QFile::remove(Env::UserIniFileName);
        prompter = std::make_unique<TScriptedPrompter>();
        SetPrompter(prompter.get());
        DMO->PrepareTables();
    }
    void cleanup()
    {
        SetPrompter(nullptr);
        db.reset();
    }

    void importCases_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("stored");
        // A blank after the comma stays part of the value: "7, Smith, John" stores " Smith" and "
        // John".
        QTest::newRow("blank after the comma is kept")
            << QByteArray("Car ID,Last Name,First Name\r\n7, Smith, John\r\n") << QStringList{"7| Smith| John"};
        QTest::newRow("quoted field holding a comma")
            << QByteArray("Car ID,Last Name,First Name\n8,\"Doe, Jr.\",Jane\n") << QStringList{"8|Doe, Jr.|Jane"};
        QTest::newRow("doubled double quote") << QByteArray("Car ID,Last Name,First Name\n9,\"O\"\"Brien\",Pat\n") << QStringList{"9|O\"Brien|Pat"};
        // An empty last name between two commas is stored as one blank ("10| |Sam"), while a
        // missing first name is stored as empty text.
        QTest::newRow("empty last name is one blank") << QByteArray("Car ID,Last Name,First Name\n10,,Sam\n") << QStringList{"10| |Sam"};
        QTest::newRow("blanks inside, extra columns ignored")
            << QByteArray("Car ID,Last Name,First Name\n11,Van Der Berg,Anna Marie,T,x\n") << QStringList{"11|Van Der Berg|Anna Marie"};
        QTest::newRow("one line imports nothing") << QByteArray("Car ID,Last Name,First Name\r\n") << QStringList{};
        QTest::newRow("last line without a line end")
            << QByteArray("Car ID,Last Name,First Name\r\n1,A,B\r\n2,C,D") << QStringList{"1|A|B", "2|C|D"};
        QTest::newRow("CR line ends") << QByteArray("Car ID,Last Name,First Name\r1,A,B\r2,C,D\r") << QStringList{"1|A|B", "2|C|D"};
        // Lines that are empty, hold only whitespace or hold only commas add no racer.
        QTest::newRow("blank and whitespace lines skipped")
            << QByteArray("Car ID,Last Name,First Name\n\n1,A,B\r\n   \n,,\n \t \n2,C,D\n\n") << QStringList{"1|A|B", "2|C|D"};
        // Stored as empty text, as the entry panel stores an empty field.
        QTest::newRow("missing first name") << QByteArray("Car ID,Last Name,First Name\n5,Lee\n") << QStringList{"5|Lee|"};
        QTest::newRow("car id only") << QByteArray("Car ID,Last Name,First Name\n6\n") << QStringList{"6||"};
        QTest::newRow("tab inside an unquoted field stays in it")
            << QByteArray("Car ID,Last Name,First Name\n12,Van\tDer,Ann\n") << QStringList{"12|Van\tDer|Ann"};
        // A null content means no file is written, so the import opens a name that does not exist.
        QTest::newRow("missing file imports nothing") << QByteArray() << QStringList{};
    }

    void importCases()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, stored);
        // One file per data row, named from the tag with its spaces removed.
        const QString file = files.filePath(QString("import%1.csv").arg(QTest::currentDataTag()).remove(' '));
        // isNull, not isEmpty, tells the missing-file row apart from one with empty content.
        if (!content.isNull())
            WriteFile(file, content);
        auto f = openEditor();
        import(*f, file, f->AddDriversBTN);
        // After Add the preview closes and the list panel returns.
        QVERIFY(f->Panel1->isVisible());
        QVERIFY(!f->Panel3->isVisible());
        QCOMPARE(Joined(Rows(kDrivers)), stored);
        // Imported drivers are always active, unnumbered, not dummies.
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'T' AND DUMMY_CAR = 'F' AND DRIVER_ID = -1 "
                       "AND SCORE IS NULL AND SWEET16 = 'F' AND ELITE8 = 'F' AND FINAL4 = 'F'"),
                 stored.size());
    }

    void importColumns_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("answer");  // to the question about car numbers given twice; -1: none asked
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("mapping");  // part of the preview's column line
        // Headers are matched by name, so "Car #" and "Surname" map to car id and last name; the
        // mapping text counts columns from 1.
        QTest::newRow("header in another order")
            << QByteArray("First Name,Car #,Surname\nJane,8,Doe\nPat,9,Ray\n") << -1 << QStringList{"8|Doe|Jane", "9|Ray|Pat"}
            << "Car ID: column 2 \"Car #\"; Last Name: column 3 \"Surname\"; First Name: column 1 \"First Name\"";
        // A first line without any known column name is read as a racer, not as a header.
        QTest::newRow("no header: the first line is a racer")
            << QByteArray("7,Smith,John\n8,Doe,Jane\n") << -1 << QStringList{"7|Smith|John", "8|Doe|Jane"}
            << "No header line";
        QTest::newRow("byte order mark and CR LF")
            << QByteArray("\xEF\xBB\xBF" "Car ID,Last Name,First Name\r\n1,Abe,Bo\r\n2,Cole,Di\r\n") << -1
            << QStringList{"1|Abe|Bo", "2|Cole|Di"} << "Car ID: column 1";
        QTest::newRow("quoted commas, quoted header")
            << QByteArray("\"Last Name\",\"Car ID\",\"First Name\"\n\"Doe, Jr.\",9,Jane\n") << -1
            << QStringList{"9|Doe, Jr.|Jane"} << "Car ID: column 2";
        QTest::newRow("unknown column ignored")
            << QByteArray("Car ID,Team,Last Name,First Name\n5,Red,Lee,Ann\n") << -1 << QStringList{"5|Lee|Ann"}
            << "Ignored: \"Team\"";
        QTest::newRow("duplicate car numbers, not imported")
            << QByteArray("Car ID,Last Name,First Name\n3,Abe,Bo\n4,Cole,Di\n3,Eng,Fay\n") << int(QMessageBox::No)
            << QStringList{} << "Car numbers given twice: Car 3 on lines 2 and 4.";
        QTest::newRow("duplicate car numbers, imported after the question")
            << QByteArray("3,Abe,Bo\n3,Eng,Fay\n") << int(QMessageBox::Yes) << QStringList{"3|Abe|Bo", "3|Eng|Fay"}
            << "Car numbers given twice: Car 3 on lines 1 and 2.";
    }

    void importColumns()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, answer);
        QFETCH(QStringList, stored);
        QFETCH(QString, mapping);
        const QString file = files.filePath("columns.csv");
        WriteFile(file, content);
        auto f = openEditor();
        // An answer is queued only for rows that expect the question, and the question count is
        // checked afterwards.
        if (answer >= 0)
            prompter->answers << answer;
        prompter->fileNames << file;
        f->ImportCSV1->trigger();
        QVERIFY2(f->MappingLBL->text().contains(mapping), qPrintable(f->MappingLBL->text()));
        QTest::mouseClick(f->AddDriversBTN, Qt::LeftButton);
        QCOMPARE(prompter->questions.size(), answer >= 0 ? 1 : 0);
        QStringList rows = Joined(Rows(kDrivers));
        // Sorted, so the expected list is written in text order.
        rows.sort();
        QCOMPARE(rows, stored);
        // Stored twice, the number stays flagged in the editor.
        QCOMPARE(f->DuplicatesLBL->isVisible(), answer == QMessageBox::Yes);
        if (answer == QMessageBox::Yes)
            QCOMPARE(f->DuplicatesLBL->text(),
                     QString("Car numbers given to more than one active driver: 3 (Bo Abe, Fay Eng)."));
        QVERIFY(prompter->errors.isEmpty());
    }

    // The operator corrects the reading of a file without a header in
    // first, last, car order, and of a header line read as a racer.
    void importColumnsSetByHand()
    {
        const QString file = files.filePath("byhand.csv");
        WriteFile(file, "Given,Family,Kart\nAnn,Lee,5\nBo,Ray,6\n");
        auto f = openEditor();
        prompter->fileNames << file;
        f->ImportCSV1->trigger();
        QVERIFY(!f->HeaderCKB->isChecked());
        QCOMPARE(f->SG1->FixedRows(), 0);
        // setCurrentIndex alone does not emit activated, which fires only on user choice, so it is
        // emitted by hand to run the editor's handler.
        const auto choose = [](QComboBox *box, int index) {
            box->setCurrentIndex(index);
            emit box->activated(index);
        };
        // Index n picks column n, as the mapping text checked below confirms: the car id is in
        // column 3.
        choose(f->CarColumnCB, 3);
        choose(f->LastColumnCB, 2);
        choose(f->FirstColumnCB, 1);
        // Checking the box turns the first line into the grid's one fixed row, and the mapping
        // then quotes the header names.
        QTest::mouseClick(f->HeaderCKB, Qt::LeftButton);
        QCOMPARE(f->SG1->FixedRows(), 1);
        QCOMPARE(f->MappingLBL->text(), QString("Header line: Car ID: column 3 \"Kart\"; Last Name: column 2 "
                                                "\"Family\"; First Name: column 1 \"Given\"."));
        QTest::mouseClick(f->AddDriversBTN, Qt::LeftButton);
        QCOMPARE(Joined(Rows(kDrivers)), (QStringList{"5|Lee|Ann", "6|Ray|Bo"}));
    }

    void spreadsheetExport_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("quoted only where needed") << "roster_lo.csv";
        QTest::newRow("every text cell quoted") << "roster_lo_quoted.csv";
    }

    // Files saved by LibreOffice Calc from a roster sheet (see data/README.md).
    void spreadsheetExport()
    {
        QFETCH(QString, file);
        auto f = openEditor();
        import(*f, QString(VELLORAN_TEST_DATA "/data/") + file, f->AddDriversBTN);
        QCOMPARE(Joined(Rows(kDrivers)),
                 (QStringList{"007|Van Der Berg|Anna Marie", "12|Smith, Jr.|John", "A 14|O'Neil|Joe \"Speedy\"",
                              "15|Lee| "}));
    }

    // Replace asks first: No keeps the three racers and leaves the preview open, while Yes on a
    // second click deletes them and stores the one active racer from the file.
    void replaceOnlyAfterItsQuestion()
    {
        db->AddRacers(3);
        const QString file = files.filePath("new.csv");
        WriteFile(file, "Car ID,Last Name,First Name\r\n50,New,Racer\r\n");
        auto f = openEditor();
        prompter->answers << QMessageBox::No;
        import(*f, file, f->BitBtn3);
        QCOMPARE(prompter->questions, QStringList{kReplace});
        QVERIFY(f->Panel3->isVisible());
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS"), 3);

        prompter->answers << QMessageBox::Yes;
        QTest::mouseClick(f->BitBtn3, Qt::LeftButton);
        QCOMPARE(prompter->questions.size(), 2);
        QVERIFY(!f->Panel3->isVisible());
        QCOMPARE(Joined(Rows(kDrivers)), QStringList{"50|New|Racer"});
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'T'"), 1);
    }

    // A failed import changes nothing, even when it stops part-way: the error
    // names the line, the preview stays, and a later Close keeps the roster.
    void failedImportChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("error");
        // One character over the 30-character limit named in the expected error.
        const QByteArray tooLong(31, 'x');
        QTest::newRow("last name one too long, Add")
            << QByteArray("Car ID,Last Name,First Name\n60,Ok,One\n61," + tooLong + ",Two\n62,Never,Read\n") << false
            << "Line 3: the last name is longer than 30 characters";
        QTest::newRow("car id one too long, Replace")
            << QByteArray("Car ID,Last Name,First Name\n60,Ok,One\n62,Fine,Too\n12345678901,Too,Long\n") << true
            << "Line 4: the car id is longer than 10 characters";
        QTest::newRow("10,000-character first name, Replace")
            << QByteArray("Car ID,Last Name,First Name\r\n60,Ok,One\r\n61,Long," + QByteArray(10000, 'n') + "\r\n") << true
            << "Line 3: the first name is longer than 30 characters";
        // 4096 bytes from a shift-and-xor generator make a binary file; only the start of the
        // error ("Line ") is checked, since the failing line depends on where the bytes fall.
        QByteArray binary(4096, '\0');
        quint32 x = 2463534242u;
        for (char &byte : binary) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            byte = char(x);
        }
        QTest::newRow("binary file, Replace") << binary << true << "Line ";
        // Refused by the database itself after rows were stored (the trigger
        // below): everything stored before it is undone.
        QTest::newRow("refused by the database, Replace")
            << QByteArray("Car ID,Last Name,First Name\n60,Ok,One\n\n61,Refused,Two\n62,Never,Read\n") << true << "Line 4: ";
        QTest::newRow("refused by the database, Add")
            << QByteArray("Car ID,Last Name,First Name\n60,Ok,One\n61,Refused,Two\n") << false << "Line 3: ";
    }
    void failedImportChangesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, replace);
        QFETCH(QString, error);
        db->AddRacers(3);
        // Made on the side connection: any insert with last name 'Refused' raises IMPORT_REFUSED,
        // so the database refuses it after earlier rows were stored.
        QSqlQuery ddl(db->Side());
        QVERIFY(ddl.exec("CREATE EXCEPTION IMPORT_REFUSED 'refused'"));
        QVERIFY(ddl.exec("CREATE TRIGGER DRIVERS_REFUSE FOR DRIVERS BEFORE INSERT AS BEGIN "
                         "IF (NEW.NAME_LAST = 'Refused') THEN EXCEPTION IMPORT_REFUSED; END"));
        const QString file = files.filePath("bad.csv");
        WriteFile(file, content);
        const QList<QStringList> before =
            Rows("SELECT DID, CAR_ID, NAME_LAST, NAME_FIRST FROM DRIVERS ORDER BY DID");
        auto f = openEditor();
        // Answers the Replace question; in the Add rows it is left unused.
        prompter->answers << QMessageBox::Yes;
        import(*f, file, replace ? f->BitBtn3 : f->AddDriversBTN);
        QCOMPARE(prompter->errors.size(), 1);
        QVERIFY2(prompter->errors.first().startsWith(error), qPrintable(prompter->errors.first()));
        QVERIFY(f->Panel3->isVisible());
        QCOMPARE(Rows("SELECT DID, CAR_ID, NAME_LAST, NAME_FIRST FROM DRIVERS ORDER BY DID"), before);
        // The grid also still lists the three racers, not the ones stored before the failure.
        QCOMPARE(f->DriverGD->RowCount(), 3);

        // Trying again fails the same way and duplicates nothing.
        QTest::mouseClick(replace ? f->BitBtn3 : f->AddDriversBTN, Qt::LeftButton);
        QCOMPARE(prompter->errors.size(), 2);
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
        ClickMenu(f->MainMenu, f->Close1);
        // The visit is ended, and no transaction is left open; the committed counts are read
        // through Scalar.
        QVERIFY(!DMO->ImmediateTR.InTransaction());
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DUMMY_CAR = 'F'").toInt(), 3);
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE CAR_ID IN ('60', '61', '62')").toInt(), 0);
    }

    // A file that yields no racer (only a header, blank lines) never empties
    // the roster: Replace is refused with a message before its question.
    void replaceWithoutRacersIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("header only") << QByteArray("Car ID,Last Name,First Name\r\n");
        QTest::newRow("header and blank lines") << QByteArray("Car ID,Last Name,First Name\n\n  \n,,\n");
        QTest::newRow("empty file") << QByteArray("");
    }
    // A file that yields no racer is refused before the Replace question, so no question is asked,
    // one message is shown and the preview stays.
    void replaceWithoutRacersIsRefused()
    {
        QFETCH(QByteArray, content);
        db->AddRacers(3);
        const QString file = files.filePath("empty.csv");
        WriteFile(file, content);
        auto f = openEditor();
        import(*f, file, f->BitBtn3);
        QCOMPARE(prompter->questions, QStringList{});
        QCOMPARE(prompter->messages, QStringList{"The file holds no drivers: the current drivers are kept."});
        QVERIFY(f->Panel3->isVisible());
        ClickMenu(f->MainMenu, f->Close1);
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DUMMY_CAR = 'F'").toInt(), 3);
    }

    // Cancel in the progress window undoes the import as a whole.
    void cancelledImportChangesNothing()
    {
        db->AddRacers(3);
        // A first line of "h" followed by 3000 racers gives the import enough work for the
        // progress window to appear.
        QByteArray content = "h\r\n";
        for (int i = 0; i < 3000; ++i)
            content += QByteArray::number(1000 + i) + ",Last,First\r\n";
        const QString file = files.filePath("big.csv");
        WriteFile(file, content);
        const QList<QStringList> before = Rows("SELECT DID, CAR_ID FROM DRIVERS ORDER BY DID");
        auto f = openEditor();
        // ProgressDelay is a static setting; lowering it to 0 shows the progress window at once,
        // and it is restored afterwards so later cases get the normal delay.
        const int delay = TEditDriverForm::ProgressDelay;
        TEditDriverForm::ProgressDelay = 0;
        bool clicked = false;
        auto *timer = new QTimer(f.get());
        // Polls on every pass of the event loop for the ImportProgress window and clicks its
        // Cancel once; the timer belongs to the editor, so it is deleted with it.
        connect(timer, &QTimer::timeout, f.get(), [&] {
            auto *progress = f->findChild<QProgressDialog *>("ImportProgress");
            if (!progress || !progress->isVisible() || clicked)
                return;
            QPushButton *cancel = progress->findChild<QPushButton *>();
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
            clicked = true;
        });
        timer->start(0);
        prompter->answers << QMessageBox::Yes;
        import(*f, file, f->BitBtn3);
        timer->stop();
        TEditDriverForm::ProgressDelay = delay;
        QVERIFY(clicked);
        QCOMPARE(prompter->errors, QStringList{});
        QVERIFY(f->Panel3->isVisible());
        QCOMPARE(Rows("SELECT DID, CAR_ID FROM DRIVERS ORDER BY DID"), before);
        ClickMenu(f->MainMenu, f->Close1);
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DUMMY_CAR = 'F'").toInt(), 3);
    }

    void exportThenReplaceReproducesRoster()
    {
        db->AddRacer("12", "Van Der Berg", "Anna Marie");
        db->AddRacer("7", "Smith, Jr.", "John");
        // The false argument adds the racer as inactive; after Replace every imported racer is
        // active, so all 5 count.
        db->AddRacer("A 3", "O\"Neil", "Pat", false);
        db->AddRacer("99", "Lee", "");
        db->AddRacer("5", "Zed", "Zoe", false);
        const QList<QStringList> before = Rows("SELECT CAR_ID, NAME_LAST, NAME_FIRST FROM DRIVERS ORDER BY CAR_ID");
        const QList<QStringList> oldKeys = Rows("SELECT DID FROM DRIVERS");
        auto f = openEditor();

        // No extension given: the dialog's default one is added.
        prompter->fileNames << files.filePath("roster");
        f->ExportCSV1->trigger();
        QVERIFY(!f->Panel3->isVisible());
        QFile out(files.filePath("roster.csv"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray bytes = out.readAll();
        // Every header field is quoted and lines end in CR LF; 6 line ends mean the header plus
        // all 5 drivers, inactive ones included.
        QVERIFY2(bytes.startsWith("\"Car ID\",\"Last Name\",\"First Name\"\r\n"), bytes.constData());
        QCOMPARE(bytes.count("\r\n"), 6);

        prompter->answers << QMessageBox::Yes;
        import(*f, files.filePath("roster.csv"), f->BitBtn3);
        QList<QStringList> after = Rows("SELECT CAR_ID, NAME_LAST, NAME_FIRST FROM DRIVERS ORDER BY CAR_ID");
        // Round trip: each empty name comes back as one blank, so the expected rows are adjusted
        // to match.
        QList<QStringList> expected = before;
        for (QStringList &r : expected)
            for (QString &cell : r)
                if (cell.isEmpty())
                    cell = " ";
        QCOMPARE(after, expected);
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'T'"), 5);
        // Replace deletes the old rows and inserts new ones, so none of the old DIDs survive.
        for (const QStringList &k : oldKeys)
            QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE DID = " + k.first()), 0);
    }

    void abortRestoresDriversAndDummyCars()
    {
        // 13 racers and three dummy cars make the 16 rows that are numbered before the visit.
        db->AddRacers(13);
        DMO->AssignDriverIds();
        const QString all = "SELECT DID, DRIVER_ID, CAR_ID, IS_ACTIVE, DUMMY_CAR FROM DRIVERS ORDER BY DID";
        const QList<QStringList> before = Rows(all);
        QCOMPARE(before.size(), 16);

        auto f = openEditor();
        // The dummy cars are gone once the editor is open.
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE DUMMY_CAR = 'T'"), 0);
        f->DriverGD->SetCurrentRow(0);
        // The first delete is declined, so the active count stays 13; the next two go ahead and
        // bring it to 11.
        prompter->answers << QMessageBox::No << QMessageBox::Yes << QMessageBox::Yes;
        ClickMenu(f->MainMenu, f->DeleteDriver1);
        QCOMPARE(f->Edit2->text(), QString("13"));
        ClickMenu(f->MainMenu, f->DeleteDriver1);
        ClickMenu(f->MainMenu, f->DeleteDriver1);
        QCOMPARE(prompter->questions, (QStringList{"Are You Sure?", "Are You Sure?", "Are You Sure?"}));
        QCOMPARE(f->Edit2->text(), QString("11"));

        // Abort undoes everything, dummy cars included, ends the transaction and skips heat
        // assignment.
        ClickMenu(f->MainMenu, f->Abort1);
        QVERIFY(!f->isVisible());
        QVERIFY(f->SkipHeatAssignment);
        QVERIFY(!DMO->ImmediateTR.InTransaction());
        QCOMPARE(Rows(all), before);
    }

    void closeAsksOnlyWhenCountUnchanged_data()
    {
        QTest::addColumn<bool>("deactivateOne");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("skip");
        // skip is SkipHeatAssignment: No to the unchanged-count question skips it, and a changed
        // count asks nothing.
        QTest::newRow("unchanged, Yes") << false << int(QMessageBox::Yes) << QStringList{kUnchanged} << false;
        QTest::newRow("unchanged, No") << false << int(QMessageBox::No) << QStringList{kUnchanged} << true;
        QTest::newRow("one racer fewer") << true << int(QMessageBox::No) << QStringList{} << false;
    }

    void closeAsksOnlyWhenCountUnchanged()
    {
        QFETCH(bool, deactivateOne);
        QFETCH(int, answer);
        QFETCH(QStringList, questions);
        QFETCH(bool, skip);
        db->AddRacers(8);
        auto f = openEditor();
        if (deactivateOne) {
            // One click on the check box stores and counts the change.
            QTest::mouseClick(f->DriverGD->viewport(), Qt::LeftButton, {},
                              f->DriverGD->CellRect(0, "IS_ACTIVE").center());
            QCOMPARE(f->Edit2->text(), QString("7"));
            QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'F'"), 1);
        }
        prompter->answers << answer;
        ClickMenu(f->MainMenu, f->Close1);
        QCOMPARE(prompter->questions, questions);
        QCOMPARE(f->SkipHeatAssignment, skip);
        // Every variant closes as Accepted; only the skip flag differs.
        QCOMPARE(f->result(), int(QDialog::Accepted));
        QVERIFY(!DMO->ImmediateTR.InTransaction());
        // Committed: another client sees it.
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'T' AND DUMMY_CAR = 'F'").toInt(),
                 deactivateOne ? 7 : 8);
    }

    void closeNumbersRacersAndAddsDummyCars()
    {
        // Close numbers the 13 active racers 0 to 12 and adds dummy cars 991 to 993 as 13 to 15,
        // giving 16; the two inactive racers keep DRIVER_ID -1.
        db->AddRacers(13);
        db->AddRacers(2, false, 100);
        auto f = openEditor();
        ClickMenu(f->MainMenu, f->Close1);
        QVERIFY(!f->SkipHeatAssignment);
        DMO->RefreshRacerCount();
        QCOMPARE(DMO->RacerCount, 16);
        // Seen by another client: the visit is committed.
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'T'").toInt(), 16);
        QCOMPARE(Joined(Rows("SELECT DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST FROM DRIVERS WHERE DUMMY_CAR = 'T' "
                             "ORDER BY DRIVER_ID")),
                 (QStringList{"13|991|Dummy|1", "14|992|Dummy|2", "15|993|Dummy|3"}));
        QCOMPARE(Rows("SELECT MIN(DRIVER_ID), MAX(DRIVER_ID), COUNT(DISTINCT DRIVER_ID) FROM DRIVERS "
                      "WHERE DUMMY_CAR = 'F' AND IS_ACTIVE = 'T'"),
                 (QList<QStringList>{{"0", "12", "13"}}));
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'F' AND DRIVER_ID = -1"), 2);
    }

    // The numbering on Close is all or nothing: when it fails part-way the
    // operator is told, every number stays as it was and no schedule follows.
    void failedNumberingChangesNoNumber_data()
    {
        QTest::addColumn<QString>("trigger");
        // Driver ids count from 0, so id 5 is the sixth racer renumbered by an update.
        QTest::newRow("at the sixth racer")
            << "CREATE TRIGGER DRIVERS_FULL FOR DRIVERS BEFORE UPDATE AS BEGIN "
               "IF (NEW.DRIVER_ID = 5) THEN EXCEPTION DISK_FULL; END";
        // After 13 active racers, the dummy cars take ids 13, 14 and 15, so 15 is the third
        // inserted.
        QTest::newRow("at the third dummy car")
            << "CREATE TRIGGER DRIVERS_FULL FOR DRIVERS BEFORE INSERT AS BEGIN "
               "IF (NEW.DUMMY_CAR = 'T' AND NEW.DRIVER_ID = 15) THEN EXCEPTION DISK_FULL; END";
    }
    void failedNumberingChangesNoNumber()
    {
        QFETCH(QString, trigger);
        // 14 racers and two dummy cars are numbered before the visit.
        db->AddRacers(14);
        DMO->AssignDriverIds();
        const QString numbers = "SELECT DID, DRIVER_ID FROM DRIVERS WHERE DUMMY_CAR = 'F' ORDER BY DID";
        const QList<QStringList> before = Rows(numbers);
        QSqlQuery ddl(db->Side());
        QVERIFY(ddl.exec("CREATE EXCEPTION DISK_FULL 'disk full'"));
        QVERIFY2(ddl.exec(trigger), qPrintable(ddl.lastError().text()));

        auto f = openEditor();
        // The first racer leaves: every number after it moves down by one,
        // and three dummy cars are due.
        QCOMPARE(f->DriverGD->FieldValue(0, "CAR_ID").toString(), QString("1"));
        QTest::mouseClick(f->DriverGD->viewport(), Qt::LeftButton, {},
                          f->DriverGD->CellRect(0, "IS_ACTIVE").center());
        QCOMPARE(f->Edit2->text(), QString("13"));
        ClickMenu(f->MainMenu, f->Close1);
        // The active count changed, so Close asks nothing and goes straight to numbering.
        QCOMPARE(prompter->questions, QStringList{});
        QCOMPARE(prompter->errors.size(), 1);
        QVERIFY2(prompter->errors.first().contains("disk full"), qPrintable(prompter->errors.first()));
        // A failed numbering closes the window and skips heat assignment; the deactivation is
        // committed, and the dummy cars removed when the editor opened stay removed.
        QVERIFY(f->SkipHeatAssignment);
        QVERIFY(!f->isVisible());
        QVERIFY(!DMO->ImmediateTR.InTransaction());
        // The visit itself is saved; the numbers are all as they were.
        QCOMPARE(db->Scalar("SELECT IS_ACTIVE FROM DRIVERS WHERE CAR_ID = '1'").toString(), QString("F"));
        QCOMPARE(Rows(numbers), before);
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DUMMY_CAR = 'T'").toInt(), 0);
    }

    // "No" to the question keeps the numbers: with the same active racers
    // the numbering comes out as before, dummy cars included.
    void closeWithNoKeepsTheNumbers()
    {
        // 15 racers and three dummy cars make 18 numbered rows.
        db->AddRacers(13);
        db->AddRacers(2, false, 100);
        DMO->AssignDriverIds();
        const QString numbers = "SELECT CAR_ID, DRIVER_ID, NAME_LAST, NAME_FIRST, DUMMY_CAR FROM DRIVERS "
                                "ORDER BY DRIVER_ID, CAR_ID";
        const QList<QStringList> before = Rows(numbers);
        QCOMPARE(before.size(), 18);
        auto f = openEditor();
        prompter->answers << QMessageBox::No;
        ClickMenu(f->MainMenu, f->Close1);
        QCOMPARE(prompter->questions, QStringList{kUnchanged});
        QVERIFY(f->SkipHeatAssignment);
        QCOMPARE(Rows(numbers), before);
    }

    // Closing by the frame undoes the visit; nothing stays in an open
    // transaction to swallow the meet's later writes.
    void frameCloseUndoesTheVisit()
    {
        // The delete is undone by the frame close, and the later lane write must be committed and
        // visible, which fails if a transaction is still open.
        db->AddRacers(4);
        auto f = openEditor();
        f->DriverGD->SetCurrentRow(0);
        ClickMenu(f->MainMenu, f->DeleteDriver1);
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS"), 3);
        f->close();
        QVERIFY(!f->isVisible());
        QVERIFY(f->SkipHeatAssignment);
        QVERIFY(!DMO->ImmediateTR.InTransaction());
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS"), 4);
        DMO->WriteQualifyingLane(4, 0, 1, 0);
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM HEATS WHERE FINISH = 1").toInt(), 1);
    }

    void entryPanel()
    {
        auto f = openEditor();
        ClickMenu(f->MainMenu, f->NewDriver1);
        // The entry panel disables the grid until OK or Cancel.
        QVERIFY(f->Panel2->isVisible());
        QVERIFY(f->OKBtn->isVisible());
        QVERIFY(f->CancelBTN->isVisible());
        QVERIFY(!f->DriverGD->isEnabled());
        QTest::keyClicks(f->CarIdED, "42");
        QTest::keyClicks(f->NameLastED, "Nguyen");
        QTest::keyClicks(f->NameFirstED, "Lan");
        QTest::mouseClick(f->IsActiveCB, Qt::LeftButton);
        QTest::mouseClick(f->OKBtn, Qt::LeftButton);
        QVERIFY(!f->Panel2->isVisible());
        QVERIFY(f->DriverGD->isEnabled());
        // The active count shows the new racer as active.
        QCOMPARE(f->Edit2->text(), QString("1"));

        // Cancel drops the entry.
        ClickMenu(f->MainMenu, f->NewDriver1);
        QTest::keyClicks(f->CarIdED, "43");
        QTest::mouseClick(f->CancelBTN, Qt::LeftButton);
        QVERIFY(!f->Panel2->isVisible());

        // "IS ACTIVE" left untouched: the flag stays empty, the driver inactive.
        ClickMenu(f->MainMenu, f->NewDriver1);
        QTest::keyClicks(f->CarIdED, "44");
        QTest::keyClicks(f->NameLastED, "Poe");
        // Return in the last field confirms the entry as OK does.
        QTest::keyClick(f->NameFirstED, Qt::Key_Return);
        QVERIFY(!f->Panel2->isVisible());
        QCOMPARE(f->Edit2->text(), QString("1"));

        // Edit Driver changes the current row.
        QVERIFY(f->DriverGD->LocateRow("CAR_ID", "42") >= 0);
        ClickMenu(f->MainMenu, f->EditDriver1);
        QCOMPARE(f->NameLastED->text(), QString("Nguyen"));
        QVERIFY(f->IsActiveCB->isChecked());
        f->NameLastED->clear();
        QTest::keyClicks(f->NameLastED, "Tran");
        QTest::mouseClick(f->OKBtn, Qt::LeftButton);

        // Both entries get DRIVER_ID -1, SWEET16 'F' and DUMMY_CAR 'F', and the untouched check
        // box leaves IS_ACTIVE as NULL.
        QCOMPARE(Joined(Rows("SELECT CAR_ID, NAME_LAST, NAME_FIRST, IS_ACTIVE, DUMMY_CAR, SWEET16, DRIVER_ID "
                             "FROM DRIVERS ORDER BY CAR_ID")),
                 (QStringList{"42|Tran|Lan|T|F|F|-1", "44|Poe||<null>|F|F|-1"}));
    }

    void activeTitleFlipsOrder()
    {
        db->AddRacer("1", "Adams", "A", false);
        db->AddRacer("2", "Baker", "B", true);
        db->AddRacer("3", "Clark", "C", false);
        auto f = openEditor();
        // By default the rows are ordered with Adams first, though Adams is inactive.
        QCOMPARE(f->DriverGD->FieldValue(0, "NAME_LAST").toString(), QString("Adams"));
        // The first click on the IS_ACTIVE title puts active rows first and makes row 0 current;
        // the second click reverses the order, and CAR_ID's title sorts by car id.
        ClickTitle(f->DriverGD, "IS_ACTIVE");
        QCOMPARE(f->DriverGD->FieldValue(0, "IS_ACTIVE").toString(), QString("T"));
        QCOMPARE(f->DriverGD->CurrentRow(), 0);
        ClickTitle(f->DriverGD, "IS_ACTIVE");
        QCOMPARE(f->DriverGD->FieldValue(0, "IS_ACTIVE").toString(), QString("F"));
        QCOMPARE(f->DriverGD->FieldValue(2, "IS_ACTIVE").toString(), QString("T"));
        ClickTitle(f->DriverGD, "CAR_ID");
        QCOMPARE(f->DriverGD->FieldValue(0, "CAR_ID").toString(), QString("1"));
    }
};

QTEST_MAIN(TstEditDriver)
#include "tst_editdriver.moc"
