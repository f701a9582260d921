// Pulling files: the incoming messages gathered into save requests of about 2 MiB, in order, with
// the query the local program reads, small files packed several to a request, and the bubble's
// progress and summary. A stand-in for the
// save request records each one and answers as the test says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BATCH, PULL_BYTES, PULL_FILES, SAVES_AT_ONCE, abandonRx, cancelPull, onFileMsg, rxLabel, saveQuery, startPull } from '../../../ui/download.js';

const KiB = 16384;

// The files of a pack request's body: [name, length] each.
async function unpack(blob) {
  const b = Buffer.from(await blob.arrayBuffer());
  const files = [];
  for (let at = 0; at < b.length;) {
    const n = b.readUInt32BE(at);
    const name = b.subarray(at + 4, at + 4 + n).toString();
    const size = b.readUInt32BE(at + 4 + n);
    files.push([name, size]);
    at += 8 + n + size;
  }
  return files;
}

// A session as onFileMsg sees it, in a pull the technician started (with `limits` when given),
// and a store that records each request and answers as the program would, failing the files
// whose names reply(name) refuses: a batch as [query fields, body length], a pack as
// ['pack', [name, length]...].
function session(refuse = () => false, limits = undefined) {
  const s = { rx: null, save: Promise.resolve(), saveFailed: 0, bubble: [] };
  startPull(s, limits);
  s.status = (text) => s.bubble.push(text);
  s.transferStatus = (text) => text != null && s.bubble.push([text, 'kept']);
  const saved = [];
  const store = async (query, body) => {
    const q = Object.fromEntries(new URLSearchParams(query));
    let reply;
    if (q.pack === '1') {
      const files = await unpack(body);
      saved.push(['pack', files]);
      reply = { ok: true, failed: files.flatMap(([name], i) => refuse(name) ? [i] : []) };
    } else {
      saved.push([q, body.size]);
      reply = refuse(q.name) ? { ok: false, error: 'arquivo' } : { ok: true };
    }
    await new Promise((r) => setTimeout(r, 1));
    return reply;
  };
  const feed = (...msgs) => {
    for (const m of msgs) onFileMsg(s, typeof m === 'number' ? new ArrayBuffer(m) : JSON.stringify(m), store);
  };
  return { s, saved, feed, store, settled: () => s.save };
}

const begin = (i, name, size, of = 1) => ({ t: 'begin', id: 'p' + i, name, size, n: i + 1, of });
const file = (i, name, messages, of = 1) => [begin(i, name, messages * KiB, of), ...Array(messages).fill(KiB), { t: 'end', id: 'p' + i }];
const flags = ([q, size]) => [q.name, q.first, q.last, q.drop, size];

test('batches of 2 MiB, the last one with what is left; a file of one batch or less goes in a pack', async () => {
  const cases = [
    // [file size in 16 KiB messages, requests as [first, last, drop, body length]]
    [BATCH / KiB, [['1', '', '', BATCH], ['', '1', '', 0]]],
    [BATCH / KiB + 1, [['1', '', '', BATCH], ['', '1', '', KiB]]],
    [2 * BATCH / KiB + 3, [['1', '', '', BATCH], ['', '', '', BATCH], ['', '1', '', 3 * KiB]]],
  ];
  for (const [messages, requests] of cases) {
    const { s, saved, feed, settled } = session();
    feed(...file(0, 'a.bin', messages));
    await settled();
    assert.deepEqual(saved.map(flags), requests.map((r) => ['a.bin', ...r]), `${messages} messages`);
    assert.equal(new Set(saved.map(([q]) => q.id)).size, 1);
    assert.match(saved[0][0].id, /^p0-\d+$/);
    assert.equal(s.rx, null);
  }

  // Small files wait for the pack to fill (2 MiB) or for "done"; an empty one is in it too.
  const { saved, feed, settled } = session();
  feed(...file(0, 'Docs/ç.txt', 1, 3), ...file(1, 'vazio', 0, 3));
  await settled();
  assert.deepEqual(saved, []);
  feed(...file(2, 'c', 2, 3), { t: 'done', count: 3, failed: 0 });
  await settled();
  assert.deepEqual(saved, [['pack', [['Docs/ç.txt', KiB], ['vazio', 0], ['c', 2 * KiB]]]]);

  const many = session();
  const fill = BATCH / (8 * KiB);  // files of 8 messages that fill a pack
  for (let i = 0; i < fill + 4; i++) many.feed(...file(i, `f${i}`, 8));
  await many.settled();
  assert.deepEqual(many.saved.map(([kind, files]) => [kind, files.length]), [['pack', fill]],
    'a full pack goes at once, the rest waits');
});

