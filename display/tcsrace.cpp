/*
 * Applies a received RACE request to a station: the title, the grid cells, the memo text and, for
 * a known status name, its layout. It then calls afterApplied with the update id and status.
 */
#include "tcsrace.h"

#include "gridfiles.h"
#include "racerequest.h"
#include "tremotemain.h"
#include "tstringgrid.h"
#include "wiretext.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>

TcsRace::TcsRace(TRemoteMain &station) : m_station(station) {}

void TcsRace::Execute(const QByteArray &buffer)
{
    // Read all five fields first, so a bad buffer changes nothing.
    const TRaceRequest request = TRaceRequest::FromBuffer(buffer);
    Token = m_station.StationToken;
    const QString updateId = FromWire(request.UpdateId);
    // An update id equal to the station's token is one the station already shows, so a repeated
    // push changes nothing. Otherwise the new id becomes the token before the board is touched.
    if (updateId == Token)
        return;
    m_station.StationToken = updateId;
    m_station.Panel3->setText(FromWire(request.BoardTitle.left(MaxTitleChars)));
    TStringGrid *grid = m_station.SG1;
    TextToGrid(grid, FromWire(WireGrid::Bounded(request.GridText)));
    // The cells are cut to MaxCellChars characters each after the grid is built.
    for (int r = 0; r < grid->RowCount(); ++r)
        for (int c = 0; c < grid->ColCount(); ++c)
            if (const QString cell = grid->Cell(c, r); cell.size() > MaxCellChars)
                grid->SetCell(c, r, cell.left(MaxCellChars));
    m_station.Memo1->setPlainText(MemoText::Read(request.MemoText).join('\n'));
    const QString status = FromWire(request.Status);
    m_station.LogLast("Status - " + status);
    m_station.LogLast("..........................");
    StatusIndex = int(TRemoteMain::StatusNames().indexOf(status));
    if (StatusIndex >= 0)
        m_station.ApplyLayout(StatusIndex);
    m_station.afterApplied(updateId, status);
}
