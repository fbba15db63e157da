/*
 * Checks the credential encryption three ways. Values built separately with the openssl command
 * line must decrypt and split back to user and password, and the in-process encryptor must
 * reproduce them exactly. The splitter and the passphrase setting are checked directly. The
 * standalone credential tool is driven through stdin and an environment variable, and its output
 * is decrypted here. The run helper feeds input to a child process and collects its output, error
 * text and exit code. The openssl rows need that command on the path, and the tool rows need the
 * built tool in its bin directory.
 */
#include "tcsencrypt.h"

#include <QProcess>
#include <QtTest>

// The stored credentials, checked against values made independently with
// the openssl command line, and the velloran-credential tool.
class TstCredentials : public QObject
{
    Q_OBJECT
private slots:
    void decryptsOpensslValues_data();
    void decryptsOpensslValues();
    void splitsAtTheFirstSeparator_data();
    void splitsAtTheFirstSeparator();
    void badInputGivesNoCredentials_data();
    void badInputGivesNoCredentials();
    void passphraseSetting();
    void toolRoundTrips_data();
    void toolRoundTrips();
    void toolRefusesASeparatorInTheUserName();
};

namespace {
// The passphrase CredentialPassphraseSetting falls back to; the tool rows and the bad-input rows
// decrypt with it.
const QString DefaultPassphrase = "{F7E0C9B6-9B38-3B3F-D4B6-1C5F2C3B5D13}";

// Starts a program with the given environment, writes input to its stdin and returns all of its
// stdout. If the program cannot start, it returns an empty array and leaves exitCode and errors
// untouched, so callers preset exitCode to a value their check rejects.
QByteArray run(const QString &program, const QStringList &args, const QByteArray &input,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int *exitCode = nullptr,
               QByteArray *errors = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    // Closing stdin gives the child end-of-file, so a tool that reads lines to the end finishes
    // instead of waiting for more input.
    p.closeWriteChannel();
    p.waitForFinished();
    if (exitCode)
        *exitCode = p.exitCode();
    if (errors)
        *errors = p.readAllStandardError();
    return p.readAllStandardOutput();
}

// key = SHA-1(passphrase) + 4 zero bytes; iv = AES-192-ECB(key, zero block);
// cipher = AES-192-CFB8(user:::password); stored = base64.
QString opensslStored(const QByteArray &plain, const QByteArray &passphrase)
{
    // SHA-1 gives 20 bytes; any other size, such as nothing at all when openssl is absent, makes
    // the helper return empty.
    const QByteArray digest = run("openssl", {"dgst", "-sha1", "-binary"}, passphrase);
    if (digest.size() != 20)
        return {};
    // Twenty digest bytes plus four zero bytes make the 24 bytes an AES-192 key needs, passed as
    // 48 hex digits.
    const QString key = QString::fromLatin1((digest + QByteArray(4, '\0')).toHex());
    // -nopad keeps the encryption of the single zero block at exactly 16 bytes, which become the
    // IV; with padding openssl would append a second block.
    const QByteArray ivBytes =
        run("openssl", {"enc", "-aes-192-ecb", "-nopad", "-K", key}, QByteArray(16, '\0'));
    if (ivBytes.size() != 16)
        return {};
    const QString iv = QString::fromLatin1(ivBytes.toHex());
    // CFB8 works byte by byte, so the cipher text is exactly as long as user:::password and needs
    // no padding.
    const QByteArray cipher = run("openssl", {"enc", "-aes-192-cfb8", "-K", key, "-iv", iv}, plain);
    // -A keeps the base64 on one line however long it gets, and trimmed drops the trailing
    // newline, so the result can equal the in-process encoding.
    return QString::fromLatin1(run("openssl", {"base64", "-A"}, cipher)).trimmed();
}
}

void TstCredentials::decryptsOpensslValues_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("passphrase");
    // The long row spans several cipher blocks and gives base64 of 112 characters; the last row
    // puts single-byte Latin-1 characters into all three values.
    QTest::newRow("default passphrase") << QByteArray("SYSDBA") << QByteArray("masterkey")
                                        << DefaultPassphrase.toLatin1();
    QTest::newRow("long password") << QByteArray("race_director") << QByteArray(70, 'p')
                                   << DefaultPassphrase.toLatin1();
    QTest::newRow("separator in password") << QByteArray("race") << QByteArray("a:::b") << QByteArray("other");
    QTest::newRow("empty password") << QByteArray("u") << QByteArray() << QByteArray("x");
    QTest::newRow("single-byte accents") << QByteArray("Zo\xeb") << QByteArray("\xe9t\xe9") << QByteArray("\xa7k");
}

void TstCredentials::decryptsOpensslValues()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, passphrase);
    const QString stored = opensslStored(user + ":::" + password, passphrase);
    QVERIFY2(!stored.isEmpty(), "the openssl command line is needed");
    // The passphrase goes in as Latin-1 text; the accented row passes only if DecryptCredential
    // hashes it back to the same bytes openssl hashed.
    const QString plain = DecryptCredential(stored, QString::fromLatin1(passphrase));
    QCOMPARE(plain, QString::fromLatin1(user + ":::" + password));
    const TCredential c = SplitCredential(plain);
    QCOMPARE(c.userName, QString::fromLatin1(user));
    QCOMPARE(c.password, QString::fromLatin1(password));
    // Our own encryption (the tool's) gives the very same text.
    TcsEncrypt cipher(QString::fromLatin1(passphrase));
    // The IV comes from the key alone, so encryption is deterministic: the same text and
    // passphrase must yield exactly the openssl string.
    QCOMPARE(cipher.EncryptString(plain), stored);
}

