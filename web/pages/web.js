'use strict';
// The race boards' pages. Every text from the server goes in as text
// (textContent), never as markup.

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}

function clear(node) { while (node.firstChild) node.removeChild(node.firstChild); return node; }

// The largest font size (px) at which the page's content fits the window.
function fit() {
  const main = document.getElementById('fit');
  if (!main || !document.body.classList.contains('board-page')) return;
  const fits = () => main.scrollWidth <= main.clientWidth + 1 && main.scrollHeight <= main.clientHeight + 1;
  let lo = 6, hi = Math.max(24, Math.floor(window.innerHeight / 2));
  while (hi - lo > 1) {
    const mid = Math.floor((lo + hi) / 2);
    main.style.fontSize = mid + 'px';
    if (fits()) lo = mid; else hi = mid;
  }
  main.style.fontSize = lo + 'px';
  return lo;
}

// A live page: the current data arrives at once and again at every change.
// A lost connection is retried with growing pauses; the page is dimmed at
// once and says "reconnecting" after 5 s, until fresh data arrives.
function live(topic, render) {
  const mark = document.getElementById('reconnecting');
  let delay = 500, markTimer = null, last = Date.now(), socket = null;
  const fresh = () => {
    document.body.classList.remove('stale');
    clearTimeout(markTimer); markTimer = null;
    mark.hidden = true;
  };
  const stale = () => {
    document.body.classList.add('stale');
    if (!markTimer && mark.hidden) markTimer = setTimeout(() => { mark.hidden = false; }, 5000);
  };
  const deliver = (m) => {
    last = Date.now();
    fresh();
    if (m.page !== 'ping') { render(m.data || {}, m.status || 200); fit(); }
  };
  if (!('WebSocket' in window)) {
    const poll = () => fetch('/api/' + topic, { cache: 'no-store' })
      .then(r => r.json().then(d => deliver({ page: topic, status: r.status, data: d })))
      .catch(stale)
      .finally(() => setTimeout(poll, 5000));
    poll();
    return;
  }
  const connect = () => {
    const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws/' + topic);
    socket = ws;
    ws.onopen = () => { delay = 500; };
    ws.onmessage = (ev) => { try { deliver(JSON.parse(ev.data)); } catch (e) { /* ignore a bad message */ } };
    ws.onclose = () => {
      if (socket !== ws) return;
      socket = null;
      stale();
      setTimeout(connect, delay);
      delay = Math.min(delay * 2, 8000);
    };
    ws.onerror = () => ws.close();
  };
  // The server speaks every 10 s; silence means a dead link.
  setInterval(() => { if (socket && Date.now() - last > 25000) { last = Date.now(); socket.close(); } }, 5000);
  connect();
}

function errorOf(data, status) {
  return status !== 200 ? el('p', 'error', data.error || ('Error ' + status)) : null;
}

function table(header, rows, cls) {
  const t = el('table', cls);
  if (header) {
    const tr = el('tr');
    header.forEach(h => tr.appendChild(el('th', h.cls, h.text)));
    t.appendChild(tr);
  }
  rows.forEach(r => {
    const tr = el('tr', r.cls);
    r.cells.forEach(c => tr.appendChild(el('td', c.cls, c.text)));
    t.appendChild(tr);
  });
  return t;
}

function renderBoard(main, d, status) {
  clear(main);
  const err = errorOf(d, status);
  if (err) { main.appendChild(err); return; }
  const blank = (d.rows || []).every(r => r.every(c => !c)) && !(d.memo || []).some(l => l.trim());
  if (blank) {
    main.appendChild(el('p', 'waiting', 'Waiting for the race…'));
  } else if (d.layout === 'grid') {
    if (d.title) main.appendChild(el('div', 'board-title', d.title));
    const rows = (d.rows || []).slice();
    const head = d.header && rows.length ? rows.shift().map(t => ({ text: t })) : null;
    main.appendChild(table(head, rows.map(r => ({ cells: r.map(t => ({ text: t })) })), 'board-grid ' + d.status));
  } else {
    const memo = el('div', 'memo' + (d.status === 'Champ' ? ' centre' : ''));
    (d.memo || []).forEach((line, i) => {
      const text = line.trim();
      if (/^_{3,}$/.test(text)) { memo.appendChild(el('div', 'rule')); return; }
      // The stage lists start with their heading; the champion's name is the line after the rules.
      const cls = d.status !== 'Champ' ? (i === 0 ? 'board-title' : '')
        : (i > 0 && text && !/Champion|^\d{4}$/.test(text) ? 'champion' : '');
      memo.appendChild(el('div', cls, d.status === 'Champ' ? (text || '\u00a0') : (line || '\u00a0')));
    });
    main.appendChild(memo);
  }
  main.dataset.updateId = d.updateId || '';
  main.dataset.status = d.status || '';
}

function heatBlock(h, label, cls) {
  const box = el('section', 'heat ' + cls);
  box.appendChild(el('div', 'label', label));
  box.appendChild(el('div', 'board-title', h.title));
  box.appendChild(table([{ text: 'Lane' }, { text: 'Car' }, { text: 'Driver' }],
    h.lanes.map(l => ({ cells: [{ text: l.lane, cls: 'num' }, { text: l.carId }, { text: l.name }] }))));
  return box;
}

