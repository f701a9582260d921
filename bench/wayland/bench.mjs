// The desktop side of hosting on GNOME Wayland against X11, in the same run (see run): the same
// `desktop-bench` binary through the platform layer, once on a private Xvfb with bench/latency's
// painter, once on a private headless GNOME with tests/e2e/wayland-window --probe. Each desktop
// 1280×720; the painter's probe square at (640, 360), 40 px, changes colour at each press; --busy
// painters also move a box 30 times a second.
//   still  (quiet painter) the capture loop waiting on a still screen: CPU of this process and of
//          the display server (Xvfb or mutter)
//   click  click → the capture that shows the probe's new colour, p50/p90/p99
//   busy   (busy painter) captures per second and CPU per capture; then click again
// Environment: SECONDS_STILL (10), CLICKS (50).
import { spawn } from 'node:child_process';
import readline from 'node:readline';
import path from 'node:path';
import { buildDir } from '../../tests/lib/program.mjs';
import { startXvfb } from '../../tests/lib/xvfb.mjs';
import { startHeadlessGnome, startWaylandWindow } from '../../tests/lib/headless-gnome.mjs';

const screen = { width: 1280, height: 720 };
const probe = { x: 640, y: 360, size: 40 };
const seconds = process.env.SECONDS_STILL || '10';
const clicks = process.env.CLICKS || '50';

function bench(env, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(buildDir, 'bin', 'desktop-bench'), args, { env, stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.on('exit', (code) => (code === 0 ? resolve(out.trim().split('\n').pop()) : reject(new Error(`desktop-bench ${code}: ${out}`))));
  });
}

async function startPainter(display, busy) {
  const child = spawn(path.join(buildDir, 'bin', 'latency-painter'), [probe.x, probe.y, probe.size, ...(busy ? ['--busy'] : [])].map(String),
    { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  await new Promise((resolve) => lines.once('line', resolve));  // "ready"
  return { stop: () => child.kill() };
}

const probeArgs = (pid) => ['--probe', `${probe.x + probe.size / 2},${probe.y + probe.size / 2}`, '--server-pid', String(pid)];

async function x11(busy) {
  const xvfb = await startXvfb({ screen: `${screen.width}x${screen.height}x24` });
  const painter = await startPainter(xvfb.display, busy);
  const env = { ...process.env, DISPLAY: xvfb.display };
  delete env.WAYLAND_DISPLAY;
  try {
    console.log(`x11 ${busy ? 'busy ' : ''}${await bench(env, ['--mode', busy ? 'busy' : 'still', '--seconds', seconds, ...probeArgs(xvfb.pid)])}`);
    console.log(`x11 ${busy ? 'busy ' : ''}${await bench(env, ['--mode', 'click', '--clicks', clicks, ...probeArgs(xvfb.pid)])}`);
  } finally {
    painter.stop();
    await xvfb.stop();
  }
}

async function wayland(busy) {
  const gnome = await startHeadlessGnome(screen);
  const window = await startWaylandWindow(gnome.env, screen, ['--probe', probe.x, probe.y, probe.size, ...(busy ? ['--busy'] : [])].map(String));
  const env = { ...gnome.env, DISPLAY: '' };
  try {
    console.log(`wayland ${busy ? 'busy ' : ''}${await bench(env, ['--mode', busy ? 'busy' : 'still', '--seconds', seconds, ...probeArgs(gnome.mutterPid)])}`);
    console.log(`wayland ${busy ? 'busy ' : ''}${await bench(env, ['--mode', 'click', '--clicks', clicks, ...probeArgs(gnome.mutterPid)])}`);
  } finally {
    await window.close();
    await gnome.stop();
  }
}

for (const busy of [false, true]) {
  await x11(busy);
  await wayland(busy);
}
process.exit(0);
