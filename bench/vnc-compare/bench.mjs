// The host's cost against a VNC server's for the same screen activity (see run, which starts this
// inside a network namespace of its own).
//
// Activity, the same script for both, on an Xvfb of SCREEN (1920x1080) for DURATION seconds (60):
//   vnc-scene  the root's picture changes whole every 10 s (photo-like, gradient, photo, gradient)
//              and a 480×320 window of photo content crosses the lower half at 30 fps;
//   typing     an xterm running cat, with xdotool typing prose into it at 10 keys a second;
//   scrolling  an xterm printing a long text (the GPL) at 20 lines a second.
// Rows:
//   plain   the client edition with a technician's page connected in Debian's Chromium (the real
//           signalling server, the session accepted on the client's page), the page made to say
//           nothing of what it takes, so it gets the plain stream of JPEG tiles; bytes are the
//           screen messages the host handed to its channel, frames the captures that sent at least
//           one tile (both from SLV_FRAME_TRACE); what the page had received by the end is shown
//           too;
//   paced   the same with today's page, which takes lossless tiles and reports what it drew, so
//           the host paces the stream to the link;
//   x11vnc  Debian's x11vnc on a fresh Xvfb of the same size, with a headless viewer asking for
//           Tight and JPEG at quality level QUALITY (7) (rfb-client.mjs); bytes are what the
//           viewer received, frames the updates that carried at least one rectangle.
// CPU is the serving process's user + system time (/proc/<pid>/stat), all threads. The minute is
// counted once the activity is under way (its programs started, the first picture up). After it
// the activity's programs are frozen and, once the page has had nothing new for 2 s (at most 30 s),
// the page's picture is compared with the host's screen (tests/lib/screen-faithful.mjs): how many
// tiles of few colours (text, interface) are exact, and the PSNR of the others (photo content).
//
// With LINK (tests/lib/link.mjs's 20mbit, 4mbit, 1mbit) every row crosses that emulated link: our
// rows as the session's whole traffic, x11vnc run in the host's network and its viewer here.
//
// Environment: DURATION (60), SCREEN (1920x1080), QUALITY (7), ROWS (plain,paced,x11vnc), LINK.
import { spawn, execFile } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir, sleep, tempDir, waitFor } from '../../tests/lib/program.mjs';
import { plainStreamPage } from '../../tests/lib/browser.mjs';
import { startConnectedPages } from '../../tests/lib/connected-pages.mjs';
import { hostAddress, linkNetwork, linkProfiles, startLinkedPages } from '../../tests/lib/link.mjs';
import { faithfulness } from '../../tests/lib/screen-faithful.mjs';
import { startXvfb } from '../../tests/lib/xvfb.mjs';
import { cpuSeconds } from '../proc.mjs';
import { startActivity } from './activity.mjs';
import { connectRfb } from './rfb-client.mjs';

const run = promisify(execFile);
const seconds = Number(process.env.DURATION || 60);
const screen = process.env.SCREEN || '1920x1080';
const quality = Number(process.env.QUALITY || 7);
const rows = (process.env.ROWS || 'plain,paced,x11vnc').split(',');
const link = process.env.LINK || '';
if (link && !linkProfiles[link]) throw new Error(`LINK: one of ${Object.keys(linkProfiles).join(', ')}`);
const [width, height] = screen.split('x').map(Number);

function report(name, m) {
  const perMin = 60 / m.seconds;
  return { name, cpu: m.cpu * perMin, mb: m.bytes / 1e6 * perMin, fps: m.frames / m.seconds, kbFrame: m.bytes / 1e3 / m.frames };
}

