// The program's own window and tray icon on a real X display with a window manager (openbox): the
// browser it starts (Debian's chromium, found on PATH), the window raised from minimised, and the
// tray's menu clicked through a StatusNotifierWatcher on a private session bus.
import { test, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { promisify } from 'node:util';
import path from 'node:path';
import { startXvfb, xdotool } from '../lib/xvfb.mjs';
import { startProgram, runProgram, tempDir, waitFor, sleep } from '../lib/program.mjs';
import { watchCommandLines } from '../lib/cmdlines.mjs';
import { startSignalServer } from '../lib/signal-server.mjs';
import { Technician } from '../lib/technician.mjs';
import { repoRoot, windowSize } from '../lib/browser.mjs';
import { activeWindow, gdbus, programBrowser, startTrayHost, startWindowManager, startXEmbedTray, xprop } from '../lib/desktop.mjs';

const run = promisify(execFile);
// Room for the support edition's 1180 × 800 window below openbox's title bar.
const x = await startXvfb({ screen: '1600x1000x24' });
const wm = await startWindowManager(x.display);
const server = await startSignalServer();
const browsers = programBrowser();
after(async () => { await browsers.stop(); await server.stop(); await wm.stop(); await x.stop(); });
// Each test sees only the windows of the browsers its own programs started.
afterEach(() => browsers.stop());

// A home of its own: the icon copy and the window's desktop entry land in the test's folders.
function homeEnv() {
  const root = tempDir();
  return { HOME: root, XDG_CONFIG_HOME: path.join(root, 'config'), XDG_DATA_HOME: path.join(root, 'data') };
}

function start({ edition = 'cliente', args = [], env = {}, ...rest } = {}) {
  const home = homeEnv();
  return startProgram({ edition, args, window: true, env: { ...x.env, ...browsers.env, ...home, ...env }, ...rest })
    .then((p) => Object.assign(p, { desktop: home }));
}

// The program's windows: titled "Acesso Remoto", of the class its branding gave them.
async function programWindows(edition) {
  const out = await xdotool(x.display, 'search', '--class', `^Brevanto\\.AcessoRemoto\\.${edition}\\.`).catch(() => '');
  const titled = [];
  for (const w of out.trim().split('\n').filter(Boolean))
    if (/ = "Acesso Remoto"$/m.test(await xprop(x.display, w, '_NET_WM_NAME').catch(() => ''))) titled.push(w);
  return titled;
}

async function theWindow(edition) {
  const [w] = await waitFor(async () => { const ws = await programWindows(edition); return ws.length ? ws : null; }, { what: `the ${edition} window`, timeout: 30000 });
  return w;
}

const hidden = async (w) => /_NET_WM_STATE_HIDDEN/.test(await xprop(x.display, w, '_NET_WM_STATE'));

// A window that has only just appeared may still be shown again by the browser's own start:
// minimised it is once it stays so for half a second.
async function minimise(w) {
  await waitFor(async () => {
    await xdotool(x.display, 'windowminimize', '--sync', w);
    if (!(await hidden(w))) return false;
    await sleep(500);
    return hidden(w);
  }, { what: 'the window minimised', timeout: 15000 });
}

async function raised(w) {
  await waitFor(async () => !(await hidden(w)) && (await activeWindow(x.display)) === w, { what: 'the window restored and active', timeout: 15000 });
}

test('start-up opens one branded window per profile at its edition\'s size, through a launch address that keeps the token off every command line; a second start raises it', { timeout: 120000 }, async () => {
  const icon = readFileSync(path.join(repoRoot, 'ui', 'icon.png'));
  for (const edition of ['cliente', 'suporte']) {
    const before = browsers.started().length;
    const commandLines = watchCommandLines();
    const p = await start({ edition });
    const w = await theWindow(edition);
    assert.equal(browsers.started().length, before + 1, 'one browser started');

    // The window shows the page ("Acesso Remoto" is its title), opened by a one-time address that
    // is spent by now; no process ever had the token on its command line.
    const lines = await commandLines.stop();
    assert.deepEqual(lines.filter((l) => l.includes(p.token)), [], edition);
    const launch = lines.map((l) => new RegExp(`--app=(http://127\\.0\\.0\\.1:${p.port}/\\S*)`).exec(l)?.[1]).find(Boolean);
    assert.match(launch, /\/abrir\/[0-9a-f]{32}$/);
    assert.equal((await fetch(launch, { redirect: 'manual' })).status, 404, 'used once');

    const geo = Object.fromEntries((await xdotool(x.display, 'getwindowgeometry', '--shell', w)).trim().split('\n').map((l) => l.split('=')));
    assert.deepEqual([Number(geo.WIDTH), Number(geo.HEIGHT)], [windowSize[edition].width, windowSize[edition].height], edition);

    // The identity: the window class, a desktop entry of that class, and an icon copy named by the
    // same fingerprint holding the program's icon.
    const identity = /WM_CLASS\(STRING\) = ".*", "([^"]+)"/.exec(await xprop(x.display, w, 'WM_CLASS'))[1];
    const fingerprint = new RegExp(`^Brevanto\\.AcessoRemoto\\.${edition}\\.([0-9a-f]{8})$`).exec(identity)[1];
    const entry = readFileSync(path.join(p.desktop.XDG_DATA_HOME, 'applications', `${identity}.desktop`), 'utf8');
    assert.match(entry, new RegExp(`^StartupWMClass=${identity.replaceAll('.', '\\.')}$`, 'm'));
    const iconCopy = path.join(p.desktop.XDG_CONFIG_HOME, 'BrevantoRemote', `icone-${fingerprint}.png`);
    assert.match(entry, new RegExp(`^Icon=${iconCopy}$`, 'm'));
    assert.match(entry, /^Exec=".*\/BrevantoRemote-(Cliente|Suporte)"$/m);
    assert.deepEqual(readFileSync(iconCopy), icon);
    // The window's icon is the icon file's picture at full size (the PNG header's width and height).
    const size = `${icon.readUInt32BE(16)}, ${icon.readUInt32BE(20)}`;
    await waitFor(async () => (await xprop(x.display, w, '-notype', '32c', '_NET_WM_ICON').catch(() => '')).startsWith(`_NET_WM_ICON = ${size},`), { what: '_NET_WM_ICON' });

    // A second start asks this instance for its window: the open one comes back, no new one.
    await minimise(w);
    assert.equal((await runProgram(p.home, [], { edition, window: true, env: { ...x.env, ...browsers.env, ...p.desktop } })).status, 0);
    await raised(w);
    await sleep(1000);
    assert.equal(browsers.started().length, before + 1, 'no second browser');
    assert.deepEqual(await programWindows(edition), [w]);
    await p.stop();
  }
});

