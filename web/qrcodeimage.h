#pragma once
#include <QImage>
#include <QString>

// The QR code of a text (an address), black on white with the standard
// four-module quiet zone, each module size pixels square. A null image when
// the text cannot be encoded.
QImage QrCodeImage(const QString &text, int size = 6);