function renderNow(main, d, status) {
  clear(main);
  const err = errorOf(d, status);
  if (err) { main.appendChild(err); return; }
  if (!d.onTrack) { main.appendChild(el('p', 'waiting', 'No heat to run.')); return; }
  main.appendChild(heatBlock(d.onTrack, 'On the track', 'on-track'));
  const deck = el('div', 'deck');
  d.onDeck.forEach(h => deck.appendChild(heatBlock(h, 'On deck', 'on-deck')));
  main.appendChild(deck);
}

function renderStandings(main, d, status, columns) {
  clear(main);
  const err = errorOf(d, status);
  if (err) { main.appendChild(err); return; }
  main.appendChild(el('div', 'board-title', 'Standings'));
  const racers = d.racers || [];
  if (!racers.length) { main.appendChild(el('p', 'waiting', 'No racers yet.')); return; }
  const per = Math.ceil(racers.length / columns);
  const box = el('div', 'columns');
  for (let c = 0; c < columns; ++c) {
    const part = racers.slice(c * per, (c + 1) * per);
    if (!part.length) break;
    box.appendChild(table(
      [{ text: '#', cls: 'num' }, { text: 'Car' }, { text: 'Driver' }, { text: 'Total', cls: 'num' }, { text: 'Heats', cls: 'num' }],
      part.map((r, i) => ({
        cls: d.cutAfter && c * per + i + 1 === d.cutAfter ? 'cut' : '',
        cells: [{ text: r.rank === null ? '–' : r.rank, cls: 'num' }, { text: r.carId }, { text: r.name },
          { text: r.total === null ? '–' : r.total, cls: 'num' }, { text: r.heatsRun + '/' + r.heats, cls: 'num' }],
      }))));
  }
  main.appendChild(box);
  if (d.cutAfter) main.appendChild(el('div', 'cut-note', 'Red line: the Sweet 16 cut' + (d.tieAtCut ? ' (a tie at the cut)' : '')));
}

// As many columns as give the largest text.
function renderStandingsFitted(main, d, status) {
  let best = 1, bestSize = 0;
  for (let c = 1; c <= 4; ++c) {
    renderStandings(main, d, status, c);
    const size = fit();
    if (size > bestSize) { best = c; bestSize = size; }
  }
  renderStandings(main, d, status, best);
}

function racerId() {
  return decodeURIComponent(location.pathname.replace(/^\/racer\//, ''));
}

function renderRacer(main, d, status) {
  clear(main);
  const nav = el('p'); const back = el('a', '', 'All pages and racer search'); back.href = '/'; nav.appendChild(back);
  if (status !== 200) { main.appendChild(errorOf(d, status)); main.appendChild(nav); return; }
  main.appendChild(el('h1', '', d.carId + '  ' + d.name));
  main.appendChild(el('p', '', 'Qualifying total: ' + (d.total === null ? '–' : d.total) +
    (d.rank ? '  ·  place ' + d.rank : '') + '  ·  heats run: ' + d.heatsRun));
  const next = el('div', 'next');
  if (d.next) {
    next.appendChild(el('strong', '', 'Next: '));
    next.appendChild(document.createTextNode(d.next.title + ', lane ' + d.next.lane));
  } else next.appendChild(document.createTextNode('No heat left to run.'));
  main.appendChild(next);
  main.appendChild(table([{ text: 'Heat' }, { text: 'Lane', cls: 'num' }, { text: 'Place', cls: 'num' }, { text: 'Time', cls: 'num' }],
    d.heats.map(h => ({
      cls: h.place === null ? 'upcoming' : '',
      cells: [{ text: h.title }, { text: h.lane, cls: 'num' }, { text: h.place === null ? '–' : h.place, cls: 'num' },
        { text: h.time === null ? '' : h.time.toFixed(3) + ' s', cls: 'num' }],
    }))));
  main.appendChild(nav);
}

function startIndex() {
  fetch('/api/info').then(r => r.json()).then(d => { document.getElementById('address').textContent = d.address; })
    .catch(() => {});
  const q = document.getElementById('q'), found = document.getElementById('found');
  let seq = 0;
  const search = () => {
    const mine = ++seq, text = q.value.trim();
    if (!text) { clear(found); return; }
    fetch('/api/search?q=' + encodeURIComponent(text)).then(r => r.json()).then(d => {
      if (mine !== seq) return;
      clear(found);
      (d.racers || []).forEach(r => {
        const li = el('li'); const a = el('a', '', r.carId + '  ' + r.name);
        a.href = '/racer/' + encodeURIComponent(r.carId); li.appendChild(a); found.appendChild(li);
      });
      if (!(d.racers || []).length) found.appendChild(el('li', 'note', d.error || 'No racer found.'));
    }).catch(() => {});
  };
  q.addEventListener('input', search);
  document.getElementById('search').addEventListener('submit', (e) => {
    e.preventDefault();
    const first = found.querySelector('a');
    if (first) location.href = first.href;
  });
}

document.addEventListener('DOMContentLoaded', () => {
  const page = document.body.dataset.page;
  const main = document.getElementById('fit');
  let lastData = null;
  if (page === 'index') { startIndex(); return; }
  if (page === 'board') live('board', (d, s) => { lastData = [d, s]; renderBoard(main, d, s); });
  if (page === 'now') live('now', (d, s) => { lastData = [d, s]; renderNow(main, d, s); });
  if (page === 'standings') live('standings', (d, s) => { lastData = [d, s]; renderStandingsFitted(main, d, s); });
  if (page === 'racer') live('racer/' + encodeURIComponent(racerId()), (d, s) => renderRacer(main, d, s));
  window.addEventListener('resize', () => {
    if (page === 'standings' && lastData) renderStandingsFitted(main, lastData[0], lastData[1]);
    fit();
  });
});