test('an access request raises the minimised window', { timeout: 60000 }, async () => {
  const p = await start({ server: server.url });
  const events = p.events();
  const { id } = await events.nextState((s) => s.id && s.online, 15000);
  const w = await theWindow('cliente');
  await waitFor(async () => (await activeWindow(x.display)) === w, { what: 'the new window active' });
  await minimise(w);
  const tech = await Technician.register(server.url);
  await tech.send(id, { type: 'request' });
  const { prompt } = await events.nextState((s) => s.prompt, 15000);
  await raised(w);
  await p.post('prompt', { reqId: prompt.reqId, accept: false });
  tech.stop();
  events.close();
  await p.stop();
});

// The StatusNotifierItem the program registered with the watcher: its bus name and object path.
async function trayItem(env) {
  const out = await waitFor(async () => {
    const r = await gdbus(env, 'org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher', 'org.freedesktop.DBus.Properties.Get',
      'org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems').catch(() => '');
    return /'([^']+)'/.exec(r)?.[1];
  }, { what: 'the tray item', timeout: 20000 });
  // Watchers list "name/path", or only the name when the item registered by its path and the
  // watcher kept the name alone: then the item's path is the object offering the interface.
  const slash = out.indexOf('/');
  if (slash > 0) return { dest: out.slice(0, slash), object: out.slice(slash) };
  const tree = await run('gdbus', ['introspect', '--session', '--dest', out, '--object-path', '/', '--recurse'], { env: { ...process.env, ...env } });
  let node;
  for (const line of tree.stdout.split('\n')) {
    node = /^\s*node (\/\S*)/.exec(line)?.[1] ?? node;
    if (/interface org\.kde\.StatusNotifierItem /.test(line)) return { dest: out, object: node };
  }
  throw new Error(`no StatusNotifierItem object on ${out}`);
}

