// Starts the real brevanto-signal on a free loopback port with its own temporary database, for
// tests that need a signalling server. The binary comes from ${BUILD_DIR:-build/default}/bin/.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export function signalServerBinary() {
  const buildDir = path.resolve(repoRoot, process.env.BUILD_DIR || 'build/default');
  return path.join(buildDir, 'bin', 'brevanto-signal');
}

// options:
//   registerLimit  registrations per minute per address (default 1000, so tests can register freely)
//   db             database file to use and keep (default: a fresh one, removed by stop())
//   tls            {cert, key} file paths: serve HTTPS
//   args           further command-line arguments
//   bin            the server to run (default: the build's)
//   host           the address to listen on (default 127.0.0.1)
//   wrap           a command prefix the server runs under (another network: split-network.mjs)
// Returns {url, port, db, stop(), crash(), stderr(), exited}, url being
// "http://127.0.0.1:PORT/remote/api.php"; crash() ends the process with SIGKILL, as a crash would,
// leaving the database as the kill found it.
export async function startSignalServer({ registerLimit = 1000, db, tls, args = [], bin = signalServerBinary(), host = '127.0.0.1', wrap = [] } = {}) {
  if (!existsSync(bin)) throw new Error(`${bin} não existe: compile o alvo brevanto-signal (BUILD_DIR?)`);
  const tmp = await mkdtemp(path.join(os.tmpdir(), 'brevanto-signal-'));
  const dbPath = db ?? path.join(tmp, 'signal.db');
  const argv = ['--listen', `${host}:0`, '--db', dbPath, '--register-limit', String(registerLimit)];
  if (tls) argv.push('--tls-cert', tls.cert, '--tls-key', tls.key);
  const [command, ...first] = [...wrap, bin];
  const child = spawn(command, [...first, ...argv, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);

  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

  const cleanup = async () => {
    process.removeListener('exit', killOnExit);
    await rm(tmp, { recursive: true, force: true });
  };
  let port;
  try {
    port = await Promise.race([
      boundPort(child.stdout),
      exited.then(({ code, signal }) => { throw new Error(`brevanto-signal terminou (${code ?? signal}): ${stderr}`); }),
      new Promise((_, reject) => setTimeout(() => reject(new Error('brevanto-signal não anunciou a porta')), 10000).unref()),
    ]);
  } catch (e) {
    child.kill('SIGKILL');
    await cleanup();
    throw e;
  }
  const url = `${tls ? 'https' : 'http'}://${host}:${port}/remote/api.php`;
  await waitUntilAnswering(url);

  let stopped;
  return {
    url,
    port,
    pid: child.pid,
    db: dbPath,
    stderr: () => stderr,
    exited,
    crash() {
      child.kill('SIGKILL');
      return exited;
    },
    stop() {
      stopped ??= (async () => {
        if (child.exitCode === null && child.signalCode === null) {
          child.kill('SIGTERM');
          const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
          await exited;
          clearTimeout(timer);
        }
        await cleanup();
      })();
      return stopped;
    },
  };
}

// The server prints "brevanto-signal: ouvindo em HOST:PORT (...)" once it listens.
function boundPort(stdout) {
  return new Promise((resolve) => {
    let seen = '';
    stdout.setEncoding('utf8');
    stdout.on('data', (d) => {
      seen += d;
      const m = /ouvindo em \S+:(\d+)/.exec(seen);
      if (m) resolve(Number(m[1]));
    });
  });
}

async function waitUntilAnswering(url) {
  const deadline = Date.now() + 10000;
  for (;;) {
    try {
      const reply = await post(url, { a: 'poll' }, { insecure: true });
      if (typeof reply.body === 'object') return;
    } catch (e) {
      if (Date.now() > deadline) throw new Error(`brevanto-signal não responde em ${url}: ${e.message}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

// POSTs one JSON value (or a raw string) on a connection of its own and returns {status, body};
// body is the parsed JSON, or the text when it is not JSON. insecure accepts any certificate
// (self-signed test servers); ca gives the certificate to trust instead.
export function post(url, payload, { insecure = false, ca } = {}) {
  const data = typeof payload === 'string' ? payload : JSON.stringify(payload);
  const client = url.startsWith('https:') ? https : http;
  return new Promise((resolve, reject) => {
    const req = client.request(url, {
      method: 'POST',
      agent: false,
      headers: { 'Content-Type': 'application/json' },
      rejectUnauthorized: !insecure,
      ca,
    }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, body: parseMaybe(text) }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(data);
  });
}

function parseMaybe(text) {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}
