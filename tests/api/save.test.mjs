// The support edition's save endpoint: pulled files written batch by batch into the received-files
// folder on the desktop, with their folders, never over anything that exists.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readdirSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { startProgram, tempDir, waitFor } from '../lib/program.mjs';

const folder = 'Acesso Remoto - Recebidos';

async function supportProgram(env = {}) {
  const root = tempDir();
  const desktop = path.join(root, 'Área de Trabalho');
  const prog = await startProgram({ edition: 'suporte', env: { XDG_DESKTOP_DIR: desktop, ...env } });
  return { prog, received: path.join(desktop, folder), root };
}

// One batch as the page sends it: the bytes as the body, the rest in the query.
async function save(prog, { id, name = '', first = false, last = false, drop = false }, body = '') {
  const q = new URLSearchParams({ id, name, first: first ? '1' : '', last: last ? '1' : '', drop: drop ? '1' : '' });
  const r = await prog.request('POST', `/api/save?${q}`, {
    headers: { Origin: prog.origin, 'Content-Type': 'application/octet-stream' },
    body,
  });
  assert.equal(r.status, 200);
  return r.json;
}

test('batches of a pulled folder arrive with their folders, and again beside the first copies', async (t) => {
  const { prog, received } = await supportProgram();
  t.after(() => prog.stop());
  for (const round of [1, 2]) {
    assert.deepEqual(await save(prog, { id: `a${round}`, name: 'Docs/a.txt', first: true }, 'um, '), { ok: true });
    assert.deepEqual(await save(prog, { id: `a${round}`, name: 'Docs/a.txt', last: true }, 'dois'), { ok: true });
    assert.deepEqual(await save(prog, { id: `b${round}`, name: 'Docs/sub/b.txt', first: true, last: true }, 'b'), { ok: true });
  }
  assert.equal(readFileSync(path.join(received, 'Docs/a.txt'), 'utf8'), 'um, dois');
  assert.equal(readFileSync(path.join(received, 'Docs/a (1).txt'), 'utf8'), 'um, dois');
  assert.deepEqual(readdirSync(path.join(received, 'Docs/sub')).sort(), ['b (1).txt', 'b.txt']);
  // A finished file takes no more batches.
  assert.deepEqual(await save(prog, { id: 'a1', name: 'Docs/a.txt' }, 'mais'), { ok: false, error: 'arquivo' });
});

// Several whole files in one request: per file the name's length, the name, the bytes' length and
// the bytes (lengths in 4 bytes, big-endian).
function pack(files) {
  const field = (b) => {
    const n = Buffer.alloc(4);
    n.writeUInt32BE(b.length);
    return [n, b];
  };
  return Buffer.concat(files.flatMap(([name, bytes]) => [...field(Buffer.from(name)), ...field(Buffer.from(bytes))]));
}

test('whole small files in one request; the reply names those that failed; a cut pack saves nothing', async (t) => {
  const { prog, received } = await supportProgram();
  t.after(() => prog.stop());
  const send = async (body) => (await prog.request('POST', '/api/save?pack=1', {
    headers: { Origin: prog.origin, 'Content-Type': 'application/octet-stream' }, body,
  })).json;
  const files = [['Docs/a.txt', 'a'], ['vazio', ''], ['Docs/sub/ç.txt', 'cê'], ['../fora.txt', 'f']];
  for (const round of [1, 2]) assert.deepEqual(await send(pack(files)), { ok: true, failed: [] }, `round ${round}`);
  assert.equal(readFileSync(path.join(received, 'Docs/sub/ç.txt'), 'utf8'), 'cê');
  assert.equal(readFileSync(path.join(received, 'Docs/a (1).txt'), 'utf8'), 'a');
  assert.deepEqual(readdirSync(received).sort(), ['Docs', 'fora (1).txt', 'fora.txt', 'vazio', 'vazio (1)']);

  // A name whose folder is a file cannot be created; the others still are.
  assert.deepEqual(await send(pack([['vazio/x', 'x'], ['b.txt', 'b']])), { ok: true, failed: [0] });
  assert.equal(readFileSync(path.join(received, 'b.txt'), 'utf8'), 'b');

  const cut = pack([['c.txt', 'cccc']]).subarray(0, 12);
  assert.equal((await send(cut)).ok, false);
  assert.equal(existsSync(path.join(received, 'c.txt')), false);
});

