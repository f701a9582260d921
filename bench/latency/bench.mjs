// Input-to-picture latency over a live session (see run, which starts this inside a network
// namespace of its own).
//
// The client edition runs on a private Xvfb with SLV_FRAME_TRACE set, so it notes when each frame's
// capture began and when each tile went to the screen channel; the support edition, the real
// brevanto-signal and both pages in Debian's Chromium are connected the way a technician does it.
// On the host display latency-painter covers the screen and repaints one square (the probe) the
// moment a click or a key reaches it. For each event the technician's page sends a click or a key
// ("md"/"mu" or "kd"/"ku" through the session, as its input code does) and notes when the probe's
// tile, drawn on its canvas, shows the probe's new colour. Splits, all wall-clock:
//   page → injected     the page's send to the painter receiving the press (the X server delivers
//                       what XTest injects at once, so this is the injection)
//   injected → captured that press to the start of the capture that carried the repaint
//   captured → sent     that capture's start to its probe tile leaving the host
//   sent → drawn        the tile leaving the host to its pixels drawn on the canvas
// Events alternate click and key and are spaced 60 to 160 ms apart at random, so they fall at
// every phase of the capture pace.
//
// Each mode runs once per stream: "plain", a page that says nothing of what it takes, so the host
// sends the plain stream of JPEG tiles as fast as its channel takes them; "paced", today's page,
// which takes lossless tiles and reports what it drew, so the host paces the stream to the link.
//
// Environment: EVENTS (500 per mode), MODES (quiet,busy), STREAMS (plain,paced), SCREEN
// (1920x1080).
import { spawn } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { buildDir, sleep, tempDir } from '../../tests/lib/program.mjs';
import { plainStreamPage } from '../../tests/lib/browser.mjs';
import { startConnectedPages } from '../../tests/lib/connected-pages.mjs';
import { linkProfiles, startLinkedPages } from '../../tests/lib/link.mjs';

const events = Number(process.env.EVENTS || 500);
const modes = (process.env.MODES || 'quiet,busy').split(',');
const streams = (process.env.STREAMS || 'plain,paced').split(',');
// LINK: one of tests/lib/link.mjs's profiles (20mbit, 4mbit, 1mbit): the session crosses that
// emulated link instead of loopback.
const link = process.env.LINK || '';
if (link && !linkProfiles[link]) throw new Error(`LINK: one of ${Object.keys(linkProfiles).join(', ')}`);
const [width, height] = (process.env.SCREEN || '1920x1080').split('x').map(Number);

// The probe: a square wholly inside one tile, below the busy box's row of tiles.
const probe = { x: 900, y: 600, size: 64 };
const probeTile = { x: Math.floor(probe.x / 256) * 256, y: Math.floor(probe.y / 256) * 256 };

const splits = ['page → injected', 'injected → captured', 'captured → sent', 'sent → drawn', 'total (drawn)'];

function percentiles(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
  return { p50: at(0.5), p90: at(0.9), p99: at(0.99), max: s[s.length - 1] };
}

// The painter's probe colours in turn (painter.cpp): the n-th press paints colours[n % 4].
const colours = [[229, 57, 53], [67, 160, 71], [30, 136, 229], [253, 216, 53]];

