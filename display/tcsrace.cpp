#include "tcsrace.h"

#include "racerequest.h"
#include "tremotemain.h"
#include "tstringgrid.h"
#include "wiretext.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The grid text read into a grid: the grid keeps its fixed rows only when
// the text gives it more rows than that.
void textToGrid(TStringGrid *grid, const QByteArray &text)
{
    const int fixedRows = grid->FixedRows();
    grid->SetFixedRows(0);
    TGridRows rows;
    if (!WireGrid::Read(text, rows)) {
        grid->SetRowCount(1);
        grid->ClearRow(0);
        return;
    }
    grid->SetColCount(rows.colCount);
    grid->SetRowCount(int(rows.rows.size()));
    for (int r = 0; r < rows.rows.size(); ++r) {
        grid->ClearRow(r);
        const QStringList &cells = rows.rows[r];
        for (int c = 0; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                grid->SetCell(c, r, cells[c]);
    }
    if (grid->RowCount() > fixedRows)
        grid->SetFixedRows(fixedRows);
}

} // namespace

TcsRace::TcsRace(TRemoteMain &station) : m_station(station) {}

void TcsRace::Execute(const QByteArray &buffer)
{
    // Read all five fields first, so a bad buffer changes nothing.
    const TRaceRequest request = TRaceRequest::FromBuffer(buffer);
    Token = m_station.StationToken;
    const QString updateId = FromWire(request.UpdateId);
    if (updateId == Token)
        return;
    m_station.StationToken = updateId;
    m_station.Panel3->setText(FromWire(request.BoardTitle));
    textToGrid(m_station.SG1, request.GridText);
    m_station.Memo1->setPlainText(MemoText::Read(request.MemoText).join('\n'));
    const QString status = FromWire(request.Status);
    m_station.LogLast("Status - " + status);
    m_station.LogLast("..........................");
    StatusIndex = int(TRemoteMain::StatusNames().indexOf(status));
    if (StatusIndex >= 0)
        m_station.ApplyLayout(StatusIndex);
    m_station.afterApplied(updateId, status);
}