test('names cannot climb out of the folder', async (t) => {
  const { prog, received, root } = await supportProgram();
  t.after(() => prog.stop());
  const cases = [
    ['../../fora.txt', 'fora.txt'],
    ['/etc/passwd', 'etc/passwd'],
    ['..\\..\\x:y.txt', 'x_y.txt'],
    ['. /..', 'arquivo'],
  ];
  for (const [i, [name, stored]] of cases.entries()) {
    assert.deepEqual(await save(prog, { id: `n${i}`, name, first: true, last: true }, name), { ok: true }, name);
    assert.equal(readFileSync(path.join(received, stored), 'utf8'), name);
  }
  assert.equal(existsSync(path.join(root, 'fora.txt')), false);
});

test('an empty file, a dropped file and a batch for no file', async (t) => {
  const { prog, received } = await supportProgram();
  t.after(() => prog.stop());
  assert.deepEqual(await save(prog, { id: 'z', name: 'vazio.bin', first: true, last: true }), { ok: true });
  assert.equal(readFileSync(path.join(received, 'vazio.bin'), 'utf8'), '');

  assert.deepEqual(await save(prog, { id: 'd', name: 'metade.bin', first: true }, 'x'.repeat(1000)), { ok: true });
  assert.equal(existsSync(path.join(received, 'metade.bin')), true);
  assert.deepEqual(await save(prog, { id: 'd', name: 'metade.bin', last: true, drop: true }), { ok: true });
  assert.equal(existsSync(path.join(received, 'metade.bin')), false);

  assert.deepEqual(await save(prog, { id: 'nunca', name: 'x' }, 'x'), { ok: false, error: 'arquivo' });
});

test('a file still being saved when the last page goes is deleted', async (t) => {
  const { prog, received } = await supportProgram();
  t.after(() => prog.stop());
  const page = prog.events();
  await page.ready;
  assert.deepEqual(await save(prog, { id: 'p', name: 'Docs/meio.bin', first: true }, 'x'), { ok: true });
  page.close();
  await waitFor(() => !existsSync(path.join(received, 'Docs/meio.bin')), { what: 'the unfinished copy deleted' });
  assert.deepEqual(await save(prog, { id: 'p', name: 'Docs/meio.bin', last: true }, 'y'), { ok: false, error: 'arquivo' });
});

test('a file that cannot be created is refused with the system text', async (t) => {
  const { prog, received } = await supportProgram();
  t.after(() => prog.stop());
  mkdirSync(received, { recursive: true });
  writeFileSync(path.join(received, 'Docs'), 'um arquivo onde viria a pasta');
  const r = await save(prog, { id: 'x', name: 'Docs/a.txt', first: true, last: true }, 'a');
  assert.equal(r.ok, false);
  assert.equal(r.error, 'Not a directory');
});

test('the client edition has no save endpoint', async (t) => {
  const prog = await startProgram();
  t.after(() => prog.stop());
  const r = await prog.request('POST', '/api/save?id=x&first=1&last=1&name=a', { headers: { Origin: prog.origin } });
  assert.equal(r.status, 404);
});

test('openrecv creates the folder and shows it with the desktop\'s opener', async (t) => {
  // An xdg-open of the test's own, first on PATH, that notes what it was asked to open.
  const bin = tempDir();
  const opened = path.join(bin, 'aberto.txt');
  writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`);
  chmodSync(path.join(bin, 'xdg-open'), 0o755);
  const { prog, received } = await supportProgram({ PATH: `${bin}:${process.env.PATH}` });
  t.after(() => prog.stop());
  assert.deepEqual(await prog.post('openrecv'), { ok: true });
  await waitFor(() => existsSync(opened) && readFileSync(opened, 'utf8') === received, { what: 'xdg-open of the folder' });
  assert.equal(existsSync(received), true);
});
