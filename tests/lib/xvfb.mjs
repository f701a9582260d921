// A private X display for a test: Xvfb on a free display number (it picks one and tells us through
// -displayfd), and small helpers that ask the X server what happened on it.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Resolves to {display: ":N", log(), stop()} once the server accepts connections; log() is what
// the server wrote to stderr so far (why it dropped a client, say). With `nestedIn`, the
// server is Xnest in a borderless window at the top left of that display: unlike Xvfb's, its
// keyboard and pointer produce input, namely what is typed and moved in that window (`screen` is
// then WxH).
export async function startXvfb({ screen = '1280x800x24', nestedIn } = {}) {
  const [program, screenArgs] = nestedIn ? ['Xnest', ['-geometry', `${screen}+0+0`, '-bw', '0']] : ['Xvfb', ['-screen', '0', screen]];
  const proc = spawn(program, ['-displayfd', '3', ...screenArgs, '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'], env: nestedIn ? { ...process.env, DISPLAY: nestedIn } : process.env });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const killOnExit = () => proc.kill('SIGKILL');
  process.once('exit', killOnExit);
  const number = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`${program} did not start: ${stderr}`)), 15_000);
    proc.stdio[3].on('data', (d) => {
      seen += d;
      const m = /^(\d+)\n/.exec(seen);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    proc.once('exit', (code) => { clearTimeout(timer); reject(new Error(`${program} ended (${code}): ${stderr}`)); });
  });
  const display = `:${number}`;
  return {
    display,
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

export async function xdotool(display, ...args) {
  const { stdout } = await run('xdotool', args, { env: { ...process.env, DISPLAY: display } });
  return stdout;
}

// The names of the input devices that are floating (attached to no master) on the display.
export async function floatingDevices(display) {
  const { stdout } = await run('xinput', ['list', '--short'], { env: { ...process.env, DISPLAY: display } });
  return stdout.split('\n').filter((l) => l.includes('[floating slave]'))
    .map((l) => l.replace(/^[^A-Za-z]*/, '').replace(/\s+id=.*$/, '')).sort();
}
