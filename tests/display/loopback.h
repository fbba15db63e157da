#pragma once
#include <QHostAddress>
#include <QRandomGenerator>

// A loopback address of this test's own (127.x.y.z), so tests running at the
// same time on one machine never share the fixed ports.
inline QHostAddress OwnLoopbackAddress()
{
    auto *g = QRandomGenerator::system();
    return QHostAddress(QStringLiteral("127.%1.%2.%3")
                            .arg(g->bounded(1, 255))
                            .arg(g->bounded(0, 256))
                            .arg(g->bounded(1, 255)));
}