async function ours(work, stream) {
  const trace = path.join(work, `frames-${stream}.txt`);
  const options = { screen: `${screen}x24`, clientEnv: { SLV_FRAME_TRACE: trace },
    viewerInit: stream === 'plain' ? plainStreamPage : undefined };
  const c = link ? await startLinkedPages({ profile: linkProfiles[link], ...options }) : await startConnectedPages(options);
  try {
    await c.clientPage.close();
    await c.viewer.evaluate(() => {
      const screen = tabs.currentSession().screen;
      window.received = { bytes: 0, tiles: 0, last: 0 };
      const tile = screen.tile.bind(screen);
      screen.tile = (data) => {
        received.bytes += data.byteLength;
        received.tiles++;
        received.last = performance.now();
        return tile(data);
      };
    });
    await sleep(2000);  // the first picture has gone out
    const pid = c.client.child.pid;
    const stop = await startActivity(c.xvfb.display, work, seconds);
    const before = { cpu: cpuSeconds(pid), page: await c.viewer.evaluate(() => ({ ...received })), at: Date.now() };
    await sleep(seconds * 1000);
    const after = { cpu: cpuSeconds(pid), page: await c.viewer.evaluate(() => ({ ...received })), at: Date.now() };
    stop.pause();
    const still = Date.now();
    await waitFor(() => c.viewer.evaluate(() => performance.now() - received.last > 2000), { what: 'a still page', timeout: 30_000, every: 250 })
      .catch(() => {});
    const settled = (Date.now() - still) / 1000;
    const faithful = await faithfulness(c.viewer, c.xvfb.display, { w: width, h: height });
    stop();
    const lines = readFileSync(trace, 'utf8').trim().split('\n').map((l) => l.split(' ').map(Number))
      .filter(([captured]) => captured / 1000 >= before.at && captured / 1000 <= after.at);
    return {
      seconds: (after.at - before.at) / 1000,
      cpu: after.cpu - before.cpu,
      bytes: lines.reduce((sum, l) => sum + l[4], 0),
      received: after.page.bytes - before.page.bytes,
      frames: new Set(lines.map(([captured]) => captured)).size,
      lines,
      settled,
      faithful,
    };
  } finally {
    await c.stop();
  }
}

async function x11vnc(work) {
  const network = link ? await linkNetwork(linkProfiles[link]) : null;
  const xvfb = await startXvfb({ screen: `${screen}x24` });
  const port = 5900 + Number(xvfb.display.slice(1));
  const [host, wrap, listen] = network ? [hostAddress, network.host.wrap, ['-listen', hostAddress]] : ['127.0.0.1', [], ['-localhost']];
  const command = [...wrap, 'x11vnc', '-display', xvfb.display, '-rfbport', String(port), ...listen, '-nopw',
    '-forever', '-shared', '-noncache', '-quiet'];
  const server = spawn(command[0], command.slice(1), { stdio: ['ignore', 'ignore', 'pipe'] });
  let viewer;
  try {
    viewer = await waitFor(() => connectRfb({ host, port, quality }).catch(() => null), { what: 'x11vnc', timeout: 20_000, every: 200 });
    await sleep(2000);
    const stop = await startActivity(xvfb.display, work, seconds);
    const before = { cpu: cpuSeconds(server.pid), bytes: viewer.stats.bytes, updates: viewer.stats.updates, at: Date.now() };
    await sleep(seconds * 1000);
    const after = { cpu: cpuSeconds(server.pid), bytes: viewer.stats.bytes, updates: viewer.stats.updates, at: Date.now() };
    stop();
    if (viewer.stats.error) throw new Error(`viewer: ${viewer.stats.error}`);
    return {
      seconds: (after.at - before.at) / 1000,
      cpu: after.cpu - before.cpu,
      bytes: after.bytes - before.bytes,
      frames: after.updates - before.updates,
      rects: viewer.stats.rects,
    };
  } finally {
    await viewer?.close();
    // x11vnc now and then hangs in its SIGTERM handler: SIGKILL it after a moment.
    const exited = new Promise((resolve) => (server.exitCode !== null ? resolve() : server.once('exit', resolve)));
    server.kill();
    const late = setTimeout(() => server.kill('SIGKILL'), 2000);
    await exited;
    clearTimeout(late);
    await xvfb.stop();
    await network?.stop();
  }
}

