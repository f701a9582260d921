// brevanto-signal with its state in PostgreSQL: two nodes on one database behind nginx, spoken to
// over HTTP as the program speaks to them. PostgreSQL, nginx and the nodes are real processes
// started here; the file is skipped, with the reason, when PostgreSQL or nginx is not installed.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { nginxMissing, startNginx } from '../lib/nginx.mjs';
import { postgresMissing } from '../lib/postgres.mjs';
import { startSignalCluster } from '../lib/signal-cluster.mjs';
import { post, signalServerBinary, startSignalServer } from '../lib/signal-server.mjs';

const storeDown = 'banco de dados indisponível no momento; tente de novo em instantes';
const missing = postgresMissing() ?? nginxMissing();

const call = async (url, body) => (await post(url, body)).body;
let secrets = 0;
async function register(url, name) {
  const secret = `segredo-${process.pid}-${++secrets}`;
  const r = await call(url, { a: 'register', id: '', secret, name });
  assert.equal(r.ok, true, JSON.stringify(r));
  return { id: r.id, secret, name };
}
const poll = (url, c) => call(url, { a: 'poll', id: c.id, secret: c.secret });
const send = (url, from, to, msg) => call(url, { a: 'send', id: from.id, secret: from.secret, to, msg });

async function until(what, fn, timeout = 20_000, every = 100) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) assert.fail(`${what}: not within ${timeout} ms`);
    await new Promise((r) => setTimeout(r, every));
  }
}

