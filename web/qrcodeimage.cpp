/*
 * Draws a text's QR code with libqrencode into an RGB32 image, scaling every dark module to a
 * size-by-size black square inside a white quiet zone.
 */
#include "qrcodeimage.h"

#include <qrencode.h>

QImage QrCodeImage(const QString &text, int size)
{
    const QByteArray data = text.toUtf8();
    // Version 0 asks the library for the smallest symbol, and the final 1 keeps case.
    QRcode *code = QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int quiet = 4;
    const int n = code->width;
    // A 25-module code at size 6 gives (25 + 8) × 6 = 198 px square.
    QImage image((n + 2 * quiet) * size, (n + 2 * quiet) * size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                for (int dy = 0; dy < size; ++dy)
                    for (int dx = 0; dx < size; ++dx)
                        image.setPixel((x + quiet) * size + dx, (y + quiet) * size + dy, qRgb(0, 0, 0));
    QRcode_free(code);
    return image;
}
