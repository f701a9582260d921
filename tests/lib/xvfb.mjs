// A private X display for a test: Xvfb on a display number no other test holds, and small helpers
// that ask the X server what happened on it.
import { spawn, execFile } from 'node:child_process';
import { existsSync, mkdirSync, openSync, readFileSync, unlinkSync, writeSync, closeSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildDir } from './program.mjs';

const run = promisify(execFile);

// Display numbers are handed out here rather than by the server (-displayfd): a server picks the
// first number whose sockets it can make, and a test in a network namespace of its own can make
// the one-per-namespace abstract socket of a number another test's server already has, and then
// takes over the shared socket file in /tmp/.X11-unix. A program that reaches its display through
// that file (one in a further namespace, as the relay test's client is) then talks to the other
// test's server and loses it when that test ends. The locks live in /tmp, which all tests share.
const lockDir = '/tmp/.acesso-x-displays';

// Whether the test that wrote a lock has ended (its pid runs no more). A lock that vanished
// meanwhile counts as gone too, so that the number is tried again.
function ownerGone(lock) {
  let owner;
  try {
    owner = Number(readFileSync(lock, 'utf8').trim());
  } catch {
    return true;
  }
  if (!owner) return false;
  try {
    process.kill(owner, 0);
    return false;
  } catch (e) {
    return e.code === 'ESRCH';
  }
}

// Holds a lock on a display number nobody else uses; returns {number, release()}.
function claimDisplay() {
  mkdirSync(lockDir, { recursive: true, mode: 0o1777 });
  // Tests started together begin their search at different numbers.
  const start = process.pid % 800;
  for (let i = 0; i < 2000; i++) {
    const number = 100 + ((start + i) % 2000);
    if (existsSync(`/tmp/.X11-unix/X${number}`)) continue;  // some server has it, or had it
    const lock = `${lockDir}/${number}`;
    let fd;
    try {
      fd = openSync(lock, 'wx');
    } catch {
      if (!ownerGone(lock)) continue;  // taken (a lock still being written counts as taken)
      try { unlinkSync(lock); } catch { /* another test took it over meanwhile */ }
      i--;  // the same number again
      continue;
    }
    writeSync(fd, String(process.pid));
    closeSync(fd);
    let held = true;
    const release = () => {
      if (!held) return;
      held = false;
      process.removeListener('exit', release);
      try { unlinkSync(lock); } catch { /* gone already */ }
    };
    process.once('exit', release);
    return { number, release };
  }
  throw new Error('no free X display number');
}

// Resolves to {display: ":N", log(), stop()} once the server accepts connections; log() is what
// the server wrote to stderr so far (why it dropped a client, say). With `nestedIn`, the
// server is Xnest in a borderless window at the top left of that display: unlike Xvfb's, its
// keyboard and pointer produce input, namely what is typed and moved in that window (`screen` is
// then WxH).
export async function startXvfb({ screen = '1280x800x24', nestedIn } = {}) {
  const [program, screenArgs] = nestedIn ? ['Xnest', ['-geometry', `${screen}+0+0`, '-bw', '0']] : ['Xvfb', ['-screen', '0', screen]];
  const claim = claimDisplay();
  const display = `:${claim.number}`;
  // -displayfd with a number given: the server writes it there once it accepts connections.
  const proc = spawn(program, [display, '-displayfd', '3', ...screenArgs, '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'], env: nestedIn ? { ...process.env, DISPLAY: nestedIn } : process.env });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const killOnExit = () => proc.kill('SIGKILL');
  process.once('exit', killOnExit);
  proc.once('exit', claim.release);
  try {
    await new Promise((resolve, reject) => {
      let seen = '';
      const timer = setTimeout(() => reject(new Error(`${program} did not start: ${stderr}`)), 15_000);
      proc.stdio[3].on('data', (d) => {
        seen += d;
        if (/^\d+\n/.test(seen)) { clearTimeout(timer); resolve(); }
      });
      proc.once('exit', (code) => { clearTimeout(timer); reject(new Error(`${program} ended (${code}): ${stderr}`)); });
    });
  } catch (e) {
    proc.kill('SIGKILL');
    throw e;
  }
  return {
    display,
    pid: proc.pid,
    env: { DISPLAY: display },
    log: () => stderr,
    async stop() {
      process.removeListener('exit', killOnExit);
      if (proc.exitCode === null && proc.signalCode === null) {
        proc.kill('SIGTERM');
        await new Promise((r) => proc.once('exit', r));
      }
    },
  };
}

// The pointer's position on the root window, as the X server reports it.
export async function pointerAt(display) {
  const { stdout } = await run('xdotool', ['getmouselocation', '--shell'], { env: { ...process.env, DISPLAY: display } });
  const v = Object.fromEntries(stdout.trim().split('\n').map((l) => l.split('=')));
  return { x: Number(v.X), y: Number(v.Y) };
}

// The text the owner of the display's CLIPBOARD hands to a program that pastes, or null when
// nobody owns it, the owner refuses text or does not answer within two seconds (tests/e2e/clipboard-text).
export async function clipboardText(display) {
  try {
    const { stdout } = await run(path.join(buildDir, 'bin', 'clipboard-text'), [], { env: { ...process.env, DISPLAY: display } });
    return stdout;
  } catch {
    return null;
  }
}

// A window that goes away while `search` walks the tree makes xdotool fail with BadWindow (seen
// with Chromium's short-lived windows); the walk is then simply made again.
export async function xdotool(display, ...args) {
  for (let attempt = 1; ; attempt++) {
    try {
      const { stdout } = await run('xdotool', args, { env: { ...process.env, DISPLAY: display } });
      return stdout;
    } catch (e) {
      if (args[0] !== 'search' || !/BadWindow/.test(e.stderr ?? '') || attempt === 5) throw e;
    }
  }
}

// The names of the input devices that are floating (attached to no master) on the display.
export async function floatingDevices(display) {
  const { stdout } = await run('xinput', ['list', '--short'], { env: { ...process.env, DISPLAY: display } });
  return stdout.split('\n').filter((l) => l.includes('[floating slave]'))
    .map((l) => l.replace(/^[^A-Za-z]*/, '').replace(/\s+id=.*$/, '')).sort();
}
