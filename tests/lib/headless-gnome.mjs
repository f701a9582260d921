// A private headless GNOME for the Wayland tests, the route of notes/wayland.md: a session bus of
// its own, PipeWire with WirePlumber (without a session manager a stream never links), and mutter
// with one virtual monitor, all under one temporary runtime folder and home. Nothing outside the
// test sees them, and they end with it.
//
// `startWaylandWindow` starts tests/e2e/wayland-window there: a fullscreen window of four coloured
// quadrants that records the clicks, keys, typed text and pastes reaching it.
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { once } from 'node:events';
import { promisify } from 'node:util';
import { buildDir, slowness, tempDir, waitFor } from './program.mjs';

const run = promisify(execFile);
const live = new Set();
process.once('exit', () => { for (const c of live) c.kill('SIGKILL'); });

function startLogged(command, args, env, logs, name) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  logs[name] = '';
  child.stdout.on('data', (d) => (logs[name] += d));
  child.stderr.on('data', (d) => (logs[name] += d));
  live.add(child);
  child.exited = new Promise((resolve) => child.on('exit', () => { live.delete(child); resolve(); }));
  return child;
}

// Mutter without gnome-shell (which sets the user's layout in a real session) asks systemd-localed
// for the computer's layout once at start: tests/e2e/keyboard-layout answers in its place with
// `layout` (an XKB layout, "br" for ABNT2), on a system bus that is the private bus itself.
// Without a layout mutter keeps US.
export async function startHeadlessGnome({ width = 800, height = 600, layout } = {}) {
  const root = tempDir('gnome-');
  const runtime = path.join(root, 'run');
  const home = path.join(root, 'home');
  mkdirSync(runtime, { mode: 0o700 });
  mkdirSync(home);
  const busPath = path.join(runtime, 'bus');
  const env = {
    ...process.env,
    XDG_RUNTIME_DIR: runtime,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    GSETTINGS_BACKEND: 'memory',
    NO_AT_BRIDGE: '1',
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${busPath}`,
    WAYLAND_DISPLAY: 'wayland-acesso',
    XDG_SESSION_TYPE: 'wayland',
    XDG_CURRENT_DESKTOP: 'GNOME',
    GDK_BACKEND: 'wayland',
  };
  delete env.DISPLAY;
  const logs = {};
  const procs = [];
  let mutter;
  const stop = async () => {
    for (const c of procs.reverse()) c.kill('SIGTERM');
    await Promise.all(procs.map((c) => Promise.race([c.exited, new Promise((r) => setTimeout(r, 3000))])));
    for (const c of procs) c.kill('SIGKILL');
    rmSync(root, { recursive: true, force: true });
  };
  try {
    // The bus prints its address once it listens.
    const dbus = startLogged('dbus-daemon', ['--session', '--nofork', '--nopidfile', `--address=unix:path=${busPath}`, '--print-address=1'], env, logs, 'dbus');
    procs.push(dbus);
    await Promise.race([once(dbus.stdout, 'data'), dbus.exited.then(() => { throw new Error(`dbus-daemon: ${logs.dbus}`); })]);
    procs.push(startLogged('pipewire', [], env, logs, 'pipewire'));
    await waitFor(() => existsSync(path.join(runtime, 'pipewire-0')), { what: 'the PipeWire socket', timeout: 20_000 * slowness });
    procs.push(startLogged('wireplumber', [], env, logs, 'wireplumber'));
    let mutterEnv = env;
    if (layout) {
      const localed = startLogged(path.join(buildDir, 'bin', 'keyboard-layout'), [env.DBUS_SESSION_BUS_ADDRESS, layout], env, logs, 'layout');
      procs.push(localed);
      await waitFor(() => logs.layout.includes('"ready"'), { what: 'the keyboard layout on the bus', timeout: 10_000 * slowness });
      mutterEnv = { ...env, DBUS_SYSTEM_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS };
    }
    procs.push(mutter = startLogged('mutter', ['--headless', '--wayland', '--no-x11', '--wayland-display', env.WAYLAND_DISPLAY,
      '--virtual-monitor', `${width}x${height}`], mutterEnv, logs, 'mutter'));
    // gdbus returns as soon as the name has an owner.
    for (const name of ['org.gnome.Mutter.ScreenCast', 'org.gnome.Mutter.RemoteDesktop', 'org.gnome.Mutter.DisplayConfig'])
      await run('gdbus', ['wait', '--session', '--timeout', String(30 * slowness), name], { env });
  } catch (e) {
    const tail = Object.entries(logs).map(([k, v]) => `${k}: ${v.slice(-2000)}`).join('\n');
    await stop();
    throw new Error(`${e.message}\n${tail}`);
  }
  return { env, logs, stop, mutterPid: mutter.pid };
}

// The test window, on the headless GNOME of `env`; resolves once it is shown at its full size.
// `args`: the window's own options (--copy-files; --probe, --busy: bench/wayland).
export async function startWaylandWindow(env, { width, height }, args = []) {
  const logs = {};
  const child = startLogged(path.join(buildDir, 'bin', 'wayland-window'), args, env, logs, 'window');
  const seen = { clicks: [], keys: [], pastes: [], text: '', size: null, copied: false };
  let rest = '';
  child.stdout.on('data', (d) => {
    const lines = (rest + d).split('\n');
    rest = lines.pop();
    for (const line of lines) {
      const e = JSON.parse(line);
      if (e.ev === 'mapped') seen.size = [e.width, e.height];
      else if (e.ev === 'click') seen.clicks.push(e);
      else if (e.ev === 'key') seen.keys.push(e);
      else if (e.ev === 'paste') seen.pastes.push(e.text);
      else if (e.ev === 'text') seen.text = e.text;
      else if (e.ev === 'copied') seen.copied = true;
    }
  });
  await waitFor(() => seen.size?.[0] === width && seen.size?.[1] === height,
    { what: `the window at ${width}x${height}`, timeout: 20_000 * slowness })
    .catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(seen.size)} ${logs.window}`); });
  return {
    seen: () => structuredClone(seen),
    logs,
    close: async () => { child.kill('SIGTERM'); await child.exited; },
  };
}