test('the query is URL-encoded; the same "p0" gets a new id in a later pull', async () => {
  assert.equal(saveQuery({ id: 'p0-1', name: 'a b/ç&=.txt', first: true }, true, false),
    'id=p0-1&name=a%20b%2F%C3%A7%26%3D.txt&first=1&last=1&drop=');
  const { saved, feed, settled } = session();
  feed(...file(0, 'Docs/sub pasta/ç & ?.txt', BATCH / KiB));
  await settled();
  await new Promise((r) => setTimeout(r, 2));
  feed(...file(0, 'Docs/sub pasta/ç & ?.txt', BATCH / KiB));
  await settled();
  assert.equal(saved[0][0].name, 'Docs/sub pasta/ç & ?.txt');
  assert.notEqual(saved[0][0].id, saved[2][0].id);
});

test('an abort or a lost connection drops a file cut midway; small files already whole are saved', async () => {
  const big = BATCH / KiB + 1;
  const cases = [
    // [what, messages, how it ends, requests]
    ['aborted before any batch went: never created, nothing to tell', [begin(0, 'a', 3 * KiB), KiB], { t: 'abort', id: 'p0' }, []],
    ['aborted after a batch', [begin(0, 'a', big * KiB), ...Array(big - 1).fill(KiB)], { t: 'abort', id: 'p0' },
      [['a', '1', '', '', BATCH], ['a', '', '1', '1', 0]]],
    ['connection lost after a batch', [begin(0, 'b', big * KiB), ...Array(big - 1).fill(KiB)], 'lost',
      [['b', '1', '', '', BATCH], ['b', '', '1', '1', 0]]],
    ['stray bytes and ends', [KiB, { t: 'end', id: 'p9' }], { t: 'abort', id: 'p0' }, []],
  ];
  for (const [what, msgs, end, requests] of cases) {
    const { s, saved, feed, store, settled } = session();
    feed(...msgs);
    if (end === 'lost') {
      abandonRx(s, store);
      abandonRx(s, () => assert.fail('nothing incoming any more'));
    } else feed(end);
    await settled();
    assert.deepEqual(saved.map(flags), requests, what);
  }

  const cut = session();
  cut.feed(...file(0, 'inteiro', 1, 2), begin(1, 'metade', 3 * KiB, 2), KiB);
  abandonRx(cut.s, cut.store);
  await cut.settled();
  assert.deepEqual(cut.saved, [['pack', [['inteiro', KiB]]]]);
});

test('progress names the file without folders, and its place when the pull has several', () => {
  assert.equal(rxLabel('Docs/sub/b.txt', 2, 5), 'b.txt (2 de 5)');
  assert.equal(rxLabel('relatorio.pdf', 1, 1), 'relatorio.pdf');
  const { s, feed } = session();
  feed(begin(1, 'Docs/b.txt', 3 * KiB, 5), KiB, KiB);
  assert.deepEqual(s.bubble, [['Baixando b.txt (2 de 5)… 33% de 48,0 KB', 'kept'], ['Baixando b.txt (2 de 5)… 67% de 48,0 KB', 'kept']]);
});

test('the summary waits for the last save and counts local failures once per file', async () => {
  const where = ' em "Acesso Remoto - Recebidos" na sua área de trabalho';
  const cases = [
    // [what, failing names, done's counts, summary]
    ['all saved', [], [3, 0], '3 arquivos salvos' + where + '.'],
    ['one saved', [], [1, 0], '1 arquivo salvo' + where + '.'],
    ['one lost on the host', [], [2, 1], '2 arquivos salvos' + where + ' (1 com falha).'],
    ['one not saved here, in both batches', ['b'], [3, 0], '2 arquivos salvos' + where + ' (1 com falha).'],
    ['one not saved here, in the pack', ['c'], [3, 0], '2 arquivos salvos' + where + ' (1 com falha).'],
  ];
  for (const [what, failing, [count, failed], summary] of cases) {
    const { s, saved, feed } = session((name) => failing.includes(name));
    feed(...file(0, 'a', 1, 3), ...file(1, 'b', BATCH / KiB + 1, 3), ...file(2, 'c', 0, 3), { t: 'done', count, failed });
    assert.notEqual(s.bubble.at(-1), summary, `${what}: not before the saves`);
    await s.save;
    // a's pack goes with b's first batch, c's at "done"
    assert.deepEqual(saved.map(([q]) => q === 'pack' ? q : q.name).sort(), ['b', 'b', 'pack', 'pack'], what);
    assert.equal(s.bubble.at(-1), summary, what);
    assert.equal(s.saveFailed, 0, `${what}: reset for the next pull`);
  }
});

