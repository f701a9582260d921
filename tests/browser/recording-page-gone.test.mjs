// A recording whose page went away without stopping it: the technician's program closes its file
// at once when the page is closed, and once it has heard nothing for its idle limit when the page
// crashed; what was written plays. Everything runs inside a loopback-only network; a file of its
// own, as the crash waits out that limit: it runs beside the others.
import { afterEach, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackOnly } from '../lib/netns.mjs';

if (loopbackOnly(import.meta.url, { title: 'a recording\'s page gone, inside a network namespace with loopback only' })) await pageGoneTests();

async function pageGoneTests() {
  const { readdirSync, readlinkSync, statSync } = await import('node:fs');
  const { spawnSync } = await import('node:child_process');
  const { startConnectedPages } = await import('../lib/connected-pages.mjs');
  const { slowness, waitFor } = await import('../lib/program.mjs');
  const { playRecording, recordings } = await import('../lib/recording-file.mjs');

  describe('a recording\'s page gone', () => {
    let pages;
    beforeEach(async () => { pages = await startConnectedPages({ files: false }); });
    afterEach(() => pages?.stop());

    // The files the technician's program holds open.
    const held = () => {
      const fds = `/proc/${pages.tech.child.pid}/fd`;
      return readdirSync(fds).map((fd) => { try { return readlinkSync(`${fds}/${fd}`); } catch { return ''; } });
    };
    const cases = [
      ['closed: at once', (viewer) => viewer.close({ runBeforeUnload: true }), 10_000],
      // The renderer dies as in a crash: no word from the page, no last piece.
      ['crashed: once silent for 30 s', async (viewer) => {
        const cdp = await viewer.context().newCDPSession(viewer);
        const crashed = new Promise((resolve) => viewer.once('crash', resolve));
        cdp.send('Page.crash').catch(() => {});  // answered by no one: the page is gone
        await crashed;
      }, 60_000],
    ];
    for (const [what, goAway, within] of cases) {
      it(`closes the file of a page ${what}; what was written plays`, { timeout: 120_000 * slowness }, async () => {
        const { tech, viewer, clientPage, xvfb } = pages;
        await viewer.click('#menuBtn');
        await viewer.click('#menu button:has-text("Gravar sessão")');
        await viewer.locator('.session:not([hidden]) .bar__btn--rec').waitFor();
        const file = await waitFor(() => recordings(tech)[0], { what: 'the recording\'s file' });
        // Two pieces, while the picture changes: a recording worth playing.
        let firstSize = 0, shade = 0;
        await waitFor(() => {
          spawnSync('xsetroot', ['-solid', ['#204060', '#406020', '#602040'][shade++ % 3]], { env: { ...process.env, DISPLAY: xvfb.display } });
          return (firstSize ||= statSync(file).size) > 0 && statSync(file).size > firstSize;
        }, { what: 'a second piece of the recording', timeout: 20_000 * slowness, every: 300 });
        assert.ok(held().includes(file), 'open while recording');
        await goAway(viewer);
        await waitFor(() => !held().includes(file), { what: 'the recording\'s file closed', timeout: within * slowness, every: 250 });
        const played = await playRecording(clientPage, file);
        assert.deepEqual([played.w, played.h], [800, 600]);
        assert.ok(played.duration > 0.5, `${played.duration} s`);
      });
    }
  });
}