describe('brevanto-signal: two nodes on one PostgreSQL behind nginx', { skip: missing ?? false }, () => {
  let cluster, pg, nodes, lb;
  before(async () => {
    cluster = await startSignalCluster();
    ({ pg, nodes, lb } = cluster);
  });
  after(() => cluster?.stop());
  const [a, b] = [() => nodes[0].url, () => nodes[1].url];

  test('a message sent through one node is delivered by a poll at the other, once and in order', async () => {
    const tech = await register(a(), 'Técnico');
    const host = await register(b(), 'Recepção');
    assert.deepEqual(await poll(a(), host), { ok: true, msgs: [] });
    const sent = Array.from({ length: 10 }, (_, i) => `msg-${i}`);
    for (const [i, m] of sent.entries()) assert.deepEqual(await send(i % 2 ? a() : b(), tech, host.id, m), { ok: true });
    const got = [];
    for (let i = 0; got.length < sent.length && i < 20; i++) got.push(...(await poll(i % 2 ? a() : b(), host)).msgs);
    assert.deepEqual(got, sent.map((msg) => ({ from: tech.id, name: 'Técnico', msg })));
    assert.deepEqual((await poll(a(), host)).msgs, []);
    assert.deepEqual((await poll(b(), host)).msgs, []);

    // A rename through one node stamps the messages sent through the other, whose cached copy of
    // the account still has the old name.
    await send(b(), tech, host.id, 'antes');
    assert.deepEqual(await call(a(), { a: 'register', id: tech.id, secret: tech.secret, name: 'Técnica' }), { ok: true, id: tech.id });
    await send(b(), tech, host.id, 'depois');
    assert.deepEqual((await poll(a(), host)).msgs.map((m) => [m.msg, m.name]), [['antes', 'Técnico'], ['depois', 'Técnica']]);
  });

  test('a poll held at one node ends as soon as a message is sent through the other', async () => {
    const tech = await register(a(), 'Técnico');
    const host = await register(b(), 'Recepção');
    assert.deepEqual(await poll(b(), host), { ok: true, msgs: [] });
    for (const [holdAt, sendAt] of [[b, a], [a, a]]) {
      const t0 = Date.now();
      const held = call(holdAt(), { a: 'poll', id: host.id, secret: host.secret, wait: 25 });
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(await send(sendAt(), tech, host.id, 'olá'), { ok: true });
      assert.deepEqual(await held, { ok: true, msgs: [{ from: tech.id, name: 'Técnico', msg: 'olá' }], wait: 25 });
      assert.ok(Date.now() - t0 < 5000, `answered after ${Date.now() - t0} ms`);
    }
  });

  test('a held poll left open at one node takes nothing once the device polls at the other', async () => {
    // The device's network changed without a word to the first node: its held poll there still
    // looks alive. Whatever that poll took would go to nobody.
    const tech = await register(a(), 'Técnico');
    const host = await register(b(), 'Mudou de rede');
    assert.deepEqual(await poll(a(), host), { ok: true, msgs: [] });
    const claim = () => pg.sql(`SELECT coalesce(poller, '') FROM presence WHERE id = '${host.id}'`);
    const body = JSON.stringify({ a: 'poll', id: host.id, secret: host.secret, wait: 25 });
    let left = '';
    const socket = net.connect(nodes[0].port, '127.0.0.1', () => socket.write(
      `POST /remote/api.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`));
    try {
      socket.setEncoding('utf8');
      socket.on('data', (d) => { left += d; });
      socket.on('error', () => {});
      const first = await until('the first node holds the poll', async () => (await claim()) || null);
      const live = call(b(), { a: 'poll', id: host.id, secret: host.secret, wait: 25 });
      await until('the second node holds the newer poll', async () => ![first, ''].includes(await claim()));
      assert.deepEqual(await send(a(), tech, host.id, 'olá'), { ok: true });
      assert.deepEqual(await live, { ok: true, msgs: [{ from: tech.id, name: 'Técnico', msg: 'olá' }], wait: 25 });
      await until('the poll left behind is answered', () => left.includes('\r\n\r\n{'));
      assert.match(left, /\{"msgs":\[\],"ok":true,"wait":25\}$/, 'and takes nothing');
      // A poll answered at once drops the claim: a later held poll of the same device elsewhere
      // is not needed for the device to get its messages.
      assert.deepEqual(await poll(a(), host), { ok: true, msgs: [] });
      assert.equal(await claim(), '');
    } finally {
      socket.destroy();
    }
  });

  test('polls racing at both nodes hand each message to exactly one of them', async () => {
    const tech = await register(lb.url, 'Técnico');
    const host = await register(lb.url, 'Recepção');
    await poll(a(), host);
    const sent = Array.from({ length: 40 }, (_, i) => `m${i}`);
    const got = [];
    const pollers = [a, b, a, b].map(async (node) => {
      while (got.length < sent.length) {
        const msgs = (await poll(node(), host)).msgs.map((m) => m.msg);
        assert.deepEqual(msgs, [...msgs].sort((x, y) => Number(x.slice(1)) - Number(y.slice(1))), 'each reply in order');
        got.push(...msgs);
      }
    });
    for (const [i, m] of sent.entries()) assert.equal((await send(i % 2 ? a() : b(), tech, host.id, m)).ok, true);
    await Promise.all(pollers);
    assert.deepEqual([...got].sort(), [...sent].sort(), 'every message once, none twice');
  });

  test('limits per recipient, presence and unknown identities are the same at every node', async () => {
    // Four senders share the queue, as one sender may hold only a quarter of it; a fifth finds
    // it full.
    const techs = [];
    for (let i = 0; i < 5; i++) techs.push(await register(lb.url, `Técnico ${i}`));
    const tech = techs[0];
    const full = { ok: false, error: 'a fila de mensagens do destino está cheia' };
    const cases = [
      // [what, size of each message, how many are taken before the queue is full]
      ['64 messages', 10, 64],
      ['256 KiB', 60 * 1024, 4],
    ];
    for (const [what, size, fits] of cases) {
      const host = await register(lb.url, 'Recepção');
      await poll(b(), host);
      const msg = 'x'.repeat(size);
      for (let i = 0; i < fits; i++) assert.equal((await send(i % 2 ? a() : b(), techs[i % 4], host.id, msg)).ok, true, `${what}: ${i}`);
      for (const node of [a, b]) assert.deepEqual(await send(node(), techs[4], host.id, msg), full, what);
      assert.equal((await poll(a(), host)).msgs.length, fits, what);
      assert.equal((await send(b(), techs[4], host.id, msg)).ok, true, `${what}: room again after the poll`);
    }

    // One sender's quarter: 16 messages, whichever node they go through.
    const host = await register(lb.url, 'Recepção');
    await poll(a(), host);
    for (let i = 0; i < 16; i++) assert.equal((await send(i % 2 ? a() : b(), tech, host.id, 'x')).ok, true, `${i}`);
    for (const node of [a, b]) assert.deepEqual(await send(node(), tech, host.id, 'x'), full);
    assert.equal((await send(a(), techs[1], host.id, 'x')).ok, true, 'another sender still has room');

    const quiet = await register(a(), 'Nunca consultou');
    const seen = await register(a(), 'Consultou');
    await poll(b(), seen);
    for (const node of [a, b]) {
      assert.deepEqual(await send(node(), tech, quiet.id, 'x'), { ok: false, error: 'offline' });
      assert.deepEqual(await send(node(), tech, '100000000', 'x'), { ok: false, error: 'destino' });
      assert.deepEqual(await call(node(), { a: 'status', id: tech.id, secret: tech.secret, ids: [seen.id, quiet.id, 'x"}'] }),
        { ok: true, online: { [seen.id]: true, [quiet.id]: false, 'x"}': false } });
    }
  });

  test('a device that stops polling is offline at every node after the online window', { timeout: 60_000 }, async () => {
    const tech = await register(lb.url, 'Técnico');
    const host = await register(lb.url, 'Recepção');
    // Polls at both nodes, so both have it in their batch of presence.
    for (let i = 0; i < 4; i++) await poll(i % 2 ? a() : b(), host);
    const lastPoll = Date.now();
    const online = async () => (await call(a(), { a: 'status', id: tech.id, secret: tech.secret, ids: [host.id] })).online[host.id];
    assert.equal(await online(), true);
    // Once a second: status is limited per account, to 60 a minute.
    await until('offline', async () => !(await online()), 30_000, 1000);
    const after = (Date.now() - lastPoll) / 1000;
    // 15 s window, plus up to about a second for the batch that carries the last poll.
    assert.ok(after >= 15 && after < 19, `offline after ${after} s`);
    assert.deepEqual(await send(b(), tech, host.id, 'x'), { ok: false, error: 'offline' });
  });

  test('accounts never polled expire after 30 days, at every node', async () => {
    const quiet = await register(a(), 'Nunca consultou');
    const seen = await register(b(), 'Consultou');
    await poll(a(), seen);
    const count = (id) => pg.sql(`SELECT count(*) FROM accounts WHERE id = '${id}'`);
    await pg.sql(`UPDATE accounts SET created = now() - interval '31 days' WHERE id IN ('${quiet.id}', '${seen.id}')`);
    await until('the account never polled is deleted', async () => (await count(quiet.id)) === '0');
    assert.equal(await count(seen.id), '1', 'an account that polled stays');
    for (const node of [a, b]) assert.deepEqual(await poll(node(), quiet), { ok: false, error: 'auth' });
    assert.equal((await poll(b(), seen)).ok, true);
  });

  test('the schema is versioned, secrets are stored only as hashes, a newer schema is refused', async () => {
    const ana = await register(lb.url, 'Ana');
    assert.equal(await pg.sql('SELECT version FROM schema_version'), '4');
    assert.equal(await pg.sql(`SELECT count(*) FROM accounts WHERE id = '${ana.id}' AND secret_sha256 = sha256('${ana.secret}'::bytea)`), '1');
    assert.equal(await pg.sql(`SELECT count(*) FROM accounts a WHERE a::text LIKE '%${ana.secret}%'`), '0');

    // A database left by a newer server is not touched by an older one.
    await pg.sql('CREATE DATABASE futura');
    const url = pg.url.replace(':///postgres', ':///futura');
    await (await startSignalServer({ db: url })).stop();
    // A database of the first version is brought up to date: its presence loses the index on
    // last_seen that the second version dropped.
    const presenceIndexes = () => pg.sql("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE tablename = 'presence'", 'futura');
    assert.equal(await presenceIndexes(), 'presence_pkey');
    // Its accounts, of a time before accounts expired, count as polled and stay.
    await pg.sql(`UPDATE schema_version SET version = 1; CREATE INDEX presence_last_seen ON presence (last_seen);
      ALTER TABLE accounts DROP COLUMN polled; ALTER TABLE presence DROP COLUMN poller;
      INSERT INTO accounts (id, secret_sha256, name, created) VALUES ('123456789', '\\x00', 'Antiga', now() - interval '1 year')`, 'futura');
    await (await startSignalServer({ db: url })).stop();
    assert.equal(await pg.sql('SELECT version FROM schema_version', 'futura'), '4');
    assert.equal(await presenceIndexes(), 'presence_pkey');
    assert.equal(await pg.sql("SELECT polled FROM accounts WHERE id = '123456789'", 'futura'), 't');
    await pg.sql('UPDATE schema_version SET version = 99', 'futura');
    const refused = spawnSync(signalServerBinary(), ['--listen', '127.0.0.1:0', '--db', url], { encoding: 'utf8', timeout: 20_000 });
    assert.equal(refused.status, 1);
    assert.match(refused.stderr, /versão 99, mais nova/);
  });

  test('kill -9 of one node: what was queued is delivered through the other, and its pollers go on', async () => {
    // A third node with its own nginx, so the two shared ones stay up for the tests after this.
    const doomed = await startSignalServer({ db: pg.url });
    const front = await startNginx([doomed.port, nodes[1].port]);
    try {
      // Sends outpace the host's polls here; four senders keep each within its quarter of the queue.
      const techs = [];
      for (let i = 0; i < 4; i++) techs.push(await register(front.url, `Técnico ${i}`));
      const tech = techs[0];
      const host = await register(front.url, 'Recepção');
      // The host polls through nginx all along; between two of its polls the node is killed (a
      // poll cut off inside the node would take its messages with it: the protocol has no
      // acknowledgement, so what a poll has taken is gone with its reply).
      const got = [];
      let gate = null;
      let inFlight = null;
      let failedPolls = 0;
      let stop = false;
      const poller = (async () => {
        while (!stop) {
          await gate;
          inFlight = post(front.url, { a: 'poll', id: host.id, secret: host.secret }).catch(() => null);
          const r = await inFlight;
          if (r?.body?.ok) got.push(...r.body.msgs.map((m) => m.msg));
          else failedPolls++;
          await new Promise((res) => setTimeout(res, 50));
        }
      })();
      const acked = [];
      for (let i = 0; i < 30; i++) {
        if (i === 10) {
          // Queued at the doomed node itself, not yet polled, then the node dies.
          let open;
          gate = new Promise((res) => { open = res; });
          await inFlight;
          for (const m of ['q0', 'q1', 'q2']) {
            assert.equal((await send(doomed.url, tech, host.id, m)).ok, true);
            acked.push(m);
          }
          await doomed.crash();
          gate = null;
          open();
        }
        const from = techs[i % 4];
        const r = await post(front.url, { a: 'send', id: from.id, secret: from.secret, to: host.id, msg: `m${i}` }).catch(() => null);
        if (r?.body?.ok) acked.push(`m${i}`);
      }
      await until('every acknowledged message polled', () => acked.every((m) => got.includes(m)));
      stop = true;
      await poller;
      assert.deepEqual(got, acked, 'each acknowledged message exactly once, in the order sent');
      assert.ok(acked.length >= 30, `sends through nginx kept being acknowledged: ${acked.length}`);
      assert.equal(failedPolls, 0, 'no poll failed: nginx passed them to the living node');
    } finally {
      await front.stop();
      await doomed.stop();
    }
  });

  test('PostgreSQL restarted: the nodes answer with a clear error meanwhile, then carry on', { timeout: 120_000 }, async () => {
    const tech = await register(lb.url, 'Técnico');
    const host = await register(lb.url, 'Recepção');
    // Each step's answer is checked, so that a message missing later names the step that lost it.
    assert.deepEqual(await poll(a(), host), { ok: true, msgs: [] });
    assert.deepEqual(await send(a(), tech, host.id, 'antes'), { ok: true });
    assert.equal(await pg.sql(`SELECT count(*) FROM messages WHERE recipient = '${host.id}' AND expires > now() + interval '60 seconds'`), '1',
      'queued, with most of its lifetime left');
    await pg.stopServer();
    try {
      for (const node of [a, b]) {
        for (const body of [
          { a: 'poll', id: host.id, secret: host.secret },
          { a: 'register', id: '', secret: 'novo', name: 'Novo' },
          { a: 'status', id: tech.id, secret: tech.secret, ids: [host.id] },
        ]) {
          const r = await post(node(), body);
          assert.deepEqual(r.body, { ok: false, error: storeDown }, `${body.a} while the database is down`);
          assert.equal(r.status, 503);
        }
      }
    } finally {
      await pg.startServer();
    }
    assert.equal(await pg.sql(`SELECT count(*) FROM messages WHERE recipient = '${host.id}'`), '1', 'kept across the restart');
    for (const n of nodes) assert.equal(n.exited && (await Promise.race([n.exited, Promise.resolve('running')])), 'running');
    // Nothing queued before the restart is lost, and both nodes serve again.
    const polled = await until('the node serves again', async () => {
      const r = await poll(b(), host);
      if (!r.ok) assert.deepEqual(r, { ok: false, error: storeDown }, 'no other error while the node reconnects');
      return r.ok && r;
    });
    assert.deepEqual(polled.msgs.map((m) => m.msg), ['antes']);
    await until('the other node serves again', async () => (await send(a(), tech, host.id, 'depois')).ok);
    assert.deepEqual((await poll(b(), host)).msgs.map((m) => m.msg), ['depois']);
    for (const n of nodes) {
      assert.match(n.stderr(), /banco de dados: conexão perdida/);
      assert.match(n.stderr(), /banco de dados: conexão restabelecida/);
    }
  });
});
