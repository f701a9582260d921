// From a technician's "Conectar" to the remote screen's first tile drawn, and to the access prompt
// shown on the client's page, over SESSIONS sessions in a row (see run, which starts this inside
// a network namespace that holds only loopback).
//
// The client edition on a private Xvfb and the support edition, both pages in Debian's Chromium,
// one brevanto-signal. The client's page accepts the moment its prompt shows (a script in the page
// presses "Permitir", so no test tool's latency is counted); the technician's page ends each
// session once its first tile is drawn, and the next one starts when the client is idle again.
// Times are wall-clock ms of the one machine both pages run on.
//
// Modes, each with a server of its own, in the same run:
//   before  the server answers every poll at once (--hold 0), as one from before held polls does:
//           the client polls every 3 s, every 0.6 s for 40 s after a message;
//   after   the server holds polls until a message comes (the default).
//
// Environment: SESSIONS (50), MODES (before,after).
import { readFileSync } from 'node:fs';
import { startConnectedPages } from '../../tests/lib/connected-pages.mjs';
import { sleep, waitFor } from '../../tests/lib/program.mjs';
import { startSignalServer } from '../../tests/lib/signal-server.mjs';

const sessions = Number(process.env.SESSIONS || 50);
const modes = (process.env.MODES || 'before,after').split(',');

function percentiles(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
  return { p50: at(0.5), p90: at(0.9), p99: at(0.99), max: s[s.length - 1] };
}

async function run(mode) {
  const server = await startSignalServer(mode === 'before' ? { args: ['--hold', '0'] } : {});
  const c = await startConnectedPages({ server, connect: false, screen: '1280x720x24' });
  try {
    await c.clientPage.evaluate(() => {
      const overlay = document.getElementById('promptOverlay');
      window.promptAt = 0;
      new MutationObserver(() => {
        if (overlay.hidden || window.promptAt) return;
        window.promptAt = Date.now();
        document.getElementById('promptYes').click();
      }).observe(overlay, { attributes: true, attributeFilter: ['hidden'] });
    });
    await c.viewer.evaluate(async () => {
      window.tabs = await import('./tabs.js');
      const { Screen } = await import('./screen.js');
      const tile = Screen.prototype.tile;
      window.drawnAt = 0;
      Screen.prototype.tile = function (data) {
        const done = tile.call(this, data);
        done.then(() => { if (!window.drawnAt) window.drawnAt = Date.now(); });
        return done;
      };
    });
    const rows = [];
    for (let i = 0; i < sessions; i++) {
      await c.clientPage.evaluate(() => { window.promptAt = 0; });
      await c.viewer.evaluate(() => { window.drawnAt = 0; tabs.show('home'); });
      await c.viewer.fill('#remoteId', c.clientId);
      const clicked = await c.viewer.evaluate(() => {
        const t = Date.now();
        document.getElementById('connectBtn').click();
        return t;
      });
      await c.viewer.waitForFunction(() => window.drawnAt > 0, null, { timeout: 60_000, polling: 20 });
      const drawnAt = await c.viewer.evaluate(() => window.drawnAt);
      const promptAt = await c.clientPage.evaluate(() => window.promptAt);
      rows.push({ prompt: promptAt - clicked, picture: drawnAt - clicked });
      await c.viewer.evaluate(() => tabs.currentSession()?.end());
      // The client is idle again once its page no longer shows a hosted session.
      await waitFor(() => c.clientPage.evaluate(() => document.getElementById('hostedBanner')?.hidden !== false),
        { what: 'the session over on the client', timeout: 30_000, every: 100 });
      // Sessions start at every phase of the client's polling.
      await sleep(500 + Math.random() * 3000);
    }
    return rows;
  } finally {
    await c.stop();
    await server.stop();
  }
}

async function main() {
  console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
  const results = {};
  for (const mode of modes) results[mode] = await run(mode);
  console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
  console.log(`\n${sessions} sessions a mode, ms from "Conectar"`);
  console.log(`  ${''.padEnd(28)}${['p50', 'p90', 'p99', 'max'].map((h) => h.padStart(8)).join('')}`);
  for (const [mode, rows] of Object.entries(results)) {
    for (const [what, key] of [['prompt shown', 'prompt'], ['first tile drawn', 'picture']]) {
      const p = percentiles(rows.map((r) => r[key]));
      console.log(`  ${`${mode}: ${what}`.padEnd(28)}${[p.p50, p.p90, p.p99, p.max].map((v) => v.toFixed(0).padStart(8)).join('')}`);
    }
  }
}

await main();
