// A desktop for the program's own window and tray icon on a test's X display: a window manager,
// the browser the program starts (Debian's chromium, found on PATH), a private session bus with a
// StatusNotifierWatcher, and what the X server says about top-level windows.
import { spawn, execFile } from 'node:child_process';
import { writeFileSync, readFileSync, existsSync, chmodSync } from 'node:fs';
import { promisify } from 'node:util';
import path from 'node:path';
import { chromiumFlags } from './browser.mjs';
import { tempDir, waitFor } from './program.mjs';

const run = promisify(execFile);

function daemon(program, args, env) {
  const proc = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'ignore'] });
  proc.stdout.resume();  // read, so that a chatty daemon never blocks on a full pipe
  const kill = () => proc.kill('SIGKILL');
  process.once('exit', kill);
  proc.stop = async () => {
    process.removeListener('exit', kill);
    if (proc.exitCode === null && proc.signalCode === null) {
      proc.kill('SIGTERM');
      await new Promise((r) => proc.once('exit', r));
    }
  };
  return proc;
}

// Openbox, once it has announced itself on the root window (EWMH's supporting-WM check).
export async function startWindowManager(display) {
  const wm = daemon('openbox', ['--sm-disable'], { DISPLAY: display });
  await waitFor(async () => {
    const { stdout } = await run('xprop', ['-display', display, '-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => ({ stdout: '' }));
    return /window id/.test(stdout);
  }, { what: 'openbox', timeout: 15000 });
  return wm;
}

// A PATH whose `chromium` is Debian's, with the flags a test run as root needs; each browser
// process the program starts notes its id, so that `stop` ends every one of them.
export function programBrowser() {
  const dir = tempDir('janela-bin-');
  const pids = path.join(dir, 'pids');
  const flags = chromiumFlags.filter((f) => f !== '--headless').join(' ');
  writeFileSync(path.join(dir, 'chromium'), `#!/bin/sh\necho $$ >> '${pids}'\nexec /usr/bin/chromium ${flags} "$@"\n`);
  chmodSync(path.join(dir, 'chromium'), 0o755);
  return {
    env: { PATH: `${dir}:${process.env.PATH}` },
    started: () => (existsSync(pids) ? readFileSync(pids, 'utf8').trim().split('\n').filter(Boolean).map(Number) : []),
    async stop() {
      // A browser whose program was killed belongs to whoever reaps orphans, which may leave it a
      // zombie for a while: that one has ended too.
      const live = (pid) => { try { return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8')); } catch { return false; } };
      for (const pid of this.started()) {
        if (!live(pid)) continue;
        process.kill(pid, 'SIGTERM');
        await waitFor(() => !live(pid), { what: `browser ${pid} to end`, timeout: 10000 }).catch(() => process.kill(pid, 'SIGKILL'));
      }
    },
  };
}

// An XEmbed system tray (trayer, a panel at the top right), once it shows.
export async function startXEmbedTray(display) {
  const tray = daemon('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '100', '--heighttype', 'pixel', '--height', '32'], { DISPLAY: display });
  await waitFor(() => run('xdotool', ['search', '--onlyvisible', '--class', '^trayer$'], { env: { ...process.env, DISPLAY: display } }).then(() => true, () => false),
    { what: 'trayer', timeout: 15000 });
  return tray;
}

// A private session bus and a StatusNotifierWatcher on it, as a desktop's panel provides.
export async function startTrayHost() {
  const bus = daemon('dbus-daemon', ['--session', '--nofork', '--print-address=1']);
  const address = await new Promise((resolve, reject) => {
    let out = '';
    bus.stdout.on('data', (d) => { out += d; if (out.includes('\n')) resolve(out.trim()); });
    bus.once('exit', (c) => reject(new Error(`dbus-daemon ended (${c})`)));
  });
  const env = { DBUS_SESSION_BUS_ADDRESS: address };
  const watcher = daemon('status-notifier-watcher', [], env);
  await waitFor(() => gdbus(env, 'org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'org.kde.StatusNotifierWatcher')
    .then((o) => o.includes('true')).catch(() => false), { what: 'the StatusNotifierWatcher', timeout: 15000 });
  return { env, async stop() { await watcher.stop(); await bus.stop(); } };
}

export async function gdbus(env, dest, object, method, ...args) {
  const { stdout } = await run('gdbus', ['call', '--session', '--dest', dest, '--object-path', object, '--method', method, ...args],
    { env: { ...process.env, ...env } });
  return stdout.trim();
}

export async function xprop(display, id, ...names) {
  const { stdout } = await run('xprop', ['-display', display, '-id', id, ...names]);
  return stdout;
}

// The window the window manager calls active, as a decimal id like xdotool's.
export async function activeWindow(display) {
  const { stdout } = await run('xprop', ['-display', display, '-root', '_NET_ACTIVE_WINDOW']);
  const m = /window id # (0x[0-9a-f]+)/.exec(stdout);
  return m ? String(parseInt(m[1], 16)) : null;
}
