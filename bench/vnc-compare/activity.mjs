// The scripted screen activity of the comparison and the memory benchmark, on an X display:
//   vnc-scene  the root's picture changes whole every 10 s (photo-like, gradient, photo, gradient)
//              and a 480×320 window of photo content crosses the lower half at 30 fps;
//   typing     an xterm running cat, with xdotool typing prose into it at 10 keys a second;
//   scrolling  an xterm printing a long text (the GPL) at 20 lines a second.
import { spawn, execFile } from 'node:child_process';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { promisify } from 'node:util';
import { buildDir, waitFor } from '../../tests/lib/program.mjs';

const run = promisify(execFile);

const prose = readFileSync('/usr/share/common-licenses/GPL-3', 'utf8').split('\n')
  .filter((l) => l.trim()).slice(40, 90).join(' ').replace(/\s+/g, ' ');

// Starts the activity on `display` for about `seconds` of typing (the rest goes on until stopped);
// resolves to a stop function once it is under way. `work` is a scratch folder. `stop.pause()`
// freezes every program of it (SIGSTOP), leaving the screen still as it was; stop ends them anyway.
export async function startActivity(display, work, seconds) {
  const env = { ...process.env, DISPLAY: display };
  const procs = [];
  const start = (cmd, args) => {
    const p = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
    procs.push(p);
    return p;
  };
  const scene = start(path.join(buildDir, 'bin', 'vnc-scene'), []);
  const go = path.join(work, 'go');
  rmSync(go, { force: true });
  const term = (geometry, command) => start('xterm', ['-fa', 'Monospace', '-fs', '11', '-geometry', geometry, '-e', 'sh', '-c', command]);
  const typing = term('100x26+20+20', 'exec cat');
  term('100x26+980+20', `while [ ! -e '${go}' ]; do sleep 0.05; done; while :; do while IFS= read -r l; do printf '%s\\n' "$l"; sleep 0.05; done < /usr/share/common-licenses/GPL-3; done`);
  await new Promise((resolve) => readline.createInterface({ input: scene.stdout }).once('line', resolve));
  const typingWindow = await waitFor(async () => {
    try { return (await run('xdotool', ['search', '--pid', String(typing.pid)], { env })).stdout.trim().split('\n')[0]; } catch { return null; }
  }, { what: 'the typing terminal', timeout: 20_000 });
  await run('xdotool', ['windowfocus', typingWindow], { env });
  writeFileSync(go, '');
  start('xdotool', ['type', '--delay', '100', prose.repeat(Math.ceil(seconds * 10 / prose.length) + 1)]);
  const stop = () => {
    for (const p of procs) {
      p.kill('SIGCONT');
      p.kill();
    }
  };
  stop.pause = () => { for (const p of procs) p.kill('SIGSTOP'); };
  return stop;
}

