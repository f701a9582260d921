// A session over the slowest link the stream is meant for (1 Mbit/s each way, 80 ms round trip,
// 1 % of the packets lost each way), emulated between the host computer's network and the
// technician's (tests/lib/link.mjs): it connects through that link, shows the host's screen
// and takes the technician's click there. An X client on the host's Xvfb shows four quadrants.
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
  const { slowness, waitFor } = await import('../lib/program.mjs');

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
}
