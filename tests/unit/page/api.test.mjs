// post() never rejects: every way a request can go wrong reads as {ok: false, error: "local"}.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { post, postBytes } from '../../../ui/api.js';

const realFetch = globalThis.fetch;
afterEach(() => { globalThis.fetch = realFetch; });

test('the request: a JSON POST to api/<name> under the page, an empty object when there is no body', async () => {
  const seen = [];
  globalThis.fetch = async (url, init) => {
    seen.push([url, init.method, init.headers['Content-Type'], init.body]);
    return new Response('{"ok":true}');
  };
  assert.deepEqual(await post('quit'), { ok: true });
  await post('settings', { name: 'Sala 2' });
  const bytes = new Blob([new Uint8Array([1, 2])]);
  await postBytes('save', 'id=p0-1&last=1', bytes);
  assert.deepEqual(seen, [
    ['api/quit', 'POST', 'application/json', '{}'],
    ['api/settings', 'POST', 'application/json', '{"name":"Sala 2"}'],
    ['api/save?id=p0-1&last=1', 'POST', 'application/octet-stream', bytes],
  ]);
});

test('failures of every kind read as a local error', async () => {
  const cases = [
    ['no connection', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['not JSON', async () => new Response('404 page not found\n', { status: 404 })],
    ['an array', async () => new Response('[{"ok":true}]')],
    ['null', async () => new Response('null')],
    ['a number', async () => new Response('1')],
  ];
  for (const [what, fetch] of cases) {
    globalThis.fetch = fetch;
    assert.deepEqual(await post('signal', {}), { ok: false, error: 'local' }, what);
    assert.deepEqual(await postBytes('save', '', new Blob([])), { ok: false, error: 'local' }, what);
  }
});

test('a reply that is an object is passed on as it is, failures included', async () => {
  globalThis.fetch = async () => new Response('{"ok":false,"error":"offline"}');
  assert.deepEqual(await post('signal', {}), { ok: false, error: 'offline' });
});