// Where our bytes went: whole-picture changes against the rest, and tiles by size.
function breakdown(name, lines) {
  const frames = new Map();
  for (const [captured, , , , bytes] of lines) {
    const f = frames.get(captured) ?? { tiles: 0, bytes: 0 };
    f.tiles++;
    f.bytes += bytes;
    frames.set(captured, f);
  }
  const all = [...frames.values()];
  const total = all.reduce((s, f) => s + f.bytes, 0);
  const [w, h] = screen.split('x').map(Number);
  const grid = Math.ceil(w / 256) * Math.ceil(h / 256);
  // The terminals cover tiles that a change of the picture behind them leaves equal.
  const whole = all.filter((f) => f.tiles >= grid * 0.75);
  const sizes = lines.map((l) => l[4]);
  const bucket = (lo, hi) => {
    const xs = sizes.filter((s) => s >= lo && s < hi);
    return `${xs.length} tiles, ${(xs.reduce((s, x) => s + x, 0) / 1e6).toFixed(1)} MB`;
  };
  console.log(`\n${name} bytes: ${all.length} frames, ${lines.length} tiles, ${(total / 1e6).toFixed(1)} MB; ` +
    `mean ${(total / lines.length / 1000).toFixed(1)} KB a tile, ${(lines.length / all.length).toFixed(1)} tiles a frame`);
  console.log(`  whole-picture changes (3/4 of the ${grid} tiles or more): ${whole.length} frames, ${(whole.reduce((s, f) => s + f.bytes, 0) / 1e6).toFixed(1)} MB`);
  console.log(`  tiles under 2 KB: ${bucket(0, 2000)}; 2–10 KB: ${bucket(2000, 10000)}; 10–30 KB: ${bucket(10000, 30000)}; 30 KB and more: ${bucket(30000, Infinity)}`);
}

async function main() {
  for (const t of ['xterm', 'x11vnc', 'xdotool']) {
    if (rows.includes('x11vnc') || t !== 'x11vnc') await run('sh', ['-c', `command -v ${t}`]).catch(() => { throw new Error(`${t} is missing (scripts/install-deps)`); });
  }
  const work = tempDir('vnc-compare-');
  try {
    console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
    const results = [];
    if (link) console.log(`link: ${link} ${JSON.stringify(linkProfiles[link])}`);
    const ourLines = {};
    for (const row of rows) {
      const m = row === 'x11vnc' ? await x11vnc(work) : await ours(work, row);
      if (row !== 'x11vnc') {
        ourLines[row] = m.lines;
        const f = m.faithful;
        console.log(`${row}: the page received ${(m.received / 1e6).toFixed(1)} MB of the ${(m.bytes / 1e6).toFixed(1)} MB sent in the minute; ` +
          `still ${m.settled.toFixed(1)} s after the activity froze: ${f.fewExact} of ${f.few} few-colour tiles exact, the other ${f.tiles.length - f.few} at ${f.otherPsnr.toFixed(1)} dB`);
      }
      else console.log(`x11vnc rectangles by encoding (7 Tight, 1 CopyRect): ${JSON.stringify(m.rects)}`);
      results.push(report(row, m));
    }
    console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
    console.log(`\n${screen}, ${seconds} s of activity; per minute of activity`);
    console.log(`  ${''.padEnd(14)}${'CPU s/min'.padStart(11)}${'MB/min'.padStart(9)}${'frames/s'.padStart(10)}${'KB/frame'.padStart(10)}`);
    const row = (name, v, digits) => console.log(`  ${name.padEnd(14)}${[v.cpu, v.mb, v.fps, v.kbFrame].map((x, i) => x.toFixed(digits[i]).padStart(i ? (i === 1 ? 9 : 10) : 11)).join('')}`);
    for (const r of results) row(r.name, r, [2, 1, 1, 1]);
    // Each row against the plain stream, and against x11vnc.
    for (const base of ['plain', 'x11vnc']) {
      const b = results.find((r) => r.name === base);
      if (!b) continue;
      for (const a of results.filter((r) => r !== b && (base === 'x11vnc' || r.name !== 'x11vnc')))
        row(`${a.name}/${base}`, { cpu: a.cpu / b.cpu, mb: a.mb / b.mb, fps: a.fps / b.fps, kbFrame: a.kbFrame / b.kbFrame }, [2, 2, 2, 2]);
    }
    for (const [name, lines] of Object.entries(ourLines)) breakdown(name, lines);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

await main();
