// libFuzzer target for what a station reads from the network: request lines,
// parameter buffers, comma text, grid text and memo text. Built only with
// -DVELLORAN_FUZZ=ON and clang (see README).
#include "parameterbuffer.h"
#include "racerequest.h"
#include "wiretext.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const TRequestLine request = TRequestLine::Split(line);
    (void)request.NormalizedCode();
    (void)Answer::UnknownRequest(request.FunctionCode);

    try {
        const QList<ParameterBuffer::Record> records = ParameterBuffer::Read(request.Buffer);
        // What was read writes back to a buffer that reads the same.
        if (ParameterBuffer::Read(ParameterBuffer::Write(records)) != records)
            std::abort();
        const TRaceRequest race = TRaceRequest::FromBuffer(request.Buffer);
        TGridRows grid;
        WireGrid::Read(race.GridText, grid);
        (void)MemoText::Read(race.MemoText);
    } catch (const TProtocolError &) {
    }

    TGridRows grid;
    if (WireGrid::Read(line, grid)) {
        if (grid.rows.size() > WireGrid::MaxRows || grid.colCount > kMaxGridColumns)
            std::abort();
        for (const QStringList &row : grid.rows)
            if (row.size() != grid.colCount)
                std::abort();
    }
    const QStringList lines = MemoText::Read(line);
    // Comma text written from items reads back as the same items.
    if (MemoText::Read(MemoText::Write(lines)) != lines)
        std::abort();
    return 0;
}
