// A minute of a live session recorded by the technician's page plays back in Chromium: as long as
// the recording ran, showing the remote screen as it was at each moment. The client edition runs
// on an Xvfb display whose colour changes every few seconds; everything runs inside a
// loopback-only network. A file of its own, as it takes over a minute: it runs beside the others.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackOnly } from '../lib/netns.mjs';

if (loopbackOnly(import.meta.url, { title: 'a recorded minute, inside a network namespace with loopback only' })) await recordingTests();

async function recordingTests() {
  const { spawnSync } = await import('node:child_process');
  const { startConnectedPages } = await import('../lib/connected-pages.mjs');
  const { slowness, waitFor } = await import('../lib/program.mjs');
  const { playRecording, recordings } = await import('../lib/recording-file.mjs');

  const MINUTE_MS = 60_000;
  const COLOURS = [[0x20, 0x40, 0x60], [0xc0, 0x30, 0x30], [0x30, 0xa0, 0x40], [0xe0, 0xd0, 0x20], [0x80, 0x30, 0xa0], [0xf0, 0xf0, 0xf0]];
  const hex = (c) => '#' + c.map((v) => v.toString(16).padStart(2, '0')).join('');

  describe('a recorded minute', () => {
    let pages;
    before(async () => { pages = await startConnectedPages({ files: false }); });
    after(() => pages?.stop());

    it('plays back in Chromium for as long as it was recorded, each moment in the remote screen\'s colour of then', { timeout: 240_000 * slowness }, async () => {
      const { viewer, clientPage, tech, xvfb } = pages;
      // The centre of the technician's canvas, as drawn.
      const shown = () => viewer.evaluate(() => {
        const c = tabs.currentSession().screen.canvas;
        return [...c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data.slice(0, 3)];
      });
      const near = (a, b, by = 12) => a.every((v, i) => Math.abs(v - b[i]) <= by);
      const paint = async (colour) => {
        spawnSync('xsetroot', ['-solid', hex(colour)], { env: { ...process.env, DISPLAY: xvfb.display } });
        await waitFor(async () => near(await shown(), colour), { what: `the viewer showing ${hex(colour)}`, timeout: 20_000 * slowness });
      };
      await paint(COLOURS[0]);
      await viewer.click('#menuBtn');
      await viewer.click('#menu button:has-text("Gravar sessão")');
      await clientPage.locator('#hostedBanner .banner__recording').waitFor({ timeout: 10_000 * slowness });
      await viewer.locator('.session:not([hidden]) .bar__btn--rec').waitFor();
      const began = Date.now();
      // Each colour from the moment the viewer showed it: [seconds into the recording, colour].
      const moments = [[0, COLOURS[0]]];
      for (let i = 1; ; i++) {
        // A still screen for a few seconds between changes, and before the end: the recording
        // holds its picture.
        await new Promise((r) => setTimeout(r, 5000));
        if (Date.now() - began >= MINUTE_MS) break;
        const colour = COLOURS[i % COLOURS.length];
        await paint(colour);
        moments.push([(Date.now() - began) / 1000, colour]);
      }
      await viewer.click('#menuBtn');
      await viewer.click('#menu button:has-text("Parar gravação")');
      const lasted = (Date.now() - began) / 1000;
      await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent.startsWith('Gravação salva'),
        null, { timeout: 30_000 * slowness });
      assert.equal(recordings(tech).length, 1);
      // Each colour halfway through the seconds it showed, which leaves half of them either way for
      // the recording's clock, started before `began`, and a busy machine's late frames.
      const at = moments.map(([t], i) => (t + (moments[i + 1]?.[0] ?? lasted)) / 2);
      const points = [[0.5, 0.5], [0.1, 0.1], [0.9, 0.9]];
      const played = await playRecording(clientPage, recordings(tech)[0], { at, points });
      assert.deepEqual([played.w, played.h], [800, 600]);
      // A still screen gives a frame every two seconds, so the file's end is at most that before
      // the stop.
      assert.ok(played.duration > lasted - 3 && played.duration < lasted + 1, `${played.duration} s recorded, ${lasted} s asked`);
      assert.ok(lasted >= 60);
      moments.forEach(([t, colour], i) => {
        for (const got of played.colours[i]) assert.ok(near(got, colour), `at ${at[i].toFixed(1)} s: ${got} for ${colour}`);
      });
      assert.deepEqual([...viewer.errors, ...clientPage.errors], []);
    });
  });
}
