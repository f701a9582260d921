// brevanto-signal's limits against one client that wants more than its share: connections held
// open with headers that never end, and the addresses limits count by, directly and behind nginx
// with --trust-proxy. Loopback has many addresses (127.0.0.0/8), so each client here has its own.
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { nginxMissing, startNginx } from '../lib/nginx.mjs';
import { startSignalServer } from '../lib/signal-server.mjs';

// POSTs a JSON body from the local address `from`, with extra headers; resolves with the reply's
// JSON. Gives up after 5 s, so a request the server never answers fails the test.
function postFrom(url, body, { from = '127.0.0.1', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, {
      method: 'POST', agent: false, localAddress: from, timeout: 5000,
      headers: { 'Content-Type': 'application/json', ...headers },
    }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve(JSON.parse(text)));
    });
    req.on('timeout', () => req.destroy(new Error('no answer within 5 s')));
    req.on('error', reject);
    req.end(JSON.stringify(body));
  });
}

let secrets = 0;
const registration = () => ({ a: 'register', id: '', secret: `s${++secrets}`, name: 'n' });

test('1100 connections dripping their headers from one address leave another address served', { timeout: 90_000 }, async () => {
  const server = await startSignalServer();
  const sockets = [];
  try {
    const closed = [];
    const settled = [];
    for (let i = 0; i < 1100; i++) {
      const s = net.connect({ port: server.port, host: '127.0.0.1' });
      s.on('error', () => {});
      closed.push(new Promise((r) => s.once('close', r)));
      settled.push(new Promise((r) => { s.once('connect', r); s.once('close', r); }));
      // Half a header, and never the rest.
      s.once('connect', () => s.write('POST /remote/api.php HTTP/1.1\r\nHost: x\r\nContent-'));
      sockets.push(s);
    }
    await Promise.all(settled);
    const start = Date.now();

    const r = await postFrom(server.url, registration(), { from: '127.0.0.2' });
    assert.equal(r.ok, true, JSON.stringify(r));

    // The server ends them all: those beyond the address's cap at once, the rest at the header
    // deadline.
    await Promise.all(closed);
    const seconds = (Date.now() - start) / 1000;
    assert.ok(seconds < 30, `the dripping connections were closed after ${seconds} s`);
  } finally {
    for (const s of sockets) s.destroy();
    await server.stop();
  }
});

describe('--trust-proxy: limits count the address the proxy forwards', () => {
  let server;
  before(async () => { server = await startSignalServer({ registerLimit: 2, args: ['--trust-proxy', '127.0.0.1'] }); });
  after(() => server?.stop());

  // Two clients as the server sees them: the first uses up its registrations, then the second
  // registers once; `shared` says whether the server must take them for the same client.
  const cases = [
    ['two clients behind the proxy count apart',
      { headers: { 'X-Real-IP': '203.0.113.1' } }, { headers: { 'X-Real-IP': '203.0.113.2' } }, false],
    ['X-Forwarded-For counts by the address the proxy added, last',
      { headers: { 'X-Forwarded-For': '198.51.100.9, 203.0.113.3' } },
      { headers: { 'X-Forwarded-For': '198.51.100.9, 203.0.113.4' } }, false],
    ['IPv6 addresses in one /64 are one client',
      { headers: { 'X-Real-IP': '2001:db8:1:1::1' } }, { headers: { 'X-Real-IP': '2001:db8:1:1:ffff::2' } }, true],
    ['another /64 is another client',
      { headers: { 'X-Real-IP': '2001:db8:1:2::1' } }, { headers: { 'X-Real-IP': '2001:db8:1:3::1' } }, false],
    ['a client that is not a trusted proxy cannot name its address',
      { from: '127.0.0.2', headers: { 'X-Real-IP': '203.0.113.50' } },
      { from: '127.0.0.2', headers: { 'X-Real-IP': '203.0.113.51' } }, true],
  ];
  for (const [what, first, second, shared] of cases) {
    test(what, async () => {
      for (let i = 0; i < 2; i++) assert.equal((await postFrom(server.url, registration(), first)).ok, true);
      const spent = await postFrom(server.url, registration(), first);
      assert.equal(spent.ok, false);
      assert.match(spent.error, /registros demais/);
      assert.equal((await postFrom(server.url, registration(), second)).ok, !shared);
    });
  }
});

const missing = nginxMissing();
describe('behind nginx, one client\'s registrations leave the others theirs', { skip: missing ?? false }, () => {
  let server, lb;
  before(async () => {
    server = await startSignalServer({ registerLimit: 2, args: ['--trust-proxy', '127.0.0.1'] });
    lb = await startNginx([server.port]);
  });
  after(async () => {
    await lb?.stop();
    await server?.stop();
  });

  test('registrations are counted per client, not per proxy', async () => {
    const ana = { from: '127.0.0.2' };
    for (let i = 0; i < 2; i++) assert.equal((await postFrom(lb.url, registration(), ana)).ok, true);
    assert.match((await postFrom(lb.url, registration(), ana)).error, /registros demais/);
    assert.equal((await postFrom(lb.url, registration(), { from: '127.0.0.3' })).ok, true);
  });
});
