// Starts the program as a process with its own data folder and talks to its local API from outside.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, existsSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import http from 'node:http';
import path from 'node:path';

export const buildDir = path.resolve(process.env.BUILD_DIR || 'build/default');
// How many times longer than usual the programs may take to do something: scripts/test sets it for
// the sanitizer builds, which run several times slower. Scales the default waits for events.
export const slowness = Number(process.env.TEST_SLOWNESS || 1);

export function binary(edition) {
  return path.join(buildDir, 'bin', edition === 'suporte' ? 'BrevantoRemote-Suporte' : 'BrevantoRemote-Cliente');
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Folders made here go when the test process exits: programs' homes hold browser profiles and
// received files, and runs left them behind by the thousand.
const madeDirs = [];
process.on('exit', () => {
  for (const dir of madeDirs) {
    try { rmSync(dir, { recursive: true, force: true }); } catch { /* a process still writing there */ }
  }
});

export function tempDir(prefix = 'acesso-') {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  madeDirs.push(dir);
  return dir;
}

// A server address where nothing listens: the program keeps trying quietly.
export const deadServer = 'http://127.0.0.1:9/remote/api.php';

export async function waitFor(check, { timeout = 10000 * slowness, every = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

export function readRuntime(home) {
  try {
    return JSON.parse(readFileSync(path.join(home, 'runtime.json'), 'utf8'));
  } catch {
    return null;
  }
}

// The program opens its window at a start without "--background", for a second start, an access
// request and a connected session. Unless a test wants that window (`window: true`, with a PATH
// that holds the browser it should start), the browsers it would look for on PATH are stand-ins
// that start nothing, so that no test leaves a browser behind or covers the X screen it watches.
let noBrowsers;
function programEnv(env, window) {
  if (window) return env;
  if (!noBrowsers) {
    noBrowsers = tempDir('sem-janela-');
    for (const b of ['microsoft-edge', 'google-chrome', 'chromium']) symlinkSync('/bin/true', path.join(noBrowsers, b));
  }
  return { ...env, PATH: `${noBrowsers}:${env.PATH ?? process.env.PATH}` };
}

// Runs the program to its end (as a second start does); resolves with its status and output.
export async function runProgram(home, args = [], { edition = 'cliente', env = {}, timeout = 20000, window = false } = {}) {
  const child = spawn(binary(edition), args, { env: { ...process.env, SLV_HOME: home, SLV_SERVER: deadServer, SLV_ICE: '', ...programEnv(env, window) } });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const timer = setTimeout(() => child.kill('SIGKILL'), timeout);
  const [status] = await once(child, 'exit');
  clearTimeout(timer);
  return { status, stderr };
}

// Programs still running when the test file ends are killed with it, passed or failed.
const live = new Set();
process.once('exit', () => { for (const c of live) c.kill('SIGKILL'); });

// Runs the program; resolves once its runtime.json names a port that answers.
// A start takes well under a second on an idle machine; with a dozen programs and browsers
// starting at once on two cores it has been seen to take over 10 s.
const startLimit = 30_000;

// `wrap` is a command that starts the program in turn (as another user, say).
// `exe` replaces the edition's executable of the build folder (the Windows build's, say).
export async function startProgram({ edition = 'cliente', home = tempDir(), server = deadServer, ice = '', args = ['--background'], env = {}, wrap = [], window = false, exe = binary(edition) } = {}) {
  const before = JSON.stringify(readRuntime(home));  // a stale file must not be taken for this run's
  const [command, ...first] = [...wrap, exe];
  const child = spawn(command, [...first, ...args], {
    env: { ...process.env, SLV_HOME: home, SLV_SERVER: server, SLV_ICE: ice, ...programEnv(env, window) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdout.resume();
  live.add(child);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => { live.delete(child); resolve(code ?? signal); }));
  let done = false;
  exited.then(() => (done = true));
  const rt = await waitFor(() => {
    if (done) throw new Error(`program ended at start: ${stderr}`);
    const r = readRuntime(home);
    return r && r.Port && JSON.stringify(r) !== before ? r : null;
  }, { what: 'runtime.json', timeout: startLimit });
  const prog = new Program(child, home, rt.Port, rt.Token, exited);
  await waitFor(async () => (await prog.get('/api/ping').catch(() => null))?.status === 200, { what: 'ping', timeout: startLimit });
  return prog;
}

export class Program {
  constructor(child, home, port, token, exited) {
    Object.assign(this, { child, home, port, token, exited });
    this.host = `127.0.0.1:${port}`;
    this.origin = `http://${this.host}`;
  }

  // A raw request: the caller controls Host and Origin. `path` is below the token path unless it starts with "//".
  request(method, p, { headers = {}, body, raw = false } = {}) {
    const target = raw ? p : `/${this.token}${p}`;
    return new Promise((resolve, reject) => {
      const req = http.request({ host: '127.0.0.1', port: this.port, method, path: target, headers: { Host: this.host, ...headers }, agent: false }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let json;
          try { json = JSON.parse(text); } catch { /* not JSON */ }
          resolve({ status: res.statusCode, headers: res.headers, text, json });
        });
      });
      req.on('error', reject);
      if (body !== undefined) req.write(body);
      req.end();
    });
  }

  get(p, opts) {
    return this.request('GET', p, opts);
  }

  // What the page does: a POST of JSON with its own origin.
  async post(name, body = {}) {
    const r = await this.request('POST', `/api/${name}`, {
      headers: { Origin: this.origin, 'Content-Type': 'application/json' },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    });
    return r.json;
  }

  events() {
    return new EventReader(this);
  }

  config() {
    return JSON.parse(readFileSync(path.join(this.home, 'config.json'), 'utf8'));
  }

  log() {
    return existsSync(path.join(this.home, 'log.txt')) ? readFileSync(path.join(this.home, 'log.txt'), 'utf8') : '';
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGKILL');
    await this.exited;
  }
}

// One page's event stream, read frame by frame.
export class EventReader {
  constructor(prog) {
    this.frames = [];
    this.waiters = [];
    this.buf = '';
    this.ready = new Promise((resolve, reject) => {
      this.req = http.get({ host: '127.0.0.1', port: prog.port, path: `/${prog.token}/api/events`, headers: { Host: prog.host }, agent: false }, (res) => {
        this.res = res;
        this.headers = res.headers;
        res.setEncoding('utf8');
        res.on('data', (d) => this.#feed(d));
        resolve();
      });
      this.req.on('error', reject);
      // An open stream never keeps a finished test file alive.
      this.req.on('socket', (sock) => sock.unref());
    });
  }

  #feed(d) {
    this.buf += d;
    let i;
    while ((i = this.buf.indexOf('\n\n')) >= 0) {
      const frame = this.buf.slice(0, i);
      this.buf = this.buf.slice(i + 2);
      const item = frame.startsWith('data: ') ? { data: JSON.parse(frame.slice(6)) } : { comment: frame };
      this.frames.push(item);
      // Messages only: a slow run also gets a ": ping" every 15 s, which is no message.
      if (item.data) this.total = (this.total || 0) + 1;
    }
    this.waiters.splice(0).forEach((w) => w());
  }

  // The next frame after those already taken; `match` skips frames that don't fit.
  async next(match = () => true, timeout = 10000) {
    const end = Date.now() + timeout;
    for (;;) {
      while (this.frames.length) {
        const f = this.frames.shift();
        if (match(f)) return f;
      }
      const left = end - Date.now();
      if (left <= 0) throw new Error('no matching event');
      await new Promise((r) => {
        const t = setTimeout(r, left);
        this.waiters.push(() => { clearTimeout(t); r(); });
      });
    }
  }

  nextState(match = () => true, timeout) {
    return this.next((f) => f.data?.kind === 'state' && match(f.data), timeout).then((f) => f.data);
  }

  pause() { this.res.pause(); }
  resume() { this.res.resume(); }
  close() { this.req.destroy(); }
}
