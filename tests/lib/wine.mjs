// The Windows build's program under Wine, for tests on a Linux machine. Each test gets a Wine prefix
// of its own, copied from one prepared once per build folder (making a prefix takes 10-20 s, copying
// it under a second), so its wineserver, and with it every socket of the program, lives where the
// test starts it: inside the test's network namespace.
import { execFile, spawn } from 'node:child_process';
import { cpSync, existsSync, lstatSync, mkdirSync, readFileSync, renameSync, rmSync, symlinkSync, unlinkSync } from 'node:fs';
import { userInfo } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { startProgram, tempDir } from './program.mjs';

const run = promisify(execFile);

export const winBuildDir = path.resolve(process.env.WIN_BUILD_DIR || 'build/windows');

export function windowsExe(edition = 'cliente') {
  return path.join(winBuildDir, 'bin', edition === 'suporte' ? 'BrevantoRemote-Suporte.exe' : 'BrevantoRemote-Cliente.exe');
}

// Why a Wine test cannot run here, or null.
export function wineMissing() {
  if (!existsSync(windowsExe())) return `no Windows build at ${winBuildDir} (cmake --preset windows && cmake --build build/windows)`;
  if (!existsSync('/usr/bin/wine') && !existsSync('/usr/lib/wine/wine64')) return 'Wine is not installed';
  return null;
}

// A Linux path as the Windows program names it: Wine maps / to drive Z:.
export const windowsPath = (p) => 'Z:' + p.replaceAll('/', '\\');

// Wine names the Windows user, and the profile folder it makes, after the Linux USER, at the
// prefix's making and at every start: a prefix for another user name is prepared apart.
// Test files started at once may each find it missing: each makes one beside it and renames it
// into place, the first rename wins, and no file ever sees a prefix half made (two wineboots in
// one folder break each other's).
async function preparedPrefix(user) {
  const template = path.join(winBuildDir, user ? `wine-e2e-prefix-${Buffer.from(user).toString('hex')}` : 'wine-e2e-prefix');
  const ready = () => existsSync(path.join(template, 'system.reg'));
  if (ready()) return template;
  const making = `${template}.${process.pid}`;
  rmSync(making, { recursive: true, force: true });
  const env = { ...process.env, WINEPREFIX: making, WINEDEBUG: '-all', DISPLAY: '', ...(user ? { USER: user } : {}) };
  await run('wineboot', ['--init'], { env, timeout: 180_000 });
  await run('wineserver', ['-w'], { env, timeout: 180_000 });
  // What an interrupted run left in place is no prefix.
  if (!ready()) rmSync(template, { recursive: true, force: true });
  try {
    renameSync(making, template);
  } catch {
    rmSync(making, { recursive: true, force: true });  // another file's came first
  }
  if (!ready()) throw new Error(`no Wine prefix in ${template}`);
  return template;
}

// A prefix of the test's own, with `env` for every Wine command in it, and the Windows user's
// desktop as a real folder of that prefix (a fresh prefix links it to the Linux user's). `user`
// names the Windows user (and its profile folder) instead of the Linux one.
export async function winePrefix({ user } = {}) {
  const prefix = path.join(tempDir('wine-'), 'prefix');
  cpSync(await preparedPrefix(user), prefix, { recursive: true, verbatimSymlinks: true });
  const profile = path.join(prefix, 'drive_c', 'users', user ?? userInfo().username);
  const desktop = path.join(profile, 'Desktop');
  if (existsSync(desktop) && lstatSync(desktop).isSymbolicLink()) unlinkSync(desktop);
  mkdirSync(desktop, { recursive: true });
  // Wine opens links in the Linux browser through xdg-open: here it opens nothing, so no window
  // covers the screen a test looks at.
  const bin = path.join(prefix, 'bin');
  mkdirSync(bin);
  for (const b of ['xdg-open', 'firefox']) symlinkSync('/bin/true', path.join(bin, b));
  // Where command_recorder stand-ins write (standIn).
  mkdirSync(path.join(prefix, 'drive_c', 'comandos'));
  const env = { WINEPREFIX: prefix, WINEDEBUG: '-all', PATH: `${bin}:${process.env.PATH}`, COMMAND_RECORD: 'C:\\comandos', ...(user ? { USER: user } : {}) };
  return {
    prefix, profile, desktop, env,
    // Ends the prefix's wineserver and its programs, and removes the copy (some 700 MB).
    async stop() {
      await run('wineserver', ['-k'], { env: { ...process.env, ...env } }).catch(() => {});
      rmSync(path.dirname(prefix), { recursive: true, force: true });
    },
  };
}

// Puts the Windows build's command_recorder in the prefix at `where` (a Windows path on drive C:,
// "C:\\windows\\explorer.exe"), in place of one of Windows' own programs. Returns a function that
// gives the starts it recorded so far, each the list of its arguments.
export function standIn(wine, where) {
  const file = path.join(wine.prefix, 'drive_c', ...where.replace(/^C:\\/i, '').split('\\'));
  mkdirSync(path.dirname(file), { recursive: true });
  cpSync(path.join(winBuildDir, 'bin', 'command_recorder.exe'), file);
  const record = path.join(wine.prefix, 'drive_c', 'comandos', `${path.basename(file)}.txt`);
  return () => {
    if (!existsSync(record)) return [];
    return readFileSync(record, 'utf8').split('--\n').slice(1).map((start) => start.split('\n').slice(0, -1));
  };
}

// The Windows program under Wine, as startProgram starts the Linux one; `home` is a Linux folder.
export function startWindowsProgram({ wine, edition = 'cliente', home = tempDir(), env = {}, ...rest }) {
  return startProgram({
    edition, home, exe: windowsExe(edition), wrap: ['wine'],
    env: { ...wine.env, SLV_HOME: windowsPath(home), ...env },
    ...rest,
  });
}

// Puts the Windows build's browser_stand_in in the prefix where Edge would be. Returns a function
// that gives the lines a role ("browser", "decoy") noted so far: "pid N", "icon", "active".
export function browserStandIn(wine) {
  const file = path.join(wine.prefix, 'drive_c', 'Program Files (x86)', 'Microsoft', 'Edge', 'Application', 'msedge.exe');
  mkdirSync(path.dirname(file), { recursive: true });
  cpSync(path.join(winBuildDir, 'bin', 'browser_stand_in.exe'), file);
  return (role) => {
    const record = path.join(wine.prefix, 'drive_c', 'comandos', `${role}.txt`);
    return existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : [];
  };
}
