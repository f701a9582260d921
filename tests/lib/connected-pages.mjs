// Two editions with their pages, connected: the client edition on a private Xvfb display, the
// support edition beside it, one signalling server, one Chromium for both pages. The technician's
// page connects to the client and the client's page accepts, with or without files. Messages the
// technician's page sends are observed by wrapping the session's `ctl`, which still sends them:
// `window.sent` in that page holds them, and `window.tabs` is the page's tabs module. `clientEnv`
// adds to the client program's environment.
import { launchBrowser, openPage, startIsolated } from './browser.mjs';
import { waitFor } from './program.mjs';
import { startSignalServer } from './signal-server.mjs';
import { startXvfb } from './xvfb.mjs';

// Waits for the technician's page to show the picture, then gives the page `window.tabs` and
// `window.sent` as said above.
export async function watchSession(viewer, timeout) {
  await viewer.locator('.session:not([hidden]) canvas').waitFor({ state: 'visible', timeout });
  await viewer.evaluate(async () => {
    // The page's script is modules, not globals: the test reaches its sessions as a module would.
    window.tabs = await import('./tabs.js');
    const s = tabs.currentSession();
    window.sent = [];
    const send = s.ctl.bind(s);
    s.ctl = (m) => { window.sent.push(m); send(m); };
  });
}

// The technician's page asks for the client's screen and the client's page accepts, with files
// unless `files` is false (the prompt offers them ticked); resolves once the picture shows.
export async function askAndAccept({ viewer, clientPage, clientId }, { files = true, timeout = 20_000 } = {}) {
  await viewer.fill('#remoteId', clientId);
  await viewer.click('#connectBtn');
  await clientPage.locator('#promptOverlay').waitFor({ state: 'visible', timeout });
  if (!files) await clientPage.click('label:has(#promptFiles)');
  await clientPage.click('#promptYes');
  await watchSession(viewer, 2 * timeout);
}

//
// `server` ({url}) puts both programs on a signalling server the caller runs (and stops); by
// default one is started here. With `connect` false the two pages are left side by side, nothing
// asked yet.
// viewerInit: a script for the technician's page (openPage's init).
export async function startConnectedPages({ files = true, screen = '800x600x24', server, clientEnv = {}, connect = true, viewerInit } = {}) {
  const c = {};
  c.stop = async () => {
    await c.browser?.close();
    await c.tech?.stop();
    await c.client?.stop();
    if (!server) await c.server?.stop();
    await c.xvfb?.stop();
  };
  try {
    c.xvfb = await startXvfb({ screen });
    c.server = server ?? await startSignalServer();
    c.client = await startIsolated({ edition: 'cliente', server: c.server.url, env: { DISPLAY: c.xvfb.display, ...clientEnv } });
    c.tech = await startIsolated({ edition: 'suporte', server: c.server.url, env: { DISPLAY: '' } });
    await c.client.post('setup', {});
    await c.tech.post('setup', {});
    c.browser = await launchBrowser({ rtc: true });
    c.clientId = await waitFor(() => c.client.config().id, { what: 'client identity', timeout: 20_000 });
    // The technician lets the page use the clipboard, as it asks to when text comes back.
    c.viewer = await openPage(c.browser, c.tech, { edition: 'suporte', init: viewerInit,
      permissions: ['clipboard-read', 'clipboard-write'] });
    c.clientPage = await openPage(c.browser, c.client);
    await c.viewer.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 20_000 });
    if (!connect) return c;
    await askAndAccept(c, { files });
  } catch (e) {
    await c.stop();
    throw e;
  }
  return c;
}
