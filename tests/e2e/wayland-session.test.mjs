// A session hosted on GNOME Wayland, end to end: a private headless GNOME (mutter, PipeWire,
// WirePlumber on a bus of their own) showing a window of known colours that records its input;
// brevanto-signal; the client edition running on that desktop with no X display at all, so the
// Wayland backend is the one chosen; the support edition with its page in Chromium. The
// technician connects, sees the window's colours at their places, clicks, types and pastes (accents
// included) into the window, sees where the local user points, downloads a file copied there, and
// a still screen sends nothing. Runs
// inside a loopback-only network.
//
//   BUILD_DIR=build/default node --test tests/e2e/wayland-session.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { loopbackOnly } from '../lib/netns.mjs';

const screen = { width: 800, height: 600 };

if (loopbackOnly(import.meta.url, { title: 'Wayland session, inside a network namespace with loopback only' })) await waylandSession();

async function waylandSession() {
  const { startSignalServer } = await import('../lib/signal-server.mjs');
  const { artifactDir, launchBrowser, openPage, startIsolated } = await import('../lib/browser.mjs');
  const { localUser, startHeadlessGnome, startWaylandWindow } = await import('../lib/headless-gnome.mjs');
  const { canvas, canvasSpot, quadrantSamples, waitForColours } = await import('../lib/viewer-canvas.mjs');
  const { sleep, tempDir, waitFor } = await import('../lib/program.mjs');
  const { fileUri } = await import('../lib/copy-files.mjs');

  // Counts what arrives on the viewer's screen channel (the page opens it).
  const countScreenMessages = () => {
    window.screenMessages = 0;
    const create = RTCPeerConnection.prototype.createDataChannel;
    RTCPeerConnection.prototype.createDataChannel = function (label, ...rest) {
      const channel = create.call(this, label, ...rest);
      if (label === 'screen') channel.addEventListener('message', () => { window.screenMessages += 1; });
      return channel;
    };
  };

  let gnome, window, server, client, tech, browser, copiedDir;
  before(async () => {
    gnome = await startHeadlessGnome({ ...screen, layout: 'br' });
    // A file copied as a file manager copies it, for the technician to download.
    copiedDir = tempDir('copiado-');
    writeFileSync(path.join(copiedDir, 'relatório.txt'), 'conteúdo copiado\n');
    window = await startWaylandWindow(gnome.env, screen, ['--copy-files', fileUri(path.join(copiedDir, 'relatório.txt'))]);
    server = await startSignalServer();
    const desktop = ['XDG_RUNTIME_DIR', 'DBUS_SESSION_BUS_ADDRESS', 'WAYLAND_DISPLAY', 'XDG_SESSION_TYPE', 'XDG_CURRENT_DESKTOP'];
    client = await startIsolated({
      edition: 'cliente', server: server.url,
      env: { ...Object.fromEntries(desktop.map((k) => [k, gnome.env[k]])), DISPLAY: '' },
    });
    tech = await startIsolated({ edition: 'suporte', server: server.url, env: { DISPLAY: '', WAYLAND_DISPLAY: '' } });
    await client.post('setup', {});
    await tech.post('setup', {});
    browser = await launchBrowser({ rtc: true });
  });
  after(async () => {
    await browser?.close();
    await tech?.stop();
    await client?.stop();
    await server?.stop();
    await window?.close();
    await gnome?.stop();
  });

  test('a technician sees and controls a GNOME Wayland desktop', { timeout: 120_000 }, async () => {
    const seen = () => window.seen();
    const clientId = await waitFor(() => client.config().id, { what: 'client identity', timeout: 20_000 });
    const viewer = await openPage(browser, tech, { edition: 'suporte', permissions: ['clipboard-read', 'clipboard-write'], init: countScreenMessages });
    const clientPage = await openPage(browser, client, { edition: 'cliente' });

    await viewer.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 20_000 });
    await viewer.fill('#remoteId', clientId);
    await viewer.click('#connectBtn');
    await clientPage.locator('#promptOverlay').waitFor({ state: 'visible', timeout: 20_000 });
    await clientPage.click('#promptYes');

    // The picture is mutter's monitor at its size, with the window's quadrants at their places.
    await viewer.locator(canvas).waitFor({ state: 'visible', timeout: 30_000 });
    assert.deepEqual(await viewer.locator(canvas).evaluate((c) => [c.width, c.height]), [screen.width, screen.height]);
    await waitForColours(viewer, quadrantSamples(screen));

    // A click on the picture lands on the same spot of the window.
    const target = { x: 400, y: 420 };
    const spot = await canvasSpot(viewer, target.x, target.y);
    await viewer.mouse.click(spot.x, spot.y);
    const click = await waitFor(async () => (await seen()).clicks[0], { what: 'the click on the window', timeout: 15_000 });
    assert.equal(click.button, 1);
    assert.ok(Math.abs(click.x - target.x) <= 2 && Math.abs(click.y - target.y) <= 2,
      `clicked at ${click.x},${click.y}, aimed at ${target.x},${target.y}`);

    // Typed text, accents included, as a technician at a Brazilian (ABNT2) keyboard types it into a
    // computer with that layout: letters by keysym (placed by the host's layout), Shift, digits,
    // and the punctuation keys by their place, whose meaning the host's layout gives: ç right of L,
    // the dead tilde right of ç, the dead acute right of P. The window's input method composes the
    // dead keys as in any GTK program.
    const keys = [['Shift+KeyO', 'KeyL', 'BracketLeft', 'KeyA', 'Comma'], ['Space', 'KeyA', 'Semicolon', 'Quote', 'KeyA', 'KeyO'],
      ['Space', 'BracketLeft', 'KeyE'], ['Space', 'Digit1', 'Digit2', 'Digit3']].flat();
    const typed = 'Olá, ação é 123';
    for (const key of keys) {
      // (Playwright's Shift+ would not press Shift on the remote side first: held as a person would.)
      if (key.startsWith('Shift+')) {
        await viewer.keyboard.down('Shift');
        await viewer.keyboard.press(key.slice(6));
        await viewer.keyboard.up('Shift');
      } else {
        await viewer.keyboard.press(key);
      }
    }
    await waitFor(async () => (await seen()).text === typed, { what: 'the typed text', timeout: 15_000 })
      .catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(seen())}`); });

    // The person at the computer moves the pointer: the technician sees a ring there (from the
    // stream's cursor metadata). Right after the technician's own moves the pointer is the
    // technician's, and the page shows no ring.
    await viewer.evaluate(async () => { window.tabsModule = await import('./tabs.js'); });
    await viewer.waitForFunction(() => performance.now() - window.tabsModule.currentSession().input.movedAt > 1000);
    const pointed = { x: 200, y: 450 };
    await localUser(gnome.env, ['move', String(pointed.x), String(pointed.y)]).done;
    const ring = viewer.locator('.session:not([hidden]) .remote-pointer');
    await ring.waitFor({ state: 'visible', timeout: 15_000 });
    const box = await ring.boundingBox();
    const at = await canvasSpot(viewer, pointed.x, pointed.y);
    assert.ok(Math.abs(box.x + box.width / 2 - at.x) < 2 && Math.abs(box.y + box.height / 2 - at.y) < 2,
      JSON.stringify({ box, at }));

    // The file copied on the client, read from the Wayland clipboard, arrives on the technician's
    // desktop.
    await waitFor(() => seen().copied, { what: 'the copied file on the clipboard' });
    await viewer.click('#menuBtn');
    await viewer.click('#menu button:has-text("Baixar arquivos copiados no remoto")');
    const downloaded = path.join(path.dirname(tech.home), 'Desktop', 'Acesso Remoto - Recebidos', 'relatório.txt');
    await waitFor(() => existsSync(downloaded) && readFileSync(downloaded, 'utf8') === 'conteúdo copiado\n',
      { what: 'the downloaded copied file', timeout: 20_000 });

    // A paste, accents included: the text through the remote desktop session's clipboard, Ctrl+V
    // pressed by the host.
    const pasted = 'colado: técnico 42 ação';
    await viewer.evaluate((t) => navigator.clipboard.writeText(t), pasted);
    await viewer.keyboard.press('Control+V');
    await waitFor(async () => (await seen()).pastes.length === 1, { what: 'the paste', timeout: 15_000 })
      .catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(seen())}`); });
    assert.deepEqual((await seen()).pastes, [pasted]);

    // A still screen sends nothing: once the last repaint's tiles (and their sharpening) are in,
    // no message comes on the screen channel for 5 s.
    const received = () => viewer.evaluate(() => window.screenMessages);
    let last = await received();
    await waitFor(async () => {
      const now = await received();
      const quiet = now === last;
      last = now;
      return quiet;
    }, { what: 'the screen stream to settle', every: 1500, timeout: 30_000 });
    assert.ok(last > 0, 'the screen channel is counted');
    await sleep(5000);
    assert.equal(await received(), last, 'screen messages while the screen was still');

    // A monitor plugged in and out again, handled as on X11: the page offers the second monitor
    // and shows it at its size; once it is gone the picture is the first one again, and the click
    // still lands (the host's remote desktop session started anew with the new layout).
    const plug = localUser(gnome.env, ['plug']);
    const session = () => viewer.evaluate(() => {
      const s = window.tabsModule.currentSession();
      const c = document.querySelector('.session:not([hidden]) canvas');
      return { displays: s.displays, display: s.display, size: [c.width, c.height] };
    });
    await waitFor(async () => (await session()).displays === 2, { what: 'the second monitor on the page', timeout: 20_000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await session())}`); });
    await viewer.click('#menuBtn');
    await viewer.click('#menu button:has-text("Trocar de monitor (1 de 2)")');
    await waitFor(async () => (await session()).size.join('x') === '1280x720', { what: 'the second monitor shown', timeout: 20_000 });
    plug.stop();
    assert.deepEqual((await plug.done).map((s) => s.ev), ['plugged', 'unplugged']);
    // (The display asked for stays as the page asked, as on X11; the first one is what is shown.)
    await waitFor(async () => { const now = await session(); return now.displays === 1 && now.size.join('x') === `${screen.width}x${screen.height}`; },
      { what: 'the first monitor shown again', timeout: 20_000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await session())}`); });
    await waitForColours(viewer, quadrantSamples(screen));
    const again = await canvasSpot(viewer, 600, 450);
    await viewer.mouse.click(again.x, again.y);
    const second = await waitFor(async () => (await seen()).clicks[1], { what: 'the click after the change', timeout: 15_000 });
    assert.ok(Math.abs(second.x - 600) <= 2 && Math.abs(second.y - 450) <= 2, JSON.stringify(second));

    await viewer.screenshot({ path: path.join(artifactDir(), 'wayland-session-viewer.png') });
    assert.deepEqual([...viewer.errors, ...clientPage.errors], []);
  });
}
