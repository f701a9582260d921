// The whole product, end to end, as people use it: an X display showing a known picture in an X
// client that records its input; brevanto-signal; the client edition running on that display; the
// support edition with its page in Chromium. The technician connects from the page, the client
// accepts on its own page, the viewer shows the X screen, and a click, typed text and a paste reach
// the X client; the client ends the session from its page. Runs inside a loopback-only network.
// Screenshots of both pages go to test-artifacts/.
//
//   BUILD_DIR=build/ui node --test tests/e2e/full-session.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { loopbackOnly } from '../lib/netns.mjs';

const screen = { width: 800, height: 600 };

if (loopbackOnly(import.meta.url, { title: 'full session, inside a network namespace with loopback only' })) await fullSession();

async function fullSession() {
  const { startSignalServer } = await import('../lib/signal-server.mjs');
  const { artifactDir, launchBrowser, openPage, startIsolated } = await import('../lib/browser.mjs');
  const { startXvfb, pointerAt } = await import('../lib/xvfb.mjs');
  const { startXClient } = await import('../lib/x-client.mjs');
  const { canvas, canvasSpot, quadrantSamples, waitForColours } = await import('../lib/viewer-canvas.mjs');
  const { waitFor } = await import('../lib/program.mjs');

  let xvfb, xclient, server, client, tech, browser;
  before(async () => {
    xvfb = await startXvfb({ screen: `${screen.width}x${screen.height}x24` });
    xclient = await startXClient(xvfb.display, screen);
    server = await startSignalServer();
    client = await startIsolated({ edition: 'cliente', server: server.url, env: { DISPLAY: xvfb.display } });
    tech = await startIsolated({ edition: 'suporte', server: server.url, env: { DISPLAY: '' } });
    await client.post('setup', {});
    await tech.post('setup', {});
    browser = await launchBrowser({ rtc: true });
  });
  after(async () => {
    await browser?.close();
    await tech?.stop();
    await client?.stop();
    await server?.stop();
    await xclient?.close();
    await xvfb?.stop();
  });

  test('a technician connects, sees and controls the client, and the client ends the session', { timeout: 240_000 }, async () => {
    const clientId = await waitFor(() => client.config().id, { what: 'client identity', timeout: 20_000 });
    const viewer = await openPage(browser, tech, { edition: 'suporte', permissions: ['clipboard-read', 'clipboard-write'] });
    const clientPage = await openPage(browser, client, { edition: 'cliente' });
    const shots = artifactDir();
    const waitPanel = (text) => viewer.waitForFunction((t) => [...document.querySelectorAll('.session:not([hidden]) .wait p')]
      .some((p) => p.textContent === t && p.offsetParent !== null), text, { timeout: 30_000 });

    // The technician asks; the client's page shows the request and the user accepts.
    await viewer.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 20_000 });
    await viewer.fill('#remoteId', clientId);
    await viewer.click('#connectBtn');
    await clientPage.locator('#promptOverlay').waitFor({ state: 'visible', timeout: 20_000 });
    await clientPage.click('#promptYes');

    // The viewer shows the X screen at its real size: the X client's four quadrants among it.
    await viewer.locator(canvas).waitFor({ state: 'visible', timeout: 30_000 });
    assert.deepEqual(await viewer.locator(canvas).evaluate((c) => [c.width, c.height]), [screen.width, screen.height]);
    assert.equal(await viewer.locator('#tabs .tab__dot').getAttribute('class'), 'tab__dot tab__dot--on');
    await clientPage.locator('#hostedBanner').waitFor({ state: 'visible' });
    assert.match(await clientPage.textContent('#hostedBanner'), /está controlando este computador/);

    // A click on the picture lands on the same spot of the X screen.
    const target = { x: 400, y: 420 };
    const spot = await canvasSpot(viewer, target.x, target.y);
    await viewer.mouse.click(spot.x, spot.y);
    const click = await waitFor(async () => (await xclient.seen()).clicks[0], { what: 'the click on the X client', timeout: 15_000 });
    assert.equal(click.button, 0);
    assert.ok(Math.abs(click.screenX - target.x) <= 2 && Math.abs(click.screenY - target.y) <= 2,
      `clicked at ${click.screenX},${click.screenY}, aimed at ${target.x},${target.y}`);
    const pointer = await pointerAt(xvfb.display);
    assert.ok(Math.abs(pointer.x - target.x) <= 2 && Math.abs(pointer.y - target.y) <= 2, `pointer at ${pointer.x},${pointer.y}`);

    const content = await xclient.page.evaluate(() => [innerWidth, innerHeight]);
    await waitForColours(viewer, quadrantSamples({ left: click.originX, top: click.originY, width: content[0], height: content[1] }));

    // Typed text and a paste reach the X client's text area.
    await viewer.keyboard.type('ola 123');
    await waitFor(async () => (await xclient.seen()).text === 'ola 123', { what: 'the typed text', timeout: 15_000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await xclient.seen())}`); });
    const pasted = 'colado: técnico 42';
    await viewer.evaluate((t) => navigator.clipboard.writeText(t), pasted);
    await viewer.keyboard.press('Control+V');
    await waitFor(async () => (await xclient.seen()).text === `ola 123${pasted}`, { what: 'the pasted text', timeout: 15_000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await xclient.seen())}`); });
    assert.deepEqual((await xclient.seen()).pastes, [pasted]);
    assert.equal((await xclient.seen()).keys.includes('KeyV'), true, 'the host pressed V itself');

    await viewer.screenshot({ path: path.join(shots, 'session-viewer.png') });
    await clientPage.screenshot({ path: path.join(shots, 'session-client.png') });

    // The client ends it from its page; the technician is told why.
    await clientPage.click('#hostedBanner button:has-text("Encerrar sessão")');
    await waitPanel('O cliente encerrou a sessão.');
    assert.equal(await viewer.locator('.session:not([hidden]) .wait button').textContent(), 'Tentar de novo');
    assert.equal(await viewer.locator('#tabs .tab__dot').getAttribute('class'), 'tab__dot');
    await clientPage.locator('#hostedBanner').waitFor({ state: 'hidden' });
    await viewer.screenshot({ path: path.join(shots, 'session-ended-viewer.png') });
    assert.deepEqual([...viewer.errors, ...clientPage.errors], []);
  });
}
