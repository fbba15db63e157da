'use strict';
// The web boards in a real browser (Debian's chromium, headless, driven by
// puppeteer-core) against the real Velloran on a real race database.
//   VELLORAN_BIN_DIR      the built programs
//   VELLORAN_SOURCE_DIR   the source tree (scripts/prepare-default-db.sh)
//   VELLORAN_SCREENSHOTS  where the page screenshots go (optional)
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const bin = process.env.VELLORAN_BIN_DIR;
const src = process.env.VELLORAN_SOURCE_DIR;
const shots = process.env.VELLORAN_SCREENSHOTS;
const HOSTILE = '<script>alert(1)</script>';
const PHONE = { width: 390, height: 844 };
const sleep = (ms) => new Promise(r => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
    s.on('error', reject);
  });
}

// Eight racers (car 101 + i), racer 2 with a hostile first name; four
// qualifying rounds of two heats, racer (4h + l + r) % 8 in lane l.
function makeRace(dir) {
  for (const p of ['Velloran', 'velloran-credential']) fs.copyFileSync(path.join(bin, p), path.join(dir, p));
  fs.chmodSync(path.join(dir, 'Velloran'), 0o755);
  fs.chmodSync(path.join(dir, 'velloran-credential'), 0o755);
  execFileSync('bash', [path.join(src, 'scripts/prepare-default-db.sh'), dir], { stdio: 'pipe' });
  const q = (s) => "'" + s.replace(/'/g, "''") + "'";
  let sql = '';
  for (let i = 0; i < 8; ++i) {
    const first = i === 2 ? HOSTILE : 'First' + i;
    sql += `INSERT INTO DRIVERS (DID, DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST, IS_ACTIVE, SCORE, SWEET16, ELITE8, FINAL4, DUMMY_CAR) VALUES (${i + 1}, ${i}, '${101 + i}', ${q('Last' + i)}, ${q(first)}, 'T', 0, 'F', 'F', 'F', 'F');\n`;
  }
  let hid = 100;
  for (let r = 0; r < 4; ++r)
    for (let h = 0; h < 2; ++h)
      for (let l = 0; l < 4; ++l)
        sql += `INSERT INTO HEATS (HID, ROUND, HEAT_NUMBER, LANE_NUMBER, RACERS, DRIVER_ID) VALUES (${hid++}, ${r}, ${h}, ${l}, 8, ${(4 * h + l + r) % 8});\n`;
  sql += 'COMMIT;\n';
  execFileSync('isql-fb', ['-q', '-bail', '-user', 'SYSDBA', path.join(dir, 'Velloran.fdb')], { input: sql, stdio: ['pipe', 'pipe', 'pipe'] });
}

// The real program with its test hook: commands on standard input, answers
// ("<command>: ...") on standard error.
class Velloran {
  constructor(dir, env) { this.dir = dir; this.env = env; this.lines = []; this.waiters = []; }
  start() {
    this.proc = spawn(path.join(this.dir, 'Velloran'), [], { cwd: this.dir, env: this.env, stdio: ['pipe', 'ignore', 'pipe'] });
    let buf = '';
    this.proc.stderr.on('data', (d) => {
      buf += d.toString();
      let i;
      while ((i = buf.indexOf('\n')) >= 0) {
        const line = buf.slice(0, i); buf = buf.slice(i + 1);
        this.lines.push(line);
        this.waiters = this.waiters.filter(w => !(line.startsWith(w.prefix) && (w.resolve(line), true)));
      }
    });
    this.exited = new Promise(r => this.proc.on('exit', r));
    return this.waitFor('ready:');
  }
  waitFor(prefix, ms = 30000) {
    const seen = this.lines.find(l => l.startsWith(prefix));
    if (seen) { this.lines = this.lines.filter(l => l !== seen); return Promise.resolve(seen); }
    return new Promise((resolve, reject) => {
      const w = { prefix, resolve };
      this.waiters.push(w);
      setTimeout(() => reject(new Error(`Velloran did not say "${prefix}" in ${ms} ms; it said:\n` + this.lines.join('\n'))), ms);
    });
  }
  async command(line) {
    const prefix = line.split(' ')[0] + ':';
    this.lines = this.lines.filter(l => !l.startsWith(prefix));
    this.proc.stdin.write(line + '\n');
    return this.waitFor(prefix);
  }
  async stop() { if (this.proc.exitCode === null) { this.proc.kill('SIGTERM'); await this.exited; } }
}

function assert(cond, message) { if (!cond) throw new Error(message); }

async function noScrollBars(page) {
  return page.evaluate(() => {
    const d = document.documentElement;
    return { fits: d.scrollWidth <= window.innerWidth && d.scrollHeight <= window.innerHeight,
      size: parseFloat(getComputedStyle(document.getElementById('fit')).fontSize) };
  });
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velloran-web-'));
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  fs.mkdirSync(path.join(dir, 'config/Quendar'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'run'), { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(dir, 'config/Quendar/Velloran.ini'), `[WebBoards]\nEnabled=1\nPort=${port}\nAddress=127.0.0.1\n`);
  makeRace(dir);
  if (shots) fs.mkdirSync(shots, { recursive: true });
  const loop = `127.${1 + Math.floor(Math.random() * 250)}.${Math.floor(Math.random() * 250)}.${1 + Math.floor(Math.random() * 250)}`;
  const env = { ...process.env, QT_QPA_PLATFORM: 'offscreen', XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_RUNTIME_DIR: path.join(dir, 'run'), VELLORAN_TEST_CONTROL: loop };
  const velloran = new Velloran(dir, env);
  await velloran.start();

  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] });
  const failures = [];
  const check = async (name, fn) => {
    try { await fn(); console.log('PASS  ' + name); } catch (e) { failures.push(name); console.log('FAIL  ' + name + '\n      ' + e.message); }
  };
  const open = async (url, viewport = { width: 1920, height: 1080 }) => {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    page.on('dialog', async d => { failures.push('a dialog opened: ' + d.message()); await d.dismiss(); });
    await page.goto(base + url, { waitUntil: 'domcontentloaded' });
    return page;
  };
  const rowsOf = (page, sel) => page.$$eval(sel + ' tr', trs => trs.map(tr => [...tr.children].map(c => c.textContent)));

  const board = await open('/board');
  await check('/board shows the line-up after Ready and the result after Accept without reloading', async () => {
    await board.evaluate(() => { window.notReloaded = true; });
    await velloran.command('run');
    await velloran.command('ready');
    await board.waitForFunction(() => document.getElementById('fit').dataset.status === 'Ready' &&
      document.querySelector('.board-grid td'), { timeout: 10000 });
    const lineup = await rowsOf(board, '.board-grid');
    assert(JSON.stringify(lineup[0]) === '["Lane","Car ID","Driver"]', 'header ' + lineup[0]);
    assert(lineup[3][1] === '103' && lineup[3][2] === HOSTILE + ' Last2', 'lane 3: ' + lineup[3]);
    for (const [lane, place] of [[1, 3], [2, 1], [3, 4], [4, 2]]) await velloran.command(`place ${lane} ${place}`);
    await velloran.command('accept');
    await board.waitForFunction(() => document.getElementById('fit').dataset.status === 'Done', { timeout: 10000 });
    const result = await rowsOf(board, '.board-grid');
    assert(result[1][0] === '1st' && result[1][1] === 'First1 Last1' && result[1][2] === '102', 'winner ' + result[1]);
    assert(result[4][1] === HOSTILE + ' Last2', 'last ' + result[4]);
    assert(await board.evaluate(() => window.notReloaded === true), 'the page was reloaded');
  });

  await check('a hostile racer name renders as text', async () => {
    for (const page of [board, await open('/racer/103', PHONE)]) {
      await page.waitForFunction(() => document.querySelector('td, h1'), { timeout: 10000 });
      const scripts = await page.$$eval('script', s => s.map(x => x.getAttribute('src')));
      assert(JSON.stringify(scripts) === '["/static/web.js"]', 'scripts on the page: ' + scripts);
      assert((await page.content()).includes('&lt;script&gt;alert(1)&lt;/script&gt;'), 'the name is not shown as text');
      if (page !== board) await page.close();
    }
  });

  await check('/now shows the heat on the track and the two on deck', async () => {
    const page = await open('/now');
    await page.waitForFunction(() => document.querySelector('.on-track td'), { timeout: 10000 });
    const titles = await page.$$eval('.heat .board-title', t => t.map(x => x.textContent));
    assert(JSON.stringify(titles) === JSON.stringify(['Round 1 · Heat 2', 'Round 2 · Heat 1', 'Round 2 · Heat 2']), 'heats ' + titles);
    const cars = (await rowsOf(page, '.on-track table')).slice(1).map(r => r[1]);
    assert(JSON.stringify(cars) === '["105","106","107","108"]', 'on the track ' + cars);
    if (shots) await page.screenshot({ path: path.join(shots, 'now-1920x1080.png') });
    await page.close();
  });

  await check('/standings ranks by the places the database holds', async () => {
    const page = await open('/standings');
    await page.waitForFunction(() => document.querySelector('.columns td'), { timeout: 10000 });
    const rows = (await rowsOf(page, '.columns')).filter(r => r[0] !== '#');
    assert(rows.length === 8, rows.length + ' rows');
    assert(JSON.stringify(rows.slice(0, 4).map(r => [r[0], r[1], r[3]])) ===
      JSON.stringify([['1', '102', '1'], ['2', '104', '2'], ['3', '101', '3'], ['4', '103', '4']]), 'ranking ' + JSON.stringify(rows.slice(0, 4)));
    assert(rows[4][0] === '–' && rows[4][4] === '0/4', 'unrun racer ' + rows[4]);
    await page.close();
  });

  await check('/racer/<id> shows the racer\'s heats, places and next heat', async () => {
    const page = await open('/racer/101', PHONE);
    await page.waitForFunction(() => document.querySelector('.next'), { timeout: 10000 });
    const heats = (await rowsOf(page, 'main table')).slice(1);
    assert(heats.length === 4 && heats[0][0] === 'Round 1 · Heat 1' && heats[0][2] === '3', 'heats ' + JSON.stringify(heats));
    const next = await page.$eval('.next', e => e.textContent);
    assert(next.includes('Round 2 · Heat 2, lane 4'), 'next ' + next);
    await page.close();
  });

  await check('a browser without WebSocket gets the pages from /api', async () => {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    await page.evaluateOnNewDocument(() => { delete window.WebSocket; });
    await page.goto(base + '/now', { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => document.querySelector('.on-track td'), { timeout: 10000 });
    const title = await page.$eval('.on-track .board-title', e => e.textContent);
    assert(title === 'Round 1 · Heat 2', 'on the track ' + title);
    await page.close();
  });

  await check('/ finds a racer by car number or name', async () => {
    const page = await open('/', PHONE);
    await page.type('#q', 'last5');
    await page.waitForFunction(() => document.querySelector('#found a'), { timeout: 10000 });
    const links = await page.$$eval('#found a', a => a.map(x => x.getAttribute('href')));
    assert(JSON.stringify(links) === '["/racer/106"]', 'found ' + links);
    const address = await page.$eval('#address', e => e.textContent);
    assert(address === `http://127.0.0.1:${port}/`, 'address ' + address);
    await page.close();
  });

  await check('phone and 4K viewports fit without scroll bars', async () => {
    for (const url of ['/board', '/now', '/standings']) {
      const sizes = [];
      for (const vp of [PHONE, { width: 3840, height: 2160 }]) {
        const page = await open(url, vp);
        await page.waitForFunction(() => document.querySelector('#fit td'), { timeout: 10000 });
        await sleep(200);
        const r = await noScrollBars(page);
        assert(r.fits, `${url} at ${vp.width}x${vp.height} scrolls`);
        sizes.push(r.size);
        await page.close();
      }
      assert(sizes[1] > 2 * sizes[0], `${url}: text ${sizes[0]}px on a phone, ${sizes[1]}px at 4K`);
    }
  });

  if (shots) {
    for (const [name, url] of [['index', '/'], ['board', '/board'], ['now', '/now'], ['standings', '/standings'], ['racer', '/racer/103']])
      for (const [label, vp] of [['1920x1080', { width: 1920, height: 1080 }], ['phone', PHONE]]) {
        const page = await open(url, vp);
        await sleep(url === '/' ? 300 : 0);
        if (url !== '/') await page.waitForFunction(() => document.querySelector('#fit td, #fit h1'), { timeout: 10000 });
        await page.screenshot({ path: path.join(shots, `${name}-${label}.png`) });
        await page.close();
      }
  }

  await check('an open page reconnects by itself when Velloran stops and starts again', async () => {
    const start = Date.now();
    await velloran.stop();
    await board.waitForFunction(() => document.body.classList.contains('stale'), { timeout: 5000 });
    assert(await board.$eval('#reconnecting', e => e.hidden), 'the mark showed before 5 s');
    await board.waitForFunction(() => !document.getElementById('reconnecting').hidden, { timeout: 10000 });
    assert(Date.now() - start >= 4500, 'the mark showed after ' + (Date.now() - start) + ' ms');
    if (shots) await board.screenshot({ path: path.join(shots, 'board-reconnecting.png') });
    await velloran.start();
    await board.waitForFunction(() => document.getElementById('reconnecting').hidden &&
      !document.body.classList.contains('stale'), { timeout: 20000 });
    const result = await rowsOf(board, '.board-grid');
    assert(result[1][0] === '1st' && result[1][2] === '102', 'after reconnecting ' + result[1]);
  });

  await browser.close();
  await velloran.stop();
  fs.rmSync(dir, { recursive: true, force: true });
  console.log(failures.length ? `${failures.length} failed: ${failures.join('; ')}` : 'all passed');
  process.exit(failures.length ? 1 : 0);
}

main().catch(e => { console.error(e); process.exit(1); });
