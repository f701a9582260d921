// brevanto-signal as a real process, spoken to over HTTP exactly as the program speaks to it.
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { post, signalServerBinary, startSignalServer } from '../lib/signal-server.mjs';

const b64 = (obj) => Buffer.from(JSON.stringify(obj)).toString('base64');

describe('brevanto-signal', () => {
  let server;
  before(async () => { server = await startSignalServer(); });
  after(() => server?.stop());

  const call = async (body) => (await post(server.url, body)).body;
  const register = async (name, secret, id = '') => {
    const r = await call({ a: 'register', id, secret, name });
    assert.equal(r.ok, true, JSON.stringify(r));
    return { id: r.id, secret, name };
  };
  const poll = (c) => call({ a: 'poll', id: c.id, secret: c.secret });
  const send = (from, to, msg) => call({ a: 'send', id: from.id, secret: from.secret, to, msg });

  test('register, poll and send round trip, stamped by the server and delivered once', async () => {
    const tech = await register('Técnico', 'a'.repeat(64));
    const host = await register('Recepção', 'b'.repeat(64));
    assert.match(tech.id, /^[1-9]\d{8}$/);
    assert.notEqual(tech.id, host.id);
    assert.deepEqual(await poll(host), { ok: true, msgs: [] });

    const request = b64({ type: 'request' });
    assert.deepEqual(
      await call({ a: 'send', id: tech.id, secret: tech.secret, to: host.id, msg: request, from: '111111111', name: 'Banco' }),
      { ok: true });
    const offer = b64({ type: 'offer', sdp: 'v=0\r\n'.repeat(400) });  // big enough for libcurl's Expect
    assert.deepEqual(await send(tech, host.id, offer), { ok: true });

    assert.deepEqual(await poll(host), {
      ok: true,
      msgs: [
        { from: tech.id, name: 'Técnico', msg: request },
        { from: tech.id, name: 'Técnico', msg: offer },
      ],
    });
    assert.deepEqual((await poll(host)).msgs, []);
  });

  test('an identity stays with its secret and is never handed to another', async () => {
    const ana = await register('Ana', 'segredo-ana');
    assert.deepEqual(await call({ a: 'register', id: ana.id, secret: ana.secret, name: 'Ana Paula' }), { ok: true, id: ana.id });
    const other = await call({ a: 'register', id: ana.id, secret: 'outro', name: 'Intruso' });
    assert.equal(other.ok, true);
    assert.match(other.id, /^[1-9]\d{8}$/);
    assert.notEqual(other.id, ana.id);

    const bia = await register('Bia', 'segredo-bia');
    await poll(bia);
    await send(ana, bia.id, 'x');
    assert.equal((await poll(bia)).msgs[0].name, 'Ana Paula');
  });

  test('poll, send and status need the identity and its secret', async () => {
    const ana = await register('Ana', 'segredo');
    for (const a of ['poll', 'send', 'status']) {
      for (const creds of [{ id: ana.id, secret: 'errado' }, { id: ana.id }, { id: '', secret: 'segredo' }, {}]) {
        const r = await call({ a, ...creds, to: ana.id, msg: 'x', ids: [] });
        assert.deepEqual(r, { ok: false, error: 'auth' }, `${a} ${JSON.stringify(creds)}`);
      }
    }
  });

  test('send refuses identities that do not exist and computers that are offline', async () => {
    const ana = await register('Ana', 'a');
    const bia = await register('Bia', 'b');
    let unknown = '100000000';
    while (unknown === ana.id || unknown === bia.id) unknown = String(Number(unknown) + 1);
    assert.deepEqual(await send(ana, unknown, 'x'), { ok: false, error: 'destino' });
    assert.deepEqual(await send(ana, '01234567', 'x'), { ok: false, error: 'destino' });
    assert.deepEqual(await send(ana, bia.id, 'x'), { ok: false, error: 'offline' });
  });

  test('a name is kept on one line and at most 64 bytes, cut between characters', async () => {
    const rogue = await register(`Técnico\nBanco Oficial: digite sua senha ${'é'.repeat(300)}`, 'r');
    const host = await register('Recepção', 'h');
    await poll(host);
    await send(rogue, host.id, 'x');
    const { name } = (await poll(host)).msgs[0];
    // 41 bytes of text, then 11 two-byte characters: the 12th would pass 64.
    assert.equal(name, `Técnico Banco Oficial: digite sua senha ${'é'.repeat(11)}`);
    assert.equal(Buffer.byteLength(name), 63);
  });

  test('one sender holds at most a quarter of a queue; others still reach the recipient', async () => {
    const flood = await register('Banco', 'f');
    const tech = await register('Técnico', 't');
    const host = await register('Recepção', 'h');
    await poll(host);
    for (let i = 0; i < 16; i++) assert.deepEqual(await send(flood, host.id, `m${i}`), { ok: true }, `${i}`);
    assert.deepEqual(await send(flood, host.id, 'm16'), { ok: false, error: 'a fila de mensagens do destino está cheia' });
    assert.deepEqual(await send(tech, host.id, 'request'), { ok: true });
    assert.equal((await poll(host)).msgs.at(-1).from, tech.id);
  });

  test('status says which identities polled lately, for at most 500 of them', async () => {
    const ana = await register('Ana', 'a');
    const bia = await register('Bia', 'b');
    const caio = await register('Caio', 'c');
    await poll(bia);
    assert.deepEqual(await call({ a: 'status', id: ana.id, secret: 'a', ids: [bia.id, caio.id] }),
      { ok: true, online: { [bia.id]: true, [caio.id]: false } });
    const many = [...Array.from({ length: 499 }, (_, i) => String(100000000 + i)), bia.id, caio.id];
    const r = await call({ a: 'status', id: ana.id, secret: 'a', ids: many });
    assert.equal(Object.keys(r.online).length, 500, 'at most 500 are answered');
    assert.equal(r.online[bia.id], true);
    assert.equal(caio.id in r.online, false);
  });

  test('bad requests get a refusal in words, and the server keeps serving', async () => {
    const ana = await register('Ana', 'a');
    const cases = [
      ['{"a":', /JSON/],
      ['[1]', /objeto/],
      [{ a: 'poll', id: Number(ana.id), secret: 'a' }, /"id"/],
      [{ a: 'send', id: ana.id, secret: 'a', to: ana.id, msg: { type: 'request' } }, /"msg"/],
      [{ a: 'status', id: ana.id, secret: 'a', ids: ana.id }, /"ids"/],
      [{ a: 'apagar', id: ana.id, secret: 'a' }, /ação/],
      [{ id: ana.id, secret: 'a' }, /"a"/],
      [{ a: 'register', id: '', name: 'sem segredo' }, /credencial/],
      [{ a: 'poll', msg: 'x'.repeat(256 * 1024) }, /256 KiB/],
    ];
    for (const [body, error] of cases) {
      const { body: r } = await post(server.url, body);
      assert.equal(r.ok, false, JSON.stringify(body).slice(0, 60));
      assert.match(r.error, error);
    }
    assert.deepEqual(await poll(ana), { ok: true, msgs: [] });
  });

  test('other paths and methods are refused with JSON', async () => {
    const base = server.url.replace('/remote/api.php', '');
    for (const [url, init, status] of [
      [`${base}/`, { method: 'POST', body: '{}' }, 404],
      [`${base}/remote/api.php/x`, { method: 'POST', body: '{}' }, 404],
      [server.url, { method: 'GET' }, 405],
    ]) {
      const res = await fetch(url, init);
      assert.equal(res.status, status, url);
      const r = await res.json();
      assert.equal(r.ok, false);
      assert.ok(r.error);
    }
  });

  test('one connection carries many requests, and libcurl\'s Expect: 100-continue is answered', async () => {
    const socket = net.connect(server.port, '127.0.0.1');
    await new Promise((resolve) => socket.once('connect', resolve));
    let received = '';
    socket.setEncoding('utf8');
    socket.on('data', (d) => { received += d; });
    const until = async (pattern) => {
      for (let i = 0; i < 200 && !pattern.test(received); i++) await new Promise((r) => setTimeout(r, 10));
      assert.match(received, pattern);
    };
    const body = JSON.stringify({ a: 'poll', id: '', secret: 'x', pad: 'p'.repeat(2000) });
    const head = `POST /remote/api.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n`;
    socket.write(`${head}Expect: 100-continue\r\n\r\n`);
    await until(/^HTTP\/1\.1 100 Continue\r\n\r\n/);
    socket.write(body);
    await until(/"error":"auth"/);
    received = '';
    socket.write(`${head}\r\n${body}`);
    await until(/"error":"auth"/);
    assert.equal(socket.destroyed, false);
    socket.destroy();
  });
});