test('requests overlap, never more than SAVES_AT_ONCE; a file\'s batches one after the other', async () => {
  const running = new Map();  // name -> requests under way
  let most = 0;
  const order = [];
  const store = async (query) => {
    const q = Object.fromEntries(new URLSearchParams(query));
    running.set(q.name, (running.get(q.name) ?? 0) + 1);
    assert.equal(running.get(q.name), 1, `${q.name}: one batch at a time`);
    most = Math.max(most, [...running.values()].reduce((a, b) => a + b, 0));
    order.push([q.name, q.first, q.last]);
    await new Promise((r) => setTimeout(r, 2));
    running.set(q.name, running.get(q.name) - 1);
    return { ok: true };
  };
  const s = { rx: null, save: Promise.resolve(), saveFailed: 0, status: () => {}, transferStatus: () => {} };
  startPull(s);
  const msgs = [];
  for (let i = 0; i < 8; i++) msgs.push(...file(i, `f${i}`, 2 * BATCH / KiB + 1, 8));
  for (const m of msgs) onFileMsg(s, typeof m === 'number' ? new ArrayBuffer(m) : JSON.stringify(m), store);
  await s.save;
  assert.equal(most, SAVES_AT_ONCE);
  assert.equal(order.length, 24);
  assert.deepEqual(order.filter(([name]) => name === 'f0'), [['f0', '1', ''], ['f0', '', ''], ['f0', '', '1']]);
});

test('only a pull the technician started is written, and only up to its limits', async () => {
  const stopped = 'Recebimento interrompido: limite de arquivos ou de tamanho atingido.';
  // Unasked: before any pull, and after the pull's "done" or the connection's end.
  for (const end of ['never started', 'done', 'lost']) {
    const { s, saved, feed, store, settled } = session();
    if (end === 'never started') s.pull = null;
    if (end === 'done') feed({ t: 'done', count: 0, failed: 0 });
    if (end === 'lost') abandonRx(s, store);
    feed(...file(0, 'intruso.exe', BATCH / KiB + 1), ...file(1, 'pequeno', 1), { t: 'done', count: 2, failed: 0 });
    await settled();
    assert.deepEqual(saved, [], end);
  }

  // Past the count: PULL_FILES files are taken whole, the next one stops the pull.
  const many = session();
  for (let i = 0; i < PULL_FILES + 2; i++) many.feed(...file(i, `f${i}`, 0, PULL_FILES + 2));
  many.feed({ t: 'done', count: PULL_FILES + 2, failed: 0 });
  await many.settled();
  assert.equal(many.saved.flatMap(([, files]) => files).length, PULL_FILES);
  assert.equal(many.s.bubble.at(-1), stopped);
  assert.equal(PULL_BYTES, 20 * 2 ** 30);

  // Past the bytes (limit made small here): the file that crosses it is deleted, not kept in part.
  const big = session(() => false, { files: PULL_FILES, bytes: 2 * BATCH });
  big.feed(...file(0, 'antes', 1), ...file(1, 'grande', 2 * BATCH / KiB + 5), ...file(2, 'depois', 1), { t: 'done', count: 3, failed: 0 });
  await big.settled();
  assert.deepEqual(big.saved.map((r) => r[0] === 'pack' ? r : flags(r)), [
    ['grande', '1', '', '', BATCH], ['pack', [['antes', KiB]]], ['grande', '', '1', '1', 0],
  ]);
  assert.equal(big.s.bubble.at(-1), stopped);
});

test('a cancelled pull drops the file under way, saves the whole ones, says so, and takes nothing more', async () => {
  const big = BATCH / KiB + 1;
  const where = ' em "Acesso Remoto - Recebidos" na sua área de trabalho.';
  const cases = [
    // [what, messages before the cancel, requests, summary]
    ['before anything whole', [begin(0, 'a', 3 * KiB), KiB], [], 'Recebimento cancelado.'],
    ['between files', [...file(0, 'a', 1, 3), ...file(1, 'b', 1, 3)], [['pack', 2]], 'Recebimento cancelado. 2 arquivos salvos' + where],
    ['midway through a large file, its first batch saved', [...file(0, 'a', 1, 2), begin(1, 'c', big * KiB, 2), ...Array(big - 1).fill(KiB)],
      [['c', '1', '', '', BATCH], ['pack', 1], ['c', '', '1', '1', 0]], 'Recebimento cancelado. 1 arquivo salvo' + where],
  ];
  for (const [what, msgs, requests, summary] of cases) {
    const { s, saved, feed, store, settled } = session();
    const sent = [];
    s.ctl = (m) => sent.push(m);
    feed(...msgs);
    cancelPull(s, store);
    assert.deepEqual(sent, [{ t: 'pullstop' }], what);
    // What the remote computer still sends of the cancelled pull, up to its "done" (all of it,
    // from an older one), is not taken by a pull asked for meanwhile; what comes after is.
    startPull(s);
    feed(KiB, { t: 'abort', id: 'p9' }, ...file(5, 'tarde', 1), { t: 'done', count: 9, failed: 0 });
    await settled();
    assert.deepEqual(saved.map((r) => r[0] === 'pack' ? ['pack', r[1].length] : flags(r)), requests, what);
    assert.equal(s.bubble.filter((b) => typeof b === 'string').join('|'), summary, what);
    feed(...file(0, 'novo', 1), { t: 'done', count: 1, failed: 0 });
    await settled();
    assert.deepEqual(saved.at(-1), ['pack', [['novo', KiB]]], what);
  }
});