// A session bus on which only the desktop portal can be reached, as a sandboxed program's bus is
// (xdg-dbus-proxy, as Flatpak runs it): mutter's own interfaces are out of sight there, so a
// program on it takes the portal route. Resolves once the bus listens.
export async function startPortalOnlyBus(env) {
  const socket = path.join(env.XDG_RUNTIME_DIR, 'portal-only-bus');
  const logs = {};
  const child = startLogged('xdg-dbus-proxy', [env.DBUS_SESSION_BUS_ADDRESS, socket, '--filter',
    '--talk=org.freedesktop.portal.Desktop'], env, logs, 'proxy');
  await waitFor(() => existsSync(socket), { what: 'the portal-only bus', timeout: 10_000 * slowness })
    .catch((e) => { throw new Error(`${e.message}: ${logs.proxy}`); });
  return {
    address: `unix:path=${socket}`,
    stop: async () => { child.kill('SIGTERM'); await child.exited; },
  };
}

// The person at the headless GNOME of `env` (tests/e2e/local-user), doing `args`: "share" or
// "cancel" the portal's dialog, or "move X Y" the pointer. `done` resolves with the steps it took,
// and rejects with what it printed when it could not do it.
export function localUser(env, args) {
  const logs = {};
  const child = startLogged(path.join(buildDir, 'bin', 'local-user'), args, env, logs, 'user');
  const done = new Promise((resolve, reject) => child.on('exit', (code) => {
    const steps = logs.user.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
    if (code === 0) resolve(steps);
    else reject(new Error(`local-user ${args.join(' ')} (exit ${code}): ${logs.user}`));
  }));
  done.catch(() => {});
  return { done, stop: () => child.kill('SIGTERM') };
}
