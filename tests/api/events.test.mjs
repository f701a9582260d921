// The event stream: first a complete state, every broadcast to every page, slow pages lose only
// their own messages, and an idle stream carries ": ping" every 15 s.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startProgram, sleep, waitFor } from '../lib/program.mjs';
import { startSignalServer } from '../lib/signal-server.mjs';

const p = await startProgram({ edition: 'suporte' });
after(() => p.stop());

test('a page first receives a complete state', async () => {
  const page = p.events();
  await page.ready;
  assert.equal(page.headers['content-type'], 'text/event-stream');
  assert.equal(page.headers['cache-control'], 'no-store');
  const s = (await page.next()).data;
  assert.equal(s.kind, 'state');
  assert.deepEqual(Object.keys(s), ['alert', 'autostart', 'background', 'devices', 'edition', 'elevated', 'hosted', 'ice', 'id', 'kind', 'name', 'online', 'os', 'prompt', 'record', 'setup', 'turn', 'version']);
  assert.equal(s.edition, 'suporte');
  assert.equal(s.version, '1.0.0');
  assert.deepEqual(s.hosted, []);
  assert.deepEqual(s.devices, []);
  assert.deepEqual(s.ice, []);
  assert.deepEqual(s.turn, [], 'no relay without a server that offers one');
  assert.equal(s.prompt, null);
  assert.equal(s.setup, true);
  page.close();
});

test('the relay a server offers reaches the state with its credentials, and never the log', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'turn-'));
  const secret = path.join(dir, 'segredo');
  writeFileSync(secret, 'segredo-do-relay\n');
  const server = await startSignalServer({ args: ['--turn-url', 'turn:192.0.2.1:3478', '--turn-secret-file', secret] });
  const prog = await startProgram({ server: server.url });
  try {
    const page = prog.events();
    const s = await page.nextState((st) => st.turn.length && st.id, 20_000);
    page.close();
    assert.equal(s.turn.length, 1);
    const [relay] = s.turn;
    assert.deepEqual(Object.keys(relay), ['urls', 'username', 'credential']);
    assert.deepEqual(relay.urls, ['turn:192.0.2.1:3478']);
    const [expiry, id] = relay.username.split(':');
    assert.equal(id, s.id);
    assert.ok(Number(expiry) > Date.now() / 1000 + 3000, `valid for about an hour at least: ${expiry}`);
    assert.match(relay.credential, /^[A-Za-z0-9+/]{27}=$/);
    assert.equal(prog.log().includes(relay.credential), false);
  } finally {
    await prog.stop();
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('two pages each receive every message; closing one leaves the other', async () => {
  const a = p.events();
  const b = p.events();
  await Promise.all([a.nextState(), b.nextState()]);
  await p.post('devices', { op: 'touch', id: '123456789', name: ' Loja ' });
  for (const page of [a, b]) {
    const s = await page.nextState((s) => s.devices.length === 1);
    assert.deepEqual(s.devices[0], { id: '123456789', last: s.devices[0].last, name: 'Loja', online: true });
  }
  a.close();
  await sleep(200);
  await p.post('devices', { op: 'delete', id: '123456789' });
  await b.nextState((s) => s.devices.length === 0);
  b.close();
});

test('a page that stops reading loses only its own messages', async () => {
  const q = await startProgram({ edition: 'suporte' });
  const fast = q.events();
  const slow = q.events();
  await Promise.all([fast.nextState(), slow.nextState()]);
  slow.pause();
  // Growing snapshots fill the slow page's socket buffers, then its queue of 64.
  const n = 400;
  for (let i = 0; i < n; i++) await q.post('devices', { op: 'touch', id: String(100000000 + i), name: 'x'.repeat(200) });
  await fast.nextState((s) => s.devices.length === n, 30000);
  assert.equal(fast.total, n + 1);
  slow.resume();
  // Its queue drains; the next change reaches it again, complete.
  await sleep(1000);
  await q.post('devices', { op: 'touch', id: '999999999', name: 'último' });
  const s = await slow.nextState((s) => s.devices.length === n + 1, 30000);
  assert.equal(s.devices[0].name, 'último');
  assert.ok(slow.total < fast.total, `slow page got ${slow.total} of ${fast.total + 1}`);
  await q.stop();
});

test('an idle stream carries ": ping" every 15 s', { timeout: 40000 }, async () => {
  const page = p.events();
  await page.nextState();
  const t0 = Date.now();
  const ping = await page.next((f) => f.comment !== undefined, 17000);
  assert.equal(ping.comment, ': ping');
  const t1 = Date.now();
  assert.ok(t1 - t0 > 13000, `first ping after ${t1 - t0} ms`);
  await page.next((f) => f.comment !== undefined, 17000);
  assert.ok(Date.now() - t1 > 13000);
  page.close();
});

test('the stream ends and unsubscribes when the page goes away', async () => {
  // With background off the program ends ~6 s after the last page leaves: proof that it noticed.
  const q = await startProgram();
  await q.post('settings', { background: false });
  const page = q.events();
  await page.nextState();
  await sleep(1500);  // a housekeeping tick sees the page
  page.close();
  const t0 = Date.now();
  const code = await Promise.race([q.exited, sleep(15000).then(() => 'alive')]);
  assert.equal(code, 0);
  const took = Date.now() - t0;
  // The end comes on the first 1 s tick more than 5 s after the last tick that saw the page, and
  // that tick came up to a second before the close: 4 to 6 s on an idle machine. On a loaded one
  // the first tick after the close may wake late and be the first not to see the page, which
  // shortens the wait by its lateness, so the lower bound keeps a margin below 4 s.
  assert.ok(took > 3500 && took < 10000, `ended ${took} ms after the page closed`);
  assert.equal(q.config().background, false);
});
