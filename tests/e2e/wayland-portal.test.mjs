// A session hosted on GNOME Wayland through the desktop portal, end to end: the client edition on
// a session bus where only the portal can be reached (as in a sandbox), so that the portal route
// is the one taken, on the private headless GNOME of wayland-session.test.mjs. After the program's
// own question the portal asks the local user in a dialog of its own; local-user plays that
// user. Turned down, the session ends with a word to the technician; shared without remote
// interaction, the technician sees the screen and is told that input does not reach it; shared
// with it, the technician sees the window's colours, clicks and types into it. Runs inside a
// loopback-only network.
//
//   BUILD_DIR=build/default node --test tests/e2e/wayland-portal.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { loopbackOnly } from '../lib/netns.mjs';

const screen = { width: 800, height: 600 };

if (loopbackOnly(import.meta.url, { title: 'Wayland session through the portal, inside a network namespace with loopback only' })) await portalSession();

async function portalSession() {
  const { startSignalServer } = await import('../lib/signal-server.mjs');
  const { artifactDir, launchBrowser, openPage, startIsolated } = await import('../lib/browser.mjs');
  const { localUser, startHeadlessGnome, startPortalOnlyBus, startWaylandWindow } = await import('../lib/headless-gnome.mjs');
  const { canvas, canvasSpot, quadrantSamples, waitForColours } = await import('../lib/viewer-canvas.mjs');
  const { waitFor } = await import('../lib/program.mjs');

  let gnome, window, portalBus, server, client, tech, browser, viewer, clientPage;
  const answers = [];
  before(async () => {
    gnome = await startHeadlessGnome(screen);
    window = await startWaylandWindow(gnome.env, screen);
    portalBus = await startPortalOnlyBus(gnome.env);
    server = await startSignalServer();
    const desktop = ['XDG_RUNTIME_DIR', 'WAYLAND_DISPLAY', 'XDG_SESSION_TYPE', 'XDG_CURRENT_DESKTOP'];
    client = await startIsolated({
      edition: 'cliente', server: server.url,
      env: { ...Object.fromEntries(desktop.map((k) => [k, gnome.env[k]])), DBUS_SESSION_BUS_ADDRESS: portalBus.address, DISPLAY: '' },
    });
    tech = await startIsolated({ edition: 'suporte', server: server.url, env: { DISPLAY: '', WAYLAND_DISPLAY: '' } });
    await client.post('setup', {});
    await tech.post('setup', {});
    browser = await launchBrowser({ rtc: true });
  });
  after(async () => {
    for (const a of answers) a.stop();
    await browser?.close();
    await tech?.stop();
    await client?.stop();
    await server?.stop();
    await portalBus?.stop();
    await window?.close();
    await gnome?.stop();
  });

  // The technician asks from fresh pages, the local user says yes in the program, then answers the
  // portal's dialog.
  const connect = async (how) => {
    await viewer?.context().close();
    await clientPage?.context().close();
    viewer = await openPage(browser, tech, { edition: 'suporte' });
    clientPage = await openPage(browser, client, { edition: 'cliente' });
    await viewer.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 20_000 });
    const answer = localUser(gnome.env, [how, '--save', path.join(artifactDir(), `wayland-portal-${how}.ppm`)]);
    answers.push(answer);
    const clientId = await waitFor(() => client.config().id, { what: 'client identity', timeout: 20_000 });
    await viewer.fill('#remoteId', clientId);
    await viewer.click('#connectBtn');
    await clientPage.locator('#promptOverlay').waitFor({ state: 'visible', timeout: 20_000 });
    await clientPage.click('#promptYes');
    return answer.done;
  };
  const waitText = () => viewer.locator('.session:not([hidden]) .wait p');

  test('turned down in the portal\'s dialog, the session ends and the technician is told why', { timeout: 120_000 }, async () => {
    const steps = await connect('cancel');
    assert.deepEqual(steps.map((s) => s.what ?? s.ev), ['dialog', 'cancel', 'gone']);
    await waitFor(async () => (await waitText().textContent().catch(() => '')) === 'O compartilhamento da tela foi recusado no computador remoto.',
      { what: 'the refusal on the technician\'s page', timeout: 30_000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await waitText().allTextContents())}`); });
    assert.equal(await viewer.locator(canvas).isVisible(), false);
  });

  test('shared without remote interaction, the technician sees the screen and is told input does not reach it', { timeout: 120_000 }, async () => {
    const steps = await connect('view');
    assert.deepEqual(steps.map((s) => s.what ?? s.ev), ['dialog', 'share', 'gone']);
    await viewer.locator(canvas).waitFor({ state: 'visible', timeout: 30_000 });
    await waitForColours(viewer, quadrantSamples(screen));
    const toast = viewer.locator('.session:not([hidden]) .toast');
    await waitFor(async () => (await toast.textContent()) === 'O computador remoto compartilhou só a tela: o mouse e o teclado não chegam lá.',
      { what: 'the view-only notice', timeout: 15_000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${await toast.textContent()}`); });
  });

  test('shared in the portal\'s dialog, the technician sees and controls the desktop', { timeout: 120_000 }, async () => {
    const seen = () => window.seen();
    const steps = await connect('share');
    assert.deepEqual(steps.map((s) => s.what ?? s.ev), ['dialog', 'switch', 'share', 'gone']);

    await viewer.locator(canvas).waitFor({ state: 'visible', timeout: 30_000 });
    assert.deepEqual(await viewer.locator(canvas).evaluate((c) => [c.width, c.height]), [screen.width, screen.height]);
    await waitForColours(viewer, quadrantSamples(screen));

    const target = { x: 600, y: 150 };
    const spot = await canvasSpot(viewer, target.x, target.y);
    await viewer.mouse.click(spot.x, spot.y);
    const click = await waitFor(async () => (await seen()).clicks.at(-1), { what: 'the click on the window', timeout: 15_000 });
    assert.ok(Math.abs(click.x - target.x) <= 2 && Math.abs(click.y - target.y) <= 2,
      `clicked at ${click.x},${click.y}, aimed at ${target.x},${target.y}`);

    const typed = 'portal 42';
    await viewer.keyboard.type(typed);
    await waitFor(async () => (await seen()).text === typed, { what: 'the typed text', timeout: 15_000 })
      .catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(seen())}`); });

    await viewer.screenshot({ path: path.join(artifactDir(), 'wayland-portal-viewer.png') });
    assert.deepEqual([...viewer.errors, ...clientPage.errors], []);
  });
}