// The painter on the host display; `next(ms)` resolves to its next repaint, or null after `ms`.
async function startPainter(display, busy) {
  const child = spawn(path.join(buildDir, 'bin', 'latency-painter'),
    [probe.x, probe.y, probe.size, ...(busy ? ['--busy'] : [])].map(String),
    { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  const queued = [];
  lines.on('line', (l) => {
    let item = { ready: true };
    if (l !== 'ready') {
      const [, n, received, painted] = l.split(' ').map(Number);
      item = { n, received: received / 1000, painted: painted / 1000 };
    }
    if (waiting.length) waiting.shift()(item);
    else queued.push(item);
  });
  const next = (ms) => {
    if (queued.length) return Promise.resolve(queued.shift());
    return new Promise((resolve) => {
      const take = (item) => { clearTimeout(timer); resolve(item); };
      const timer = setTimeout(() => { waiting.splice(waiting.indexOf(take), 1); resolve(null); }, ms);
      waiting.push(take);
    });
  };
  if (!(await next(15_000))?.ready) throw new Error('latency-painter did not start');
  return { next, stop: () => child.kill() };
}

// Hooks in the technician's page: `fire(kind, colour)` sends one event and resolves to when it
// left and when the probe's tile arrived and was drawn with that colour (wall-clock ms), or null.
async function instrument(viewer) {
  await viewer.evaluate(({ probe, probeTile }) => {
    const s = tabs.currentSession();
    const screen = s.screen;
    // The page's clock against the system's: Date.now() is the system clock in whole ms.
    let offset = 0;
    for (let i = 0; i < 50; i++) offset += Date.now() + 0.5 - (performance.timeOrigin + performance.now());
    offset /= 50;
    const now = () => performance.timeOrigin + performance.now() + offset;
    let pending = null;
    const tile = screen.tile.bind(screen);
    screen.tile = (data) => {
      const arrived = now();
      const done = tile(data);
      if (!pending || !(data instanceof ArrayBuffer) || data.byteLength < 5) return done;
      // A message draws at its x and y, within one tile: the paced stream sends the part of a
      // tile that changed, or a copy into it, rather than the whole tile.
      const head = new DataView(data);
      const within = (v, at) => v >= at && v < at + 256;
      if (!within(head.getUint16(1, true), probeTile.x) || !within(head.getUint16(3, true), probeTile.y)) return done;
      const rec = pending;
      screen.drawn.then(() => {
        const p = screen.ctx.getImageData(probe.x + probe.size / 2, probe.y + probe.size / 2, 1, 1).data;
        if (pending !== rec || rec.want.some((c, i) => Math.abs(c - p[i]) > 40)) return;
        pending = null;
        rec.resolve({ sent: rec.sent, arrived, drawn: now() });
      });
      return done;
    };
    const x = (probe.x + probe.size / 2) / screen.canvas.width;
    const y = (probe.y + probe.size / 2) / screen.canvas.height;
    window.fire = (kind, want) => new Promise((resolve) => {
      pending = { want, resolve, sent: now() };
      if (kind === 'click') {
        s.ctl({ t: 'md', b: 0, x, y });
        s.ctl({ t: 'mu', b: 0, x, y });
      } else {
        s.ctl({ t: 'kd', vk: 65, ext: false });
        s.ctl({ t: 'ku', vk: 65, ext: false });
      }
      setTimeout(() => { if (pending?.resolve === resolve) { pending = null; resolve(null); } }, 3000);
    });
  }, { probe, probeTile });
}

// The host's trace from `from` on: per probe tile sent, [capture start, sent] in ms.
function probeSends(traceFile, from) {
  const out = [];
  for (const line of readFileSync(traceFile, 'utf8').split('\n').slice(from)) {
    const [captured, sent, x, y] = line.split(' ').map(Number);
    if (x === probeTile.x && y === probeTile.y) out.push({ captured: captured / 1000, sent: sent / 1000 });
  }
  return out;
}
const traceLines = (traceFile) => readFileSync(traceFile, 'utf8').split('\n').length - 1;

// One mode's events; returns per event the four splits and the total, in ms.
async function measure(c, traceFile, busy) {
  const painter = await startPainter(c.xvfb.display, busy);
  const rows = [];
  let presses = 0;
  let lost = 0;
  try {
    await sleep(1500);  // the painter's first picture reaches the page
    const from = traceLines(traceFile);
    for (let i = 0; i < events; i++) {
      const repainted = painter.next(3000);
      const page = await c.viewer.evaluate(([kind, want]) => fire(kind, want), [i % 2 ? 'key' : 'click', colours[(presses + 1) % 4]]);
      const repaint = await repainted;
      if (repaint) presses = repaint.n;
      if (page && repaint) rows.push({ page, repaint, key: i % 2 === 1 });
      else lost++;
      await sleep(60 + Math.random() * 100);
    }
    // Each repaint goes out in the first probe tile the host sent after the press reached the
    // painter: that tile changes on presses only, and each press waited for the one before to be
    // drawn. (Not after the painter noted its repaint done: on a busy machine the painter may
    // stamp that only after the host has already sent the tile.)
    const sends = probeSends(traceFile, from);
    let j = 0;
    return {
      lost,
      rows: rows.flatMap(({ page, repaint, key }) => {
        while (j < sends.length && sends[j].sent < repaint.received) j++;
        const send = sends[j++];
        if (!send) return [];
        const row = [repaint.received - page.sent, send.captured - repaint.received, send.sent - send.captured,
          page.drawn - send.sent, page.drawn - page.sent, page.arrived - page.sent];
        row.key = key;
        return [row];
      }),
    };
  } finally {
    painter.stop();
  }
}

async function session(stream, traceFile) {
  const options = { screen: `${width}x${height}x24`, clientEnv: { SLV_FRAME_TRACE: traceFile },
    viewerInit: stream === 'plain' ? plainStreamPage : undefined };
  const c = link ? await startLinkedPages({ profile: linkProfiles[link], ...options }) : await startConnectedPages(options);
  try {
    await c.clientPage.close();  // only the technician's page draws
    await instrument(c.viewer);
    for (const mode of modes) {
      const { rows, lost } = await measure(c, traceFile, mode === 'busy');
      console.log(`\n${stream} stream, ${mode === 'busy' ? 'busy screen (a textured 320×200 box moving at 30 fps in the top row of tiles)' : 'quiet screen'}, ${width}×${height}: ${rows.length} events${lost ? `, ${lost} lost` : ''}`);
      console.log(`  ${'ms'.padEnd(22)}${['p50', 'p90', 'p99', 'max'].map((h) => h.padStart(8)).join('')}`);
      const line = (name, xs) => {
        const p = percentiles(xs);
        console.log(`  ${name.padEnd(22)}${[p.p50, p.p90, p.p99, p.max].map((v) => v.toFixed(1).padStart(8)).join('')}`);
      };
      [...splits, 'first tile arrived'].forEach((name, k) => line(name, rows.map((r) => r[k])));
      line('total, keys only', rows.filter((r) => r.key).map((r) => r[4]));
    }
  } finally {
    await c.stop();
  }
}

async function main() {
  const work = tempDir('latency-bench-');
  try {
    console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
    if (link) console.log(`link: ${link} ${JSON.stringify(linkProfiles[link])}`);
    for (const stream of streams) await session(stream, path.join(work, `frames-${stream}.txt`));
    console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

await main();