describe('held polls', () => {
  let server, old;
  before(async () => {
    server = await startSignalServer();
    old = await startSignalServer({ args: ['--hold', '0'] });
  });
  after(async () => {
    await server?.stop();
    await old?.stop();
  });
  let n = 0;
  const register = async (url, name) => {
    const secret = `held-${process.pid}-${++n}`;
    const r = (await post(url, { a: 'register', id: '', secret, name })).body;
    assert.equal(r.ok, true, JSON.stringify(r));
    return { id: r.id, secret };
  };
  // Resolves to the reply and how long it took, in ms.
  const timed = async (url, body) => {
    const t0 = Date.now();
    const r = (await post(url, body)).body;
    return { r, ms: Date.now() - t0 };
  };

  test('a poll that may wait ends as soon as a message comes, and says how long it was granted', async () => {
    const host = await register(server.url, 'Recepção');
    const tech = await register(server.url, 'Técnico');
    assert.deepEqual((await post(server.url, { a: 'poll', ...host })).body, { ok: true, msgs: [] });
    const held = timed(server.url, { a: 'poll', ...host, wait: 25 });
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual((await post(server.url, { a: 'send', ...tech, to: host.id, msg: 'olá' })).body, { ok: true });
    const { r, ms } = await held;
    assert.deepEqual(r, { ok: true, msgs: [{ from: tech.id, name: 'Técnico', msg: 'olá' }], wait: 25 });
    assert.ok(ms >= 450 && ms < 5000, `answered after ${ms} ms`);
  });

  test('what a poll may wait is capped, a wrong value asks for none, and an old-style poll is answered at once', async () => {
    const host = await register(server.url, 'Casa');
    const cases = [
      { wait: 2, answered: [1900, 5000], reply: { ok: true, msgs: [], wait: 2 } },
      { wait: '25', answered: [0, 1000], reply: { ok: true, msgs: [] } },
      { wait: -3, answered: [0, 1000], reply: { ok: true, msgs: [] } },
      { answered: [0, 1000], reply: { ok: true, msgs: [] } },
    ];
    for (const c of cases) {
      const { r, ms } = await timed(server.url, { a: 'poll', ...host, ...('wait' in c ? { wait: c.wait } : {}) });
      assert.deepEqual(r, c.reply, JSON.stringify(c));
      assert.ok(ms >= c.answered[0] && ms < c.answered[1], `${JSON.stringify(c)}: ${ms} ms`);
    }
    // Asked for more than the server grants (25 s here by default): granted what it grants.
    const capped = await startSignalServer({ args: ['--hold', '1'] });
    try {
      const h = await register(capped.url, 'Limite');
      const { r, ms } = await timed(capped.url, { a: 'poll', ...h, wait: 60 });
      assert.deepEqual(r, { ok: true, msgs: [], wait: 1 });
      assert.ok(ms >= 900 && ms < 4000, `${ms} ms`);
    } finally {
      await capped.stop();
    }
  });

  test('a held poll its client gave up on takes nothing: the message goes to its next poll', async () => {
    const host = await register(server.url, 'Reiniciado');
    const tech = await register(server.url, 'Técnico');
    const expected = (msg) => ({ from: tech.id, name: 'Técnico', msg });
    const cases = [
      // The program stopped: its connection closed while its poll was held. The next poll, after
      // the message, finds it.
      { what: 'closed', leave: (socket) => { socket.destroy(); return null; } },
      // A new poll of the same caller came while the old connection still looked alive (a changed
      // network): the old one is answered empty, the new one gets the message.
      { what: 'superseded', leave: () => post(server.url, { a: 'poll', ...host, wait: 10 }) },
    ];
    for (const c of cases) {
      const body = JSON.stringify({ a: 'poll', ...host, wait: 25 });
      let old = '';
      const socket = net.connect(server.port, '127.0.0.1', () => socket.write(
        `POST /remote/api.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`));
      socket.setEncoding('utf8');
      socket.on('data', (d) => { old += d; });
      socket.on('error', () => {});
      await new Promise((r) => setTimeout(r, 300));
      const next = c.leave(socket);
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual((await post(server.url, { a: 'send', ...tech, to: host.id, msg: c.what })).body, { ok: true }, c.what);
      const got = next ? (await next).body : (await post(server.url, { a: 'poll', ...host })).body;
      assert.deepEqual(got.msgs, [expected(c.what)], c.what);
      if (next) assert.match(old, /\{"msgs":\[\],"ok":true,"wait":25\}$/, 'the superseded poll is answered empty');
      socket.destroy();
    }
  });

  test('a server told not to hold answers a poll that may wait at once, without "wait"', async () => {
    const host = await register(old.url, 'Antigo');
    const { r, ms } = await timed(old.url, { a: 'poll', ...host, wait: 25 });
    assert.deepEqual(r, { ok: true, msgs: [] });
    assert.ok(ms < 1000, `${ms} ms`);
  });

  test('a device whose poll is held stays online past the online window', { timeout: 40_000 }, async () => {
    const host = await register(server.url, 'Paciente');
    const asker = await register(server.url, 'Quem pergunta');
    const held = post(server.url, { a: 'poll', ...host, wait: 20 });
    await new Promise((r) => setTimeout(r, 17_000));  // past the 15 s window of its poll
    const status = (await post(server.url, { a: 'status', ...asker, ids: [host.id] })).body;
    assert.deepEqual(status, { ok: true, online: { [host.id]: true } });
    assert.deepEqual((await held).body, { ok: true, msgs: [], wait: 20 });
  });

  test('held polls count against the connection caps, and a freed place is taken again', async () => {
    const capped = await startSignalServer({ args: ['--max-conns-per-address', '3'] });
    try {
      const h = await register(capped.url, 'Escritório');
      // Four polls at once, each on a connection of its own: three are held, the fourth finds no
      // place. (A place an earlier request had is freed once the server sees its connection
      // close; a round that found one still taken is run again.)
      let outcome;
      for (let round = 0; round < 5; round++) {
        await new Promise((r) => setTimeout(r, 1000));
        outcome = await Promise.all([1, 2, 3, 4].map(() =>
          post(capped.url, { a: 'poll', ...h, wait: 3 }).then((r) => JSON.stringify(r.body), () => 'refused')));
        if (outcome.filter((o) => o !== 'refused').length === 3) break;
      }
      assert.deepEqual(outcome.sort(), [...Array(3).fill(JSON.stringify({ msgs: [], ok: true, wait: 3 })), 'refused'].sort());
      await new Promise((r) => setTimeout(r, 1000));
      assert.deepEqual((await post(capped.url, { a: 'poll', ...h })).body, { ok: true, msgs: [] });
    } finally {
      await capped.stop();
    }
  });
});

