// The local server under load and abuse: refusals before any body, bounded bodies and
// connections, the listening port across restarts.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import net from 'node:net';
import { once } from 'node:events';
import { startProgram, waitFor } from '../lib/program.mjs';

const p = await startProgram();
after(() => p.stop());

const fdCount = (pid) => readdirSync(`/proc/${pid}/fd`).length;
const peakRssKiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

// Sends `head` on a new connection and collects what comes back until the server closes it.
function rawExchange(port, head, { body } = {}) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(port, '127.0.0.1');
    let text = '';
    sock.setEncoding('latin1');
    sock.on('data', (d) => (text += d));
    sock.on('error', reject);
    sock.on('end', () => { sock.destroy(); resolve(text); });
    sock.write(head);
    if (body) sock.write(body);
  });
}

function freePort() {
  return new Promise((resolve) => {
    const srv = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

test('a refused request is answered 403 from its headers alone, before any of its body is sent', async () => {
  const fifty = 50 * 1024 * 1024;
  const cases = [
    { what: 'another origin', host: p.host, origin: 'http://evil.example' },
    { what: 'no origin', host: p.host, origin: null },
    { what: 'another host', host: `localhost:${p.port}`, origin: p.origin },
  ];
  for (const c of cases) {
    const head = `POST /${p.token}/api/settings HTTP/1.1\r\nHost: ${c.host}\r\n` +
      (c.origin ? `Origin: ${c.origin}\r\n` : '') +
      `Content-Type: application/json\r\nContent-Length: ${fifty}\r\n\r\n`;
    const answer = await rawExchange(p.port, head);
    assert.match(answer, /^HTTP\/1\.1 403 /, c.what);
    assert.match(answer, /\r\n\r\nforbidden\n$/, c.what);
  }
});

test('a request the guard lets through is told to go on with its body', async () => {
  const body = '{"background":true}';
  const head = `POST /${p.token}/api/settings HTTP/1.1\r\nHost: ${p.host}\r\nOrigin: ${p.origin}\r\n` +
    `Content-Length: ${body.length}\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n`;
  const sock = net.connect(p.port, '127.0.0.1');
  sock.setEncoding('latin1');
  let text = '';
  sock.on('data', (d) => (text += d));
  sock.write(head);
  await waitFor(() => text.includes('\r\n\r\n'), { what: '100 Continue' });
  assert.match(text, /^HTTP\/1\.1 100 Continue\r\n/);
  sock.write(body);
  await once(sock, 'end');
  assert.match(text, /HTTP\/1\.1 200 OK[\s\S]*\{"ok":true\}\n$/);
});

test('a 50 MB body to a JSON endpoint is not kept: its first value is read, the rest is read away', async () => {
  // Under AddressSanitizer freed blocks wait in a quarantine (256 MB by default) before they are
  // reused, so the peak would count every small buffer the read allocated and freed, not what the
  // program keeps: this program runs without it. Elsewhere the option is ignored.
  const asan = [process.env.ASAN_OPTIONS, 'quarantine_size_mb=0'].filter(Boolean).join(':');
  const q = await startProgram({ env: { ASAN_OPTIONS: asan } });
  const before = peakRssKiB(q.child.pid);
  const body = Buffer.alloc(50 * 1024 * 1024, ' ');
  body.write('{"name":"Grande"}');
  const r = await q.request('POST', '/api/settings', { headers: { Origin: q.origin }, body });
  assert.equal(r.text, '{"ok":true}\n');
  assert.equal(q.config().name, 'Grande');
  const grown = peakRssKiB(q.child.pid) - before;
  assert.ok(grown < 16 * 1024, `peak memory grew by ${grown} KiB`);
  await q.stop();
});

test('past the connection cap idle connections give way, the page is served and descriptors stay bounded', async () => {
  const pid = p.child.pid;
  const base = fdCount(pid);
  const idle = [];
  let closedByServer = 0;
  for (let i = 0; i < 600; i++) {
    const s = net.connect(p.port, '127.0.0.1');
    s.on('error', () => {});
    s.on('close', () => closedByServer++);
    idle.push(s);
  }
  await Promise.all(idle.map((s) => (s.connecting ? once(s, 'connect').catch(() => {}) : null)));
  // Each idle connection past the cap closed an older one.
  await waitFor(() => closedByServer >= 600 - 256, { what: 'idle connections to give way' });
  const held = fdCount(pid) - base;
  assert.ok(held <= 256 + 4, `the program holds ${held} more descriptors`);
  const r = await p.get('/');
  assert.equal(r.status, 200);
  assert.match(r.text, /<html/i);
  for (const s of idle) s.destroy();
  await waitFor(() => fdCount(pid) <= base + 2, { what: 'descriptors to be given back' });
});

test('out of descriptors the server keeps accepting, logs it once and still serves the page', async () => {
  const q = await startProgram();
  execFileSync('prlimit', ['--pid', String(q.child.pid), '--nofile=64:64']);
  const flood = [];
  for (let i = 0; i < 200; i++) {
    const s = net.connect(q.port, '127.0.0.1');
    s.on('error', () => {});
    flood.push(s);
  }
  await Promise.all(flood.map((s) => (s.connecting ? once(s, 'connect').catch(() => {}) : null)));
  await waitFor(() => q.log().includes('servidor local: Too many open files'), { what: 'the failure in the log' });
  assert.equal((await q.get('/api/ping')).status, 200);
  for (const s of flood) s.destroy();
  assert.equal((await q.get('/api/ping')).status, 200);
  assert.equal(q.log().split('servidor local: Too many open files').length - 1, 1);
  await q.stop();
});

test('a successor started with the same port gets it right after its predecessor quit', async () => {
  const port = await freePort();
  const first = await startProgram({ args: ['--background', `--port=${port}`] });
  assert.equal(first.port, port);
  // Connections open at exit leave the port in TIME_WAIT on the program's side.
  const stream = first.events();
  await stream.ready;
  await first.get('/api/ping');
  await first.post('quit');
  await first.exited;
  const second = await startProgram({ args: ['--background', `--port=${port}`] });
  assert.equal(second.port, port);
  await second.stop();
});

test('a port outside 1-65535 is treated as taken: the program listens on a free port', async () => {
  for (const wanted of [70000, 65536, -1]) {
    const q = await startProgram({ args: ['--background', `--port=${wanted}`] });
    assert.ok(q.port >= 1 && q.port <= 65535 && q.port !== wanted && q.port !== (wanted & 0xffff), `${wanted} → ${q.port}`);
    await q.stop();
  }
});
