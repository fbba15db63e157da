/*
 * Encrypts and decrypts the stored credential text with OpenSSL. crypt derives the AES key from
 * the held passphrase, makes the IV by encrypting a zero block under that key, then runs the CFB-8
 * cipher over the input; the string wrappers convert between Latin-1 text and base64 around it.
 * Every temporary buffer holding key, IV or plain text is cleansed before release, and the
 * passphrase is cleansed at the end of the first crypt, so each instance performs one operation.
 */
#include "tcsencrypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {
const char *const DefaultPassphrase = "{F7E0C9B6-9B38-3B3F-D4B6-1C5F2C3B5D13}";

// Overwrites the bytes through OPENSSL_cleanse, which is not dropped as a dead store, then empties
// the array; an empty array skips the cleanse.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}
}

TcsEncrypt::TcsEncrypt(const QString &keyText) : m_keyText(keyText.toLatin1()) {}

TcsEncrypt::~TcsEncrypt()
{
    wipe(m_keyText);
}

QByteArray TcsEncrypt::crypt(const QByteArray &input, bool encrypt)
{
    // AES-192 needs 24 bytes: the SHA-1 digest fills the first 20 and the last 4 stay zero.
    QByteArray key(24, '\0');
    QByteArray iv(16, '\0');
    QByteArray out(input.size(), '\0');
    bool ok = false;
    unsigned int digestLength = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx
        && EVP_Digest(m_keyText.constData(), size_t(m_keyText.size()),
                      reinterpret_cast<unsigned char *>(key.data()), &digestLength, EVP_sha1(), nullptr)
        && digestLength == 20) {
        // IV: one ECB block of zeros under the key.
        const QByteArray zeros(16, '\0');
        int n = 0;
        auto *k = reinterpret_cast<const unsigned char *>(key.constData());
        if (EVP_EncryptInit_ex(ctx, EVP_aes_192_ecb(), nullptr, k, nullptr)
            && EVP_CIPHER_CTX_set_padding(ctx, 0)
            && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(iv.data()), &n,
                                 reinterpret_cast<const unsigned char *>(zeros.constData()), 16)
            && n == 16) {
            EVP_CIPHER_CTX_reset(ctx);
            auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
            int len = 0;
            int fin = 0;
            // CFB-8 works byte by byte, so out has exactly the input's length and Final adds
            // nothing; an empty input skips Update, but Init and Final must still succeed.
            ok = EVP_CipherInit_ex(ctx, EVP_aes_192_cfb8(), nullptr, k, v, encrypt ? 1 : 0)
                 && (input.isEmpty()
                     || EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &len,
                                         reinterpret_cast<const unsigned char *>(input.constData()),
                                         int(input.size())))
                 && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + len, &fin);
        }
    }
    EVP_CIPHER_CTX_free(ctx);  // cleanses the cipher state
    wipe(key);
    wipe(iv);
    // From here on the instance holds no passphrase, so a second call would digest an empty key
    // text.
    wipe(m_keyText);
    // Any failed OpenSSL step gives an empty result, never partial output.
    if (!ok) {
        wipe(out);
        return {};
    }
    return out;
}

QString TcsEncrypt::DecryptString(const QString &stored)
{
    QByteArray cipher = QByteArray::fromBase64(stored.toLatin1());
    QByteArray plain = crypt(cipher, false);
    const QString result = QString::fromLatin1(plain);
    wipe(plain);
    return result;
}

QString TcsEncrypt::EncryptString(const QString &plain)
{
    QByteArray bytes = plain.toLatin1();
    const QString result = QString::fromLatin1(crypt(bytes, true).toBase64());
    wipe(bytes);
    return result;
}

QString DecryptCredential(const QString &storedText, const QString &passphrase)
{
    TcsEncrypt cipher(passphrase);
    return cipher.DecryptString(storedText);
}

TCredential SplitCredential(const QString &plainText)
{
    const int at = plainText.indexOf(":::");
    if (at < 0)
        return {};
    return {plainText.left(at), plainText.mid(at + 3)};
}

QString CredentialPassphraseSetting()
{
    const QString fromEnv = qEnvironmentVariable("VELLORAN_CREDENTIAL_PASSPHRASE");
    return fromEnv.isEmpty() ? QString::fromLatin1(DefaultPassphrase) : fromEnv;
}