test('registrations are limited per address', async () => {
  const server = await startSignalServer({ registerLimit: 3 });
  try {
    const results = [];
    for (let i = 0; i < 4; i++) results.push((await post(server.url, { a: 'register', id: '', secret: `s${i}`, name: 'n' })).body);
    assert.deepEqual(results.slice(0, 3).map((r) => r.ok), [true, true, true]);
    assert.equal(results[3].ok, false);
    assert.match(results[3].error, /registros demais/);
  } finally {
    await server.stop();
  }
});

test('accounts survive a restart; secrets are not in the database', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'signal-db-'));
  const db = path.join(dir, 'contas.db');
  const secret = 'c0ffee'.repeat(10) + 'abcd';
  try {
    let server = await startSignalServer({ db });
    const { body } = await post(server.url, { a: 'register', id: '', secret, name: 'Ana' });
    await server.stop();
    server = await startSignalServer({ db });
    try {
      assert.deepEqual((await post(server.url, { a: 'register', id: body.id, secret, name: 'Ana' })).body, { ok: true, id: body.id });
      assert.deepEqual((await post(server.url, { a: 'poll', id: body.id, secret })).body, { ok: true, msgs: [] });
    } finally {
      await server.stop();
    }
    assert.equal(readFileSync(db).includes(secret), false);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('serves HTTPS with --tls-cert and --tls-key', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'signal-tls-'));
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
  { stdio: 'ignore' });
  const server = await startSignalServer({ tls: { cert, key } });
  try {
    assert.match(server.url, /^https:\/\/127\.0\.0\.1:\d+\/remote\/api\.php$/);
    const r = await post(server.url, { a: 'register', id: '', secret: 's', name: 'Ana' }, { ca: readFileSync(cert) });
    assert.equal(r.body.ok, true);
    assert.match(r.body.id, /^[1-9]\d{8}$/);
  } finally {
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('connections beyond --max-conns are closed, and room frees up when one ends', async () => {
  const server = await startSignalServer({ args: ['--max-conns', '2'] });
  const request = 'POST /remote/api.php HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}';
  // Resolves with the reply text, or with null when the server closes the connection first.
  const tryConnection = () => new Promise((resolve) => {
    const socket = net.connect(server.port, '127.0.0.1', () => socket.write(request));
    let text = '';
    socket.setEncoding('utf8');
    socket.on('data', (d) => {
      text += d;
      if (text.includes('"ok":false')) resolve({ socket, text });
    });
    socket.on('error', () => {});
    socket.on('close', () => resolve(null));
  });
  // Keeps trying while an earlier connection (the start-up probe) is still being released.
  const held = async () => {
    for (let i = 0; i < 100; i++) {
      const c = await tryConnection();
      if (c) return c;
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.fail('no connection was accepted');
  };
  const open = [];
  try {
    open.push(await held(), await held());
    assert.equal(await tryConnection(), null, 'a third connection is closed unanswered');
    open.shift().socket.destroy();
    open.push(await held());
  } finally {
    for (const c of open) c.socket.destroy();
    await server.stop();
  }
});

test('command line: help, unknown flags, a port already taken', async () => {
  const bin = signalServerBinary();
  const help = spawnSync(bin, ['--help'], { encoding: 'utf8' });
  assert.equal(help.status, 0);
  assert.match(help.stdout, /--listen/);

  const unknown = spawnSync(bin, ['--porta', '1'], { encoding: 'utf8' });
  assert.equal(unknown.status, 2);
  assert.match(unknown.stderr, /--porta/);

  const server = await startSignalServer();
  const dir = mkdtempSync(path.join(os.tmpdir(), 'signal-cli-'));
  try {
    const taken = spawnSync(bin, ['--listen', `127.0.0.1:${server.port}`, '--db', path.join(dir, 'x.db')],
      { encoding: 'utf8', timeout: 10000 });
    assert.equal(taken.status, 1);
    assert.match(taken.stderr, /escuta em 127\.0\.0\.1/);
  } finally {
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
