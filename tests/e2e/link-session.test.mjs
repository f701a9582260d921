// A session over the slowest link the stream is meant for (1 Mbit/s each way, 80 ms round trip,
// 1 % of the packets lost each way), emulated between the host computer's network and the
// technician's (tests/lib/link.mjs): it connects through that link, shows the host's screen
// and takes the technician's click there. An X client on the host's Xvfb shows four quadrants.
// Then a terminal scrolls text over it, and once it stops the page shows the text exactly (the
// stream sends text as lossless tiles, and sharpens what it had to send coarsely).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackOnly } from '../lib/netns.mjs';

const screen = { width: 800, height: 600 };

if (loopbackOnly(import.meta.url, { title: 'a session over an emulated slow link, inside a network namespace of its own' })) await linkSession();

async function linkSession() {
  const { hostAddress, linkProfiles, startLinkedPages, technicianAddress } = await import('../lib/link.mjs');
  const { startXClient } = await import('../lib/x-client.mjs');
  const { pointerAt } = await import('../lib/xvfb.mjs');
  const { canvas, canvasSpot, quadrantSamples, waitForColours } = await import('../lib/viewer-canvas.mjs');
  const { slowness, sleep, waitFor } = await import('../lib/program.mjs');
  const { faithfulness } = await import('../lib/screen-faithful.mjs');
  const { spawn } = await import('node:child_process');

  let pages, xclient;
  before(async () => {
    pages = await startLinkedPages({ profile: linkProfiles['1mbit'], screen: `${screen.width}x${screen.height}x24` });
    xclient = await startXClient(pages.xvfb.display, screen);
  });
  after(async () => {
    await xclient?.close();
    await pages?.stop();
  });

  test('1 Mbit/s, 80 ms, 1 % loss: the picture comes, and a click lands', { timeout: 180_000 }, async () => {
    const { viewer } = pages;
    await viewer.locator(canvas).waitFor({ state: 'visible', timeout: 60_000 * slowness });
    await waitForColours(viewer, quadrantSamples(screen), { timeout: 60_000 * slowness });

    // The session's own path is the link, and it has the link's round trip.
    const selected = () => viewer.evaluate(async () => {
      const tabs = await import('./tabs.js');
      const stats = [...(await tabs.currentSession().conn.pc.getStats()).values()];
      const id = stats.find((s) => s.type === 'transport')?.selectedCandidatePairId;
      const p = stats.find((s) => s.id === id);
      const address = (c) => stats.find((s) => s.id === c)?.address;
      return p && { local: address(p.localCandidateId), remote: address(p.remoteCandidateId), rtt: p.currentRoundTripTime };
    });
    const pair = await waitFor(async () => {
      const p = await selected();
      return p?.rtt !== undefined ? p : null;
    }, { what: 'the selected candidate pair and its round trip' });
    assert.deepEqual([pair.local, pair.remote], [technicianAddress, hostAddress]);
    assert.ok(pair.rtt >= 0.075, `round trip ${pair.rtt} s`);

    const target = { x: 600, y: 450 };
    const spot = await canvasSpot(viewer, target.x, target.y);
    await viewer.mouse.click(spot.x, spot.y);
    await waitFor(async () => {
      const p = await pointerAt(pages.xvfb.display);
      return Math.abs(p.x - target.x) <= 1 && Math.abs(p.y - target.y) <= 1;
    }, { what: 'the X pointer at the clicked spot', timeout: 20_000 * slowness });
  });

  test('1 Mbit/s: scrolled text is exact on the page once the terminal stops', { timeout: 180_000 }, async () => {
    const { viewer } = pages;
    await viewer.evaluate(() => {
      window.screenSeen = { kinds: {}, last: performance.now() };
      tabs.currentSession().conn.addEventListener('screen', (e) => {
        const kind = new Uint8Array(e.detail)[0];
        screenSeen.kinds[kind] = (screenSeen.kinds[kind] ?? 0) + 1;
        screenSeen.last = performance.now();
      });
    });
    // xterm's default font is 6 × 13: 140 × 50 characters cover the whole screen.
    const lines = 'for i in $(seq 1 120); do echo "linha $i: o texto rola no terminal do cliente"; sleep 0.03; done';
    const xterm = spawn('xterm', ['-geometry', '140x50+0+0', '-hold', '-e', 'sh', '-c', lines],
      { env: { ...process.env, DISPLAY: pages.xvfb.display }, stdio: 'ignore' });
    try {
      await sleep(4000);  // the scrolling is under way and then done (120 lines, 30 ms apart)
      await waitFor(() => viewer.evaluate(() => performance.now() - screenSeen.last > 2000),
        { what: 'the picture still on the page', timeout: 60_000 * slowness, every: 250 });
      const f = await faithfulness(viewer, pages.xvfb.display, { w: screen.width, h: screen.height });
      const wrong = f.tiles.filter((t) => !t.exact).map((t) => `${t.x},${t.y}`);
      assert.equal(f.few, f.tiles.length, 'the terminal has few colours everywhere');
      assert.deepEqual(wrong, [], 'tiles not exact');
      const kinds = await viewer.evaluate(() => screenSeen.kinds);
      assert.ok(kinds[2] > 0, `lossless tiles: ${JSON.stringify(kinds)}`);
    } finally {
      xterm.kill();
    }
  });
}
