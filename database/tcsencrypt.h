#pragma once
#include <QByteArray>
#include <QString>

// The stored database credentials: AES-192 in CFB-8 mode. The key is the
// SHA-1 digest of the passphrase's single-byte characters followed by four
// zero bytes; the IV is the AES encryption of a zero block under that key;
// the stored text is the cipher text in base64 (no line breaks).
// An instance serves one operation: it wipes its key text afterwards.
class TcsEncrypt
{
public:
    explicit TcsEncrypt(const QString &keyText);
    ~TcsEncrypt();
    TcsEncrypt(const TcsEncrypt &) = delete;
    TcsEncrypt &operator=(const TcsEncrypt &) = delete;

    // Base64 text in, plain text out. Text that is not base64 decodes to
    // whatever bytes base64 decoding salvages (usually none), never throws.
    // The key material is wiped afterwards.
    QString DecryptString(const QString &stored);
    // The inverse, for the credential tool.
    QString EncryptString(const QString &plain);

private:
    QByteArray crypt(const QByteArray &input, bool encrypt);
    QByteArray m_keyText;
};

// The plain text of a stored Password value.
QString DecryptCredential(const QString &storedText, const QString &passphrase);

// User name and password of a plain credential text: split at the first
// ":::"; both empty when the text has none.
struct TCredential
{
    QString userName;
    QString password;
};
TCredential SplitCredential(const QString &plainText);

// The passphrase the credentials are encrypted with: the environment
// variable VELLORAN_CREDENTIAL_PASSPHRASE when set and not empty, otherwise
// the long-standing default, so existing DBName.ini files keep working.
QString CredentialPassphraseSetting();
