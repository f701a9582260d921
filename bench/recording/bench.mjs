// What recording a session costs the technician's browser: Chromium's CPU over the same busy
// screen, first not recording, then recording, in one run (see run, which starts this inside a
// network namespace of its own). The session is a real one (tests/lib/connected-pages.mjs: the
// client edition on a private Xvfb, the support edition, brevanto-signal, both pages in Debian's
// Chromium); the busy screen is vnc-compare's scene (the whole picture changing every 10 s, a
// window of photo content crossing it at 30 fps). Only the client page is also in that browser,
// and it is still. After the recording, its file is decoded by Chromium: its size and frames.
//
// Environment: SECONDS_EACH (20), SCREEN (1920x1080x24).
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { startConnectedPages } from '../../tests/lib/connected-pages.mjs';
import { buildDir, waitFor } from '../../tests/lib/program.mjs';
import { cpuByKind } from '../proc.mjs';

const seconds = Number(process.env.SECONDS_EACH || 20);
const screen = process.env.SCREEN || '1920x1080x24';
const chromiumSeconds = () => { const k = cpuByKind(); return k.browser + k.pages + k.network; };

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
  const plain = await cpuOver(seconds * 1000);
  await viewer.click('#menuBtn');
  await viewer.click('#menu button:has-text("Gravar sessão")');
  await viewer.locator('.session:not([hidden]) .bar__btn--rec').waitFor();
  const recording = await cpuOver(seconds * 1000);
  await viewer.click('#menuBtn');
  await viewer.click('#menu button:has-text("Parar gravação")');
  await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent.startsWith('Gravação salva'),
    null, { timeout: 30_000 });
  const folder = path.join(path.dirname(tech.home), 'Desktop', 'Acesso Remoto - Gravações');
  const file = path.join(folder, readdirSync(folder)[0]);
  const decoded = await pages.clientPage.evaluate(async (bytes) => {
    const video = document.createElement('video');
    video.muted = true;
    video.src = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: 'video/webm' }));
    await new Promise((resolve, reject) => { video.onloadeddata = resolve; video.onerror = reject; });
    // A recording made in pieces carries no duration: seeking to its end makes the browser find it.
    video.currentTime = 1e9;
    await new Promise((resolve) => { video.ondurationchange = resolve; setTimeout(resolve, 5000); });
    return { w: video.videoWidth, h: video.videoHeight, duration: video.duration };
  }, [...readFileSync(file)]);
  const pct = (x) => (100 * x).toFixed(1) + ' %';
  console.log(`screen ${screen}, ${seconds} s each`);
  console.log(`Chromium CPU, not recording: ${pct(plain)} of a core`);
  console.log(`Chromium CPU, recording:     ${pct(recording)} of a core (extra ${pct(recording - plain)})`);
  console.log(`recording: ${(statSync(file).size / 1e6).toFixed(2)} MB, ${decoded.w}×${decoded.h}, ${decoded.duration.toFixed(1)} s`);
} finally {
  scene.kill();
  await pages.stop();
}
