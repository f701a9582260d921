// The local API seen from outside: the guard, the route table and the JSON conventions.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram } from '../lib/program.mjs';

const cliente = await startProgram({ edition: 'cliente' });
const suporte = await startProgram({ edition: 'suporte' });
after(() => Promise.all([cliente.stop(), suporte.stop()]));

test('the guard refuses a foreign host, and a POST without the exact origin', async () => {
  const p = cliente;
  const cases = [
    { what: 'localhost host', method: 'GET', headers: { Host: `localhost:${p.port}` }, status: 403 },
    { what: 'POST without origin', method: 'POST', headers: {}, status: 403 },
    { what: 'POST from another port', method: 'POST', headers: { Origin: `http://127.0.0.1:${p.port + 1}` }, status: 403 },
    { what: 'POST from localhost origin', method: 'POST', headers: { Origin: `http://localhost:${p.port}` }, status: 403 },
    { what: 'GET without origin', method: 'GET', headers: {}, status: 200 },
    { what: 'POST with the origin', method: 'POST', headers: { Origin: p.origin }, status: 200 },
  ];
  for (const c of cases) {
    const r = await p.request(c.method, '/api/ping', { headers: c.headers, body: c.method === 'POST' ? '{}' : undefined });
    assert.equal(r.status, c.status, c.what);
    if (c.status === 403) {
      assert.equal(r.text, 'forbidden\n', c.what);
      assert.equal(r.headers['content-type'], 'text/plain; charset=utf-8', c.what);
      assert.equal(r.headers['x-content-type-options'], 'nosniff', c.what);
    } else {
      assert.equal(r.text, '{"ok":true}\n', c.what);
      assert.equal(r.headers['content-type'], 'application/json', c.what);
      assert.equal(r.headers['cache-control'], 'no-store', c.what);
    }
  }
});

test('the interface files and the paths around the token', async () => {
  const p = cliente;
  const index = await p.get('/');
  assert.equal(index.status, 200);
  assert.match(index.headers['content-type'], /^text\/html/);
  assert.equal(index.headers['cache-control'], 'no-store');
  assert.match(index.text, /<title>Acesso Remoto<\/title>/);
  assert.equal((await p.get('/index.html')).text, index.text);

  const bare = await p.request('GET', `/${p.token}`, { raw: true });
  assert.equal(bare.status, 301);
  assert.equal(bare.headers.location, `/${p.token}/`);
  assert.equal((await p.request('GET', `/${'0'.repeat(48)}/`, { raw: true })).status, 404);
  assert.equal((await p.request('GET', '/', { raw: true })).status, 404);
  assert.equal((await p.get('/nada.js')).status, 404);
});

test('the support endpoints exist only in the support edition', async () => {
  const body = JSON.stringify({ to: '12345678', msg: {} });
  const headers = (p) => ({ Origin: p.origin, 'Content-Type': 'application/json' });
  assert.equal((await cliente.request('POST', '/api/signal', { headers: headers(cliente), body })).status, 404);
  const r = await suporte.request('POST', '/api/signal', { headers: headers(suporte), body });
  assert.deepEqual(r.json, { error: 'id', ok: false });
});

test('only a JSON object within 1 MiB reaches an endpoint; anything else is an empty request', async () => {
  // With a valid recipient and message the signal endpoint would try the (dead) server and report
  // its error; with an empty request it answers "id" without contacting anyone.
  const valid = { to: '123456789', msg: { type: 'request' } };
  const sent = await suporte.post('signal', valid);
  assert.equal(sent.ok, false);
  assert.notEqual(sent.error, 'id');
  const cases = [
    ['an array', JSON.stringify([valid])],
    ['not JSON', 'to=123456789'],
    ['empty', ''],
    ['an object 2 MiB long', JSON.stringify({ ...valid, pad: 'x'.repeat(2 << 20) })],
  ];
  for (const [what, body] of cases) assert.deepEqual(await suporte.post('signal', body), { error: 'id', ok: false }, what);
  // Whatever follows the first value is not read.
  const trailing = await suporte.post('signal', JSON.stringify(valid) + ' garbage {');
  assert.notEqual(trailing.error, 'id');
});

test('the signal endpoint checks the recipient and the message before sending', async () => {
  const cases = [
    { to: '012345678', msg: {} },
    { to: '12345678', msg: {} },
    { to: 123456789, msg: {} },
    { to: '123456789', msg: 'request' },
    { to: '123456789' },
  ];
  for (const c of cases) assert.deepEqual(await suporte.post('signal', c), { error: 'id', ok: false }, JSON.stringify(c));
});

test('a GET reaches an endpoint as an empty request', async () => {
  const r = await suporte.get('/api/devices');
  assert.deepEqual(r.json, { ok: false });
  assert.deepEqual((await suporte.get('/api/settings')).json, { ok: true });
});