test('the tray icon: its menu opens or raises the window and "Sair" ends the program', { timeout: 120000 }, async () => {
  const host = await startTrayHost();
  const p = await start({ args: ['--background'], env: host.env });
  const item = await trayItem(host.env);
  const props = await gdbus(host.env, item.dest, item.object, 'org.freedesktop.DBus.Properties.GetAll', 'org.kde.StatusNotifierItem');
  assert.match(props, /'Title': <'Acesso Remoto'>/);
  const iconCopy = /'IconName': <'([^']+)'>/.exec(props)?.[1] ?? '';
  assert.match(iconCopy, /\/BrevantoRemote\/icone-[0-9a-f]{8}\.png$/);
  const menu = /'Menu': <objectpath '([^']+)'>/.exec(props)[1];

  // The menu as a host reads it: labels and separators in order, each entry with its id.
  const layout = await gdbus(host.env, item.dest, menu, 'com.canonical.dbusmenu.GetLayout', '0', 'int32 -1', '@as []');
  const entries = [...layout.matchAll(/<\((\d+), \{([^}]*)\}, @av \[\]\)>/g)].map(([, id, props]) => ({
    id, label: /'label': <'([^']*)'>/.exec(props)?.[1], separator: /'type': <'separator'>/.test(props),
  }));
  assert.deepEqual(entries.map((e) => (e.separator ? '-' : e.label)), ['Abrir Acesso Remoto', '-', 'Sair']);
  const click = (label) => gdbus(host.env, item.dest, menu, 'com.canonical.dbusmenu.Event',
    entries.find((e) => e.label === label).id, 'clicked', '<int32 0>', '0');

  // No window yet (started in the background): "Abrir" opens one.
  const before = browsers.started().length;
  await click('Abrir Acesso Remoto');
  const w = await theWindow('cliente');
  assert.equal(browsers.started().length, before + 1);
  await waitFor(async () => (await activeWindow(x.display)) === w, { what: 'the new window active' });
  // With the window open but minimised, two quick clicks raise it and open nothing new.
  await minimise(w);
  await Promise.all([click('Abrir Acesso Remoto'), click('Abrir Acesso Remoto')]);
  await raised(w);
  await sleep(1000);
  assert.equal(browsers.started().length, before + 1);

  await click('Sair');
  assert.equal(await p.exited, 0);
  assert.equal(existsSync(path.join(p.home, 'runtime.json')), false);
  await host.stop();
});

const geometry = async (w) => Object.fromEntries((await xdotool(x.display, 'getwindowgeometry', '--shell', w)).trim().split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));

test('with no StatusNotifierWatcher the icon sits in an XEmbed tray, and its menu\'s "Sair" ends the program', { timeout: 60000 }, async () => {
  const tray = await startXEmbedTray(x.display);
  const p = await start({ args: ['--background'], env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } });
  const shown = async (args) => (await xdotool(x.display, 'search', '--onlyvisible', ...args).catch(() => '')).trim().split('\n').filter(Boolean);
  // The icon: the program's window titled "Acesso Remoto", shown inside trayer's panel.
  const [icon] = await waitFor(() => shown(['--name', '^Acesso Remoto$']).then((ws) => (ws.length ? ws : null)), { what: 'the icon in the tray' });
  await xdotool(x.display, 'mousemove', '--window', icon, '10', '10', 'click', '1');
  // The menu: the program's shown pop-up tall enough for two entries and a separator.
  const [menu] = await waitFor(async () => {
    const ws = [];
    for (const w of await shown(['--class', '^BrevantoRemote-Cliente$'])) if ((await geometry(w)).HEIGHT > 40) ws.push(w);
    return ws.length ? ws : null;
  }, { what: 'the menu' });
  const g = await geometry(menu);
  await xdotool(x.display, 'mousemove', '--window', menu, String(g.WIDTH / 2), String(g.HEIGHT - 12), 'click', '1');
  assert.equal(await p.exited, 0);
  assert.equal(existsSync(path.join(p.home, 'runtime.json')), false);
  await tray.stop();
});

test('with no tray host on the display the program still serves and quits cleanly', async () => {
  const p = await start({ args: ['--background'], env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } });
  assert.equal((await p.get('/api/ping')).status, 200);
  p.child.kill('SIGTERM');
  assert.equal(await p.exited, 0);
  assert.equal(existsSync(path.join(p.home, 'runtime.json')), false);
});
