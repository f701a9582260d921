// The Windows edition end to end under Wine: an Xvfb display showing a known picture in an X
// client; brevanto-signal; the client edition's .exe under Wine with a prefix and wineserver of its
// own; the support edition on Linux with its page in Chromium as the technician. The access prompt
// is answered through the client's local API; the viewer shows the X screen as the .exe captures it
// (GDI: Wine has no Desktop Duplication), a click moves the X pointer, a paste puts the text on the
// X clipboard, and a file sent from the page lands on the Wine user's desktop. Blocking input, which
// Wine refuses, takes the program's own failure path, and Ctrl+Alt+Del the refusal of a program
// that Windows does not let raise it. Runs inside a loopback-only network.
//
//   BUILD_DIR=build/default WIN_BUILD_DIR=build/windows node --test tests/e2e/windows-session.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { loopbackOnly } from '../lib/netns.mjs';
import { wineMissing } from '../lib/wine.mjs';

const screen = { width: 800, height: 600 };
const missing = wineMissing();

if (missing) test('Windows edition under Wine', { skip: missing }, () => {});
else if (loopbackOnly(import.meta.url, { title: 'Windows edition under Wine, inside a network namespace with loopback only' })) await windowsSession();

async function windowsSession() {
  const { startSignalServer } = await import('../lib/signal-server.mjs');
  const { launchBrowser, openPage, startIsolated } = await import('../lib/browser.mjs');
  const { startXvfb, pointerAt, clipboardText } = await import('../lib/xvfb.mjs');
  const { startXClient } = await import('../lib/x-client.mjs');
  const { canvas, canvasSpot, quadrantSamples, waitForColours } = await import('../lib/viewer-canvas.mjs');
  const { waitFor } = await import('../lib/program.mjs');
  const { standIn, startWindowsProgram, winePrefix } = await import('../lib/wine.mjs');

  let xvfb, xclient, server, wine, client, events, tech, browser;
  before(async () => {
    xvfb = await startXvfb({ screen: `${screen.width}x${screen.height}x24` });
    xclient = await startXClient(xvfb.display, screen);
    server = await startSignalServer();
    wine = await winePrefix();
    // A Wine start is slow: the first one in a prefix sets the prefix up for this display.
    client = await startWindowsProgram({ wine, server: server.url, env: { DISPLAY: xvfb.display } });
    events = client.events();
    await events.ready;
    tech = await startIsolated({ edition: 'suporte', server: server.url, env: { DISPLAY: '' } });
    await tech.post('setup', {});
    browser = await launchBrowser({ rtc: true });
  });
  after(async () => {
    await browser?.close();
    await tech?.stop();
    events?.close();
    await client?.stop();
    await wine?.stop();
    await server?.stop();
    await xclient?.close();
    await xvfb?.stop();
  });

  test('a technician connects to the .exe, sees the X screen, moves the pointer, sends a file and pastes', { timeout: 300_000 }, async (t) => {
    // Where a run stops, and what the program logged, show in the report.
    const step = (what) => t.diagnostic(`${new Date().toISOString()} ${what}`);
    t.after(() => t.diagnostic(`log.txt of the .exe:\n${client.log()}`));
    step('waiting for the registration');
    const clientId = (await events.nextState((s) => s.id && s.online, 60_000)).id;
    const viewer = await openPage(browser, tech, { edition: 'suporte', permissions: ['clipboard-read', 'clipboard-write'] });
    await viewer.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 20_000 });
    await viewer.fill('#remoteId', clientId);
    await viewer.click('#connectBtn');

    step('answering the prompt');
    // The client's user accepts through the local API, as its page would.
    const prompt = (await events.nextState((s) => s.prompt?.reqId, 30_000)).prompt;
    assert.deepEqual(await client.post('prompt', { reqId: prompt.reqId, accept: true, files: true, admin: true }), { ok: true });

    step('waiting for the screen');
    // The canvas is the X screen at its size, captured through GDI: the X client's quadrants.
    await viewer.locator(canvas).waitFor({ state: 'visible', timeout: 60_000 });
    assert.deepEqual(await viewer.locator(canvas).evaluate((c) => [c.width, c.height]), [screen.width, screen.height]);
    await waitForColours(viewer, quadrantSamples(screen));
    assert.equal((await events.nextState((s) => s.hosted?.length)).hosted.length, 1);
    // The page checked the accept's signature (BCrypt's ECDSA) and remembers the .exe's key.
    await waitFor(() => tech.config().devices?.find((d) => d.id === clientId)?.key,
      { what: 'the key of the .exe remembered', timeout: 10_000 });

    step('clicking');
    // A click on the picture: SendInput's absolute move, over the virtual desktop, moves the X
    // pointer to the same spot. (Wine delivers the button itself to its own windows only.)
    const target = { x: 300, y: 420 };
    const spot = await canvasSpot(viewer, target.x, target.y);
    await viewer.mouse.click(spot.x, spot.y);
    await waitFor(async () => {
      const p = await pointerAt(xvfb.display);
      return Math.abs(p.x - target.x) <= 2 && Math.abs(p.y - target.y) <= 2;
    }, { what: 'the X pointer at the clicked spot', timeout: 15_000 }).catch(async (e) => {
      throw new Error(`${e.message}: pointer at ${JSON.stringify(await pointerAt(xvfb.display))}`);
    });

    step('sending a file');
    // A file sent from the page lands in the received-files folder on the Wine user's desktop.
    const bytes = Buffer.from(Array.from({ length: 300_000 }, (_, i) => (i * 7 + 3) % 256));
    await viewer.click('#menuBtn');
    const chooser = viewer.waitForEvent('filechooser');
    await viewer.click('#menu button:has-text("Enviar arquivo…")');
    await (await chooser).setFiles([{ name: 'relatório ção.bin', mimeType: 'application/octet-stream', buffer: bytes }]);
    await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent ===
      '1 arquivo enviado para a pasta "Acesso Remoto - Recebidos" na área de trabalho remota.', null, { timeout: 60_000 });
    assert.deepEqual(readFileSync(path.join(wine.desktop, 'Acesso Remoto - Recebidos', 'relatório ção.bin')), bytes);

    step('sending files named as devices');
    // Windows opens "nul.txt" as the null device in any folder: the bytes would vanish while the
    // file is answered as saved.
    const devices = [{ name: 'nul.txt', stored: 'nul_.txt' }, { name: 'COM1.log', stored: 'COM1_.log' }];
    await viewer.click('#menuBtn');
    const deviceChooser = viewer.waitForEvent('filechooser');
    await viewer.click('#menu button:has-text("Enviar arquivo…")');
    await (await deviceChooser).setFiles(devices.map((d) => ({ name: d.name, mimeType: 'text/plain', buffer: Buffer.from(`bytes de ${d.name}`) })));
    await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent ===
      '2 arquivos enviados para a pasta "Acesso Remoto - Recebidos" na área de trabalho remota.', null, { timeout: 60_000 });
    for (const d of devices)
      assert.equal(readFileSync(path.join(wine.desktop, 'Acesso Remoto - Recebidos', d.stored), 'utf8'), `bytes de ${d.name}`);

    step('opening the received-files folder');
    // Explorer gets one argument: the folder as one Windows path, which exists. (Put in place
    // now: Wine's own desktop, which runs System32's explorer.exe, is up by this time anyway.)
    const explorer = standIn(wine, 'C:\\windows\\explorer.exe');
    await viewer.click('#menuBtn');
    await viewer.click('#menu button:has-text("Abrir pasta de recebidos no remoto")');
    const [opened] = await waitFor(() => explorer().length && explorer(), { what: 'explorer.exe started', timeout: 30_000 });
    assert.deepEqual(opened, [`C:\\users\\${path.basename(wine.profile)}\\Desktop\\Acesso Remoto - Recebidos`]);

    step('blocking input');
    // Wine runs the program with an administrator's token but refuses BlockInput: the technician
    // is told that Windows did not allow the block.
    await viewer.evaluate(async () => (await import('./tabs.js')).currentSession().ctl({ t: 'block', on: true }));
    await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent ===
      'O Windows não permitiu bloquear as entradas.', null, { timeout: 30_000 });
    step('Ctrl+Alt+Del');
    // Windows raises it only for a service or an application with UI access, and only where its
    // policy allows: a program run as the user is refused, and the technician hears why.
    await viewer.click('.session:not([hidden]) .bar button:has-text("Ctrl+Alt+Del")');
    await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent ===
      'Não foi possível enviar Ctrl+Alt+Del: o Windows do computador remoto não permite que este programa gere essa combinação.',
    null, { timeout: 30_000 });
    step('pasting');
    // A paste puts the text on the Windows clipboard, which Wine offers as the X CLIPBOARD
    // selection: an X program's paste (tests/e2e/clipboard-text) gets it. Not the X client's own
    // Ctrl+V: its Chromium, reading the selection from Wine, now and then stopped answering the
    // test at all while other tests loaded the machine.
    const within = (ms, p) => Promise.race([p, new Promise((r) => setTimeout(() => r(null), ms))]);
    const pasted = 'colado no Windows: técnico 😀 42';
    await within(10_000, viewer.evaluate((t) => navigator.clipboard.writeText(t), pasted));
    await viewer.locator(canvas).click();
    await viewer.keyboard.press('Control+V');
    let text;
    await waitFor(async () => (text = await clipboardText(xvfb.display)) === pasted,
      { what: 'the pasted text on the X clipboard', timeout: 60_000, every: 500 }).catch((e) => {
      throw new Error(`${e.message}: ${JSON.stringify(text)}`);
    });

    assert.deepEqual(viewer.errors, []);
  });
}
