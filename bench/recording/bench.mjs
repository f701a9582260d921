// What recording a session costs the technician's browser: Chromium's CPU over the same busy
// screen, first not recording, then recording, in one run (see run, which starts this inside a
// network namespace of its own). The session is a real one (tests/lib/connected-pages.mjs: the
// client edition on a private Xvfb, the support edition, brevanto-signal, both pages in Debian's
// Chromium); the busy screen is vnc-compare's scene (the whole picture changing every 10 s, a
// window of photo content crossing it at 30 fps). Only the client page is also in that browser,
// and it is still; only this run's browser counts (the machine is shared). Each round is a time
// not recording, then one recording, whose file Chromium then decodes (its size, picture and
// duration); rounds repeat the pair, so that a drift of the machine's load shows as spread.
//
// Environment: SECONDS_EACH (20), ROUNDS (3), SCREEN (1920x1080x24).
import { spawn } from 'node:child_process';
import { statSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { startConnectedPages } from '../../tests/lib/connected-pages.mjs';
import { buildDir } from '../../tests/lib/program.mjs';
import { playRecording, recordings } from '../../tests/lib/recording-file.mjs';
import { cpuByKind } from '../proc.mjs';

const seconds = Number(process.env.SECONDS_EACH || 20);
const rounds = Number(process.env.ROUNDS || 3);
const screen = process.env.SCREEN || '1920x1080x24';
const chromiumSeconds = () => { const k = cpuByKind({ under: process.pid }); return k.browser + k.pages + k.network; };

async function cpuOver(ms) {
  const before = chromiumSeconds();
  const t0 = performance.now();
  await new Promise((r) => setTimeout(r, ms));
  return (chromiumSeconds() - before) / ((performance.now() - t0) / 1000);
}

const pages = await startConnectedPages({ screen });
const scene = spawn(path.join(buildDir, 'bin', 'vnc-scene'), [], { env: { ...process.env, DISPLAY: pages.xvfb.display }, stdio: ['ignore', 'pipe', 'ignore'] });
try {
  await new Promise((resolve) => readline.createInterface({ input: scene.stdout }).once('line', resolve));
  const { viewer, tech } = pages;
  await new Promise((r) => setTimeout(r, 3000));  // the first whole pictures drawn
  const pct = (x) => (100 * x).toFixed(1) + ' %';
  console.log(`screen ${screen}, ${seconds} s each, ${rounds} rounds`);
  const extras = [];
  for (let round = 1; round <= rounds; round++) {
    const plain = await cpuOver(seconds * 1000);
    await viewer.click('#menuBtn');
    await viewer.click('#menu button:has-text("Gravar sessão")');
    await viewer.locator('.session:not([hidden]) .bar__btn--rec').waitFor();
    const recording = await cpuOver(seconds * 1000);
    await viewer.evaluate(() => tabs.currentSession().status(''));  // the last round's "saved"
    await viewer.click('#menuBtn');
    await viewer.click('#menu button:has-text("Parar gravação")');
    await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent.startsWith('Gravação salva'),
      null, { timeout: 30_000 });
    const file = recordings(tech).at(-1);
    const decoded = await playRecording(pages.clientPage, file);
    extras.push(recording - plain);
    console.log(`round ${round}: Chromium CPU not recording ${pct(plain)}, recording ${pct(recording)} of a core: extra ${pct(recording - plain)}; ` +
      `recording ${(statSync(file).size / 1e6).toFixed(2)} MB, ${decoded.w}×${decoded.h}, ${decoded.duration.toFixed(1)} s`);
  }
  extras.sort((a, b) => a - b);
  console.log(`extra while recording: median ${pct(extras[Math.floor(extras.length / 2)])}, ${pct(extras[0])} to ${pct(extras.at(-1))}`);
} finally {
  scene.kill();
  await pages.stop();
}