void TstCredentials::splitsAtTheFirstSeparator_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "u:::p" << "u" << "p";
    // Only the first separator splits: u:::p:::q keeps the later one in the password, and in
    // u::::p the first three colons split, leaving :p. Text without a separator, or the separator
    // alone, gives empty user and password.
    QTest::newRow("separator in password") << "u:::p:::q" << "u" << "p:::q";
    QTest::newRow("no separator") << "user password" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("only the separator") << ":::" << "" << "";
    QTest::newRow("four colons") << "u::::p" << "u" << ":p";
}

void TstCredentials::splitsAtTheFirstSeparator()
{
    QFETCH(QString, plain);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const TCredential c = SplitCredential(plain);
    QCOMPARE(c.userName, user);
    QCOMPARE(c.password, password);
}

void TstCredentials::badInputGivesNoCredentials_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("passphrase");
    // A valid stored value made by the in-process encryptor; each row spoils either it or the
    // passphrase.
    const QString good = TcsEncrypt(DefaultPassphrase).EncryptString("SYSDBA:::masterkey");
    QTest::newRow("wrong passphrase") << good << "{00000000-0000-0000-0000-000000000000}";
    QTest::newRow("not base64") << "%%%not*base64%%%" << DefaultPassphrase;
    QTest::newRow("truncated") << good.left(5) << DefaultPassphrase;
    QTest::newRow("empty") << "" << DefaultPassphrase;
    QTest::newRow("empty passphrase") << good << "";
}

void TstCredentials::badInputGivesNoCredentials()
{
    QFETCH(QString, stored);
    QFETCH(QString, passphrase);
    const TCredential c = SplitCredential(DecryptCredential(stored, passphrase));
    // Decrypting with the wrong key yields garbage rather than an error, so the check is only that
    // the real pair and the real password never come out, not that the result is empty.
    QVERIFY(!(c.userName == "SYSDBA" && c.password == "masterkey"));
    QVERIFY(!c.password.contains("masterkey"));
}

void TstCredentials::passphraseSetting()
{
    // Unset, then set, then empty: an empty value falls back to the default just as an absent one
    // does.
    qunsetenv("VELLORAN_CREDENTIAL_PASSPHRASE");
    QCOMPARE(CredentialPassphraseSetting(), DefaultPassphrase);
    qputenv("VELLORAN_CREDENTIAL_PASSPHRASE", "site phrase");
    QCOMPARE(CredentialPassphraseSetting(), QString("site phrase"));
    qputenv("VELLORAN_CREDENTIAL_PASSPHRASE", "");
    QCOMPARE(CredentialPassphraseSetting(), DefaultPassphrase);
    // Cleared again because later cases pass this process's environment on to the tool unchanged.
    qunsetenv("VELLORAN_CREDENTIAL_PASSPHRASE");
}

void TstCredentials::toolRoundTrips_data()
{
    QTest::addColumn<QString>("passphrase");  // empty: the default
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("plain");
    // Input is a user name line and then a password line, joined with the separator; the rows add
    // a site passphrase, CR LF endings and a last line without a newline.
    QTest::newRow("default passphrase") << "" << QByteArray("SYSDBA\nmasterkey\n") << "SYSDBA:::masterkey";
    QTest::newRow("site passphrase") << "site phrase" << QByteArray("race\ns3cr:::et\n") << "race:::s3cr:::et";
    QTest::newRow("CR LF lines") << "" << QByteArray("u\r\npw\r\n") << "u:::pw";
    QTest::newRow("last line without end") << "" << QByteArray("u\npw") << "u:::pw";
}

void TstCredentials::toolRoundTrips()
{
    QFETCH(QString, passphrase);
    QFETCH(QByteArray, input);
    QFETCH(QString, plain);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first so a value in the machine's environment cannot change which passphrase the
    // tool uses.
    env.remove("VELLORAN_CREDENTIAL_PASSPHRASE");
    if (!passphrase.isEmpty())
        env.insert("VELLORAN_CREDENTIAL_PASSPHRASE", passphrase);
    int code = -1;
    QByteArray errors;
    const QByteArray out =
        run(VELLORAN_BIN_DIR "/velloran-credential", {}, input, env, &code, &errors);
    QCOMPARE(code, 0);
    const QString stored = QString::fromLatin1(out).trimmed();
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains('\n'));
    const QString used = passphrase.isEmpty() ? DefaultPassphrase : passphrase;
    QCOMPARE(DecryptCredential(stored, used), plain);
    // A site passphrase must really be used: decrypting with the default must not give the plain
    // text back.
    if (!passphrase.isEmpty())
        QVERIFY(DecryptCredential(stored, DefaultPassphrase) != plain);
    // Nothing of the secret is echoed.
    const QString secret = SplitCredential(plain).password;
    // stdout and stderr are searched together, so neither a prompt nor an error message may repeat
    // the password.
    QVERIFY(!QString::fromLatin1(out + errors).contains(secret));
}

void TstCredentials::toolRefusesASeparatorInTheUserName()
{
    int code = 0;
    QByteArray errors;
    const QByteArray out = run(VELLORAN_BIN_DIR "/velloran-credential", {}, "a:::b\npw\n",
                               QProcessEnvironment::systemEnvironment(), &code, &errors);
    // A user name that holds the separator is refused with exit code 1, empty stdout and an error
    // naming the separator, since SplitCredential would split inside the name.
    QCOMPARE(code, 1);
    QVERIFY(out.isEmpty());
    QVERIFY(errors.contains(":::"));
    // Input with only a user line and no password line also ends with exit code 1.
    run(VELLORAN_BIN_DIR "/velloran-credential", {}, "only a user\n", QProcessEnvironment::systemEnvironment(),
        &code);
    QCOMPARE(code, 1);
}

QTEST_MAIN(TstCredentials)
#include "tst_credentials.moc"
