// The support edition's device list: the devices endpoint and the presence refresh.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSignalServer } from '../lib/signal-server.mjs';
import { startRecordingProxy, intervals } from '../lib/recording-proxy.mjs';
import { startProgram, sleep, waitFor } from '../lib/program.mjs';

const server = await startSignalServer();
after(() => server.stop());

const A = '123456789', B = '223456789', C = '323456789';

test('touch, rename and delete keep the list unique, newest first, and saved', async () => {
  const p = await startProgram({ edition: 'suporte' });
  const page = p.events();
  await page.nextState();
  const devices = async () => (await page.nextState()).devices;

  assert.deepEqual(await p.post('devices', { op: 'touch', id: A, name: '  Loja  ' }), { ok: true });
  let d = await devices();
  assert.equal(d.length, 1);
  assert.deepEqual({ ...d[0], last: 0 }, { id: A, last: 0, name: 'Loja', online: true });
  assert.ok(Math.abs(d[0].last - Date.now() / 1000) < 5);
  assert.deepEqual(p.config().devices, [{ id: A, name: 'Loja', last: d[0].last }]);

  // Two touches within the same second keep their relative order.
  await p.post('devices', { op: 'touch', id: B, name: 'B' });
  await p.post('devices', { op: 'touch', id: C, name: 'C' });
  await devices();
  d = await devices();
  const at = (id) => d.findIndex((x) => x.id === id);
  const sameSecond = d[at(B)].last === d[at(C)].last;
  assert.equal(at(B) < at(C), sameSecond, 'equal times keep the older entry higher; else newest first');

  // A remembered identity moves to the top and takes the name the device calls itself now; one
  // without a name keeps the one it had.
  await sleep(1100);
  await p.post('devices', { op: 'touch', id: A, name: 'Loja Centro' });
  d = await devices();
  assert.equal(d[0].id, A);
  assert.equal(d[0].name, 'Loja Centro');
  await p.post('devices', { op: 'touch', id: A, name: '' });
  assert.equal((await devices())[0].name, 'Loja Centro');

  // A name that is no name leaves the device following its own; a real one sticks.
  const renames = [
    ['', 'Loja Centro', undefined], ['   ', 'Loja Centro', undefined], ['a'.repeat(61), 'Loja Centro', undefined],
    ['ç'.repeat(31), 'Loja Centro', undefined], ['ç'.repeat(30), 'ç'.repeat(30), true], [' Caixa 2 ', 'Caixa 2', true],
  ];
  for (const [name, expect, renamed] of renames) {
    assert.deepEqual(await p.post('devices', { op: 'rename', id: A, name }), { ok: true });
    const now = (await devices()).find((x) => x.id === A);
    assert.deepEqual([now.name, now.renamed], [expect, renamed], JSON.stringify(name));
  }
  await p.post('devices', { op: 'touch', id: A, name: 'Loja' });
  assert.equal((await devices()).find((x) => x.id === A).name, 'Caixa 2', 'the technician\'s name stays');
  assert.equal(p.config().devices.find((x) => x.id === A).renamed, true);

  // A key is kept only when it is one (base64 of a P-256 point), and a touch without one keeps it.
  const point = Buffer.concat([Buffer.from([4]), Buffer.alloc(64, 7)]).toString('base64');
  const keys = [
    // [what the touch carries, the key then remembered]
    [{ key: point.slice(4) }, undefined], [{ key: Buffer.alloc(65, 4).toString('base64') + '\n' }, undefined],
    [{ key: point }, point], [{}, point], [{ key: '' }, point],
  ];
  for (const [extra, expect] of keys) {
    await p.post('devices', { op: 'touch', id: A, name: 'Loja', ...extra });
    assert.equal((await devices()).find((x) => x.id === A).key, expect, JSON.stringify(extra));
    assert.equal(p.config().devices.find((x) => x.id === A).key, expect, JSON.stringify(extra));
  }

  assert.deepEqual(await p.post('devices', { op: 'delete', id: '423456789' }), { ok: true });
  assert.equal((await devices()).length, 3);
  await p.post('devices', { op: 'delete', id: B });
  assert.deepEqual((await devices()).map((x) => x.id), [A, C]);
  assert.deepEqual(p.config().devices.map((x) => x.id), [A, C]);

  for (const id of ['023456789', '12345678', '1234567890', 123456789]) {
    assert.deepEqual(await p.post('devices', { op: 'touch', id, name: 'x' }), { ok: false }, String(id));
  }
  page.close();
  await p.stop();
});

test('presence is refreshed every 5 s while a page is open, never without one', { timeout: 60000 }, async () => {
  const client = await startProgram({ server: server.url });
  const clientPage = client.events();
  const clientId = (await clientPage.nextState((s) => s.id && s.online)).id;
  const proxy = await startRecordingProxy(server.url);
  const p = await startProgram({ edition: 'suporte', server: proxy.url });
  const page = p.events();
  await page.nextState();
  await p.post('devices', { op: 'touch', id: clientId, name: 'Cliente' });
  await p.post('devices', { op: 'touch', id: A, name: 'Ninguém' });
  await sleep(500);
  // Touch marks online; the refresh says who really is.
  const s = await page.nextState((s) => s.devices.find((d) => d.id === A)?.online === false, 10000);
  assert.equal(s.devices.find((d) => d.id === clientId).online, true);
  await sleep(11000);
  const status = proxy.of('status');
  assert.ok(status.length >= 2);
  for (const gap of intervals(status)) assert.ok(gap > 4500 && gap < 5600, `refresh gap ${gap}`);
  assert.deepEqual([...status.at(-1).body.ids].sort(), [A, clientId].sort());

  page.close();
  await sleep(1500);
  const closedAt = Date.now();
  await sleep(7000);
  assert.equal(proxy.of('status', closedAt).length, 0, 'no refresh without a page');
  await Promise.all([p.stop(), client.stop()]);
  await proxy.close();
});

test('status replies replace the marks; an unchanged reply broadcasts nothing', { timeout: 40000 }, async () => {
  const proxy = await startRecordingProxy(server.url);
  let reply = { ok: true, online: { [A]: true } };
  proxy.intercept = (b) => (b?.a === 'status' ? { body: reply } : undefined);
  const p = await startProgram({ edition: 'suporte', server: proxy.url });
  const page = p.events();
  await page.nextState();
  await p.post('devices', { op: 'touch', id: A, name: 'A' });
  await p.post('devices', { op: 'touch', id: B, name: 'B' });
  const marks = (s) => Object.fromEntries(s.devices.map((d) => [d.id, d.online]));
  let s = await page.nextState((s) => s.devices.length === 2 && !marks(s)[B], 10000);
  assert.deepEqual(marks(s), { [A]: true, [B]: false });
  // The same reply again: no state goes out.
  const n = proxy.of('status').length;
  await waitFor(() => proxy.of('status').length >= n + 2, { timeout: 15000, what: 'two more refreshes' });
  await sleep(300);
  assert.equal(page.frames.filter((f) => f.data?.kind === 'state').length, 0);
  // A reply without "online" marks everyone offline; a touch still works afterwards.
  reply = { ok: true };
  s = await page.nextState((s) => !marks(s)[A], 10000);
  assert.deepEqual(marks(s), { [A]: false, [B]: false });
  await p.post('devices', { op: 'touch', id: B, name: 'B' });
  s = await page.nextState((s) => marks(s)[B], 5000);
  assert.equal(s.devices[0].id, B);
  page.close();
  await p.stop();
  await proxy.close();
});
