// The host's memory and descriptors over time (see run, which starts this inside a network
// namespace of its own). Two modes:
//   session   one session with the technician's page connected in Debian's Chromium (the real
//             signalling server, consent on the client's page) and the comparison's screen
//             activity (bench/vnc-compare/activity.mjs) going on for DURATION seconds (600);
//             sampled every 10 s.
//   sessions  SESSIONS (100) sessions one after the other against one client program: consent,
//             a viewer (headless Chromium, control/screen/file channels) that connects, receives
//             its first full picture and says "bye", then the session gone from the program's
//             state; sampled after each. The screen shows the activity's pictures meanwhile.
// Each sample is the client program's VmRSS and its count of open descriptors (/proc/<pid>/fd).
//
// Environment: MODES (session,sessions), DURATION (600), SESSIONS (100), SCREEN (1920x1080).
import { readdirSync, readFileSync, rmSync } from 'node:fs';
import { startConnectedPages } from '../../tests/lib/connected-pages.mjs';
import { sleep, startProgram, tempDir } from '../../tests/lib/program.mjs';
import { openViewer, viewerChromiumArgs } from '../../tests/lib/rtc-viewer.mjs';
import { startSignalServer } from '../../tests/lib/signal-server.mjs';
import { grantAccess, Technician } from '../../tests/lib/technician.mjs';
import { startXvfb } from '../../tests/lib/xvfb.mjs';
import { rssBytes } from '../proc.mjs';
import { startActivity } from '../vnc-compare/activity.mjs';

const modes = (process.env.MODES || 'session,sessions').split(',');
const duration = Number(process.env.DURATION || 600);
const sessions = Number(process.env.SESSIONS || 100);
const screen = `${process.env.SCREEN || '1920x1080'}x24`;

const MB = 1048576;
function sample(pid) {
  return { rss: rssBytes(pid), fds: readdirSync(`/proc/${pid}/fd`).length };
}
const show = (label, s) => console.log(`  ${label.padEnd(22)} RSS ${(s.rss / MB).toFixed(1).padStart(7)} MiB   descriptors ${String(s.fds).padStart(4)}`);

async function oneLongSession(work) {
  console.log(`\none session, ${duration} s of continuous activity (${screen})`);
  const c = await startConnectedPages({ screen });
  let stop = () => {};
  try {
    await c.clientPage.close();
    const pid = c.client.child.pid;
    stop = await startActivity(c.xvfb.display, work, duration);
    const samples = [];
    const started = Date.now();
    for (let t = 0; t <= duration; t += 10) {
      await sleep(Math.max(0, started + t * 1000 - Date.now()));
      samples.push(sample(pid));
      if (t % 60 === 0) show(`${t} s`, samples.at(-1));
    }
    return summary(samples, 6, 'after the first minute');
  } finally {
    stop();
    await c.stop();
  }
}

async function manySessions(work) {
  console.log(`\n${sessions} sessions one after the other (${screen})`);
  const { chromium } = await import('playwright-core');
  const xvfb = await startXvfb({ screen });
  const server = await startSignalServer();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: viewerChromiumArgs });
  const prog = await startProgram({ server: server.url, ice: '', env: xvfb.env });
  const events = prog.events();
  const tech = await Technician.register(server.url);
  let stop = () => {};
  try {
    await events.ready;
    const { id } = await events.nextState((s) => s.id && s.online, 15_000);
    stop = await startActivity(xvfb.display, work, 60);
    await sleep(2000);
    const samples = [sample(prog.child.pid)];
    show('before the first', samples[0]);
    for (let n = 1; n <= sessions; n++) {
      await grantAccess(prog, events, tech, id);
      const viewer = await openViewer(browser);
      try {
        await tech.send(id, { type: 'offer', sdp: viewer.offer });
        await viewer.applyAnswer((await tech.next('answer', { from: id })).msg.sdp);
        await viewer.waitOpen(['control', 'screen']);
        // The first picture: "size", then every tile of it.
        const size = await viewer.nextControl((m) => m.t === 'size', { timeout: 30_000 });
        const tiles = Math.ceil(size.msg.w / 256) * Math.ceil(size.msg.h / 256);
        await viewer.page.waitForFunction((n) => window.v.screen.length >= n, tiles, { timeout: 30_000, polling: 100 });
        await viewer.send('control', { t: 'bye' });
        await events.nextState((s) => !s.hosted.some((h) => h.peer === tech.id), 15_000);
      } finally {
        await viewer.close();
      }
      samples.push(sample(prog.child.pid));
      if ([1, 5, 10, 25, 50, 75].includes(n) || n === sessions) show(`after session ${n}`, samples.at(-1));
    }
    return summary(samples, Math.min(5, sessions), 'after the fifth session');
  } finally {
    stop();
    tech.stop();
    events.close();
    await prog.stop();
    await browser.close();
    await server.stop();
    await xvfb.stop();
  }
}

// First and last sample, and the growth from the point where start-up should be over.
function summary(samples, settled, what) {
  const first = samples[0];
  const base = samples[Math.min(settled, samples.length - 1)];
  const last = samples.at(-1);
  console.log(`  start ${(first.rss / MB).toFixed(1)} MiB / ${first.fds} fds; ${what} ${(base.rss / MB).toFixed(1)} MiB / ${base.fds} fds; ` +
    `end ${(last.rss / MB).toFixed(1)} MiB / ${last.fds} fds; growth since ${what.replace('after ', '')}: ` +
    `${((last.rss - base.rss) / MB).toFixed(1)} MiB, ${last.fds - base.fds} fds`);
}

const work = tempDir('memory-bench-');
try {
  console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
  if (modes.includes('session')) await oneLongSession(work);
  if (modes.includes('sessions')) await manySessions(work);
  console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
