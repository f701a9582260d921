// Pulling files: the incoming messages gathered into save requests of about 2 MiB, in order, with
// the query the local program reads, and the bubble's progress and summary. A stand-in for the
// save request records each one and answers as the test says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BATCH, SAVES_AT_ONCE, abandonRx, onFileMsg, rxLabel, saveQuery } from '../../../ui/download.js';

const KiB = 16384;

// A session as onFileMsg sees it, and a store that records [query fields, body length] and
// answers with reply(fields), possibly later than asked.
function session(reply = () => ({ ok: true })) {
  const s = { rx: null, save: Promise.resolve(), saveFailed: 0, bubble: [] };
  s.status = (text, keep) => s.bubble.push(keep ? [text, 'kept'] : text);
  const saved = [];
  const store = async (query, body) => {
    const q = Object.fromEntries(new URLSearchParams(query));
    saved.push([q, body.size]);
    await new Promise((r) => setTimeout(r, 1));
    return reply(q);
  };
  const feed = (...msgs) => {
    for (const m of msgs) onFileMsg(s, typeof m === 'number' ? new ArrayBuffer(m) : JSON.stringify(m), store);
  };
  return { s, saved, feed, store, settled: () => s.save };
}

const begin = (i, name, size, of = 1) => ({ t: 'begin', id: 'p' + i, name, size, n: i + 1, of });
const flags = ([q, size]) => [q.name, q.first, q.last, q.drop, size];

test('batches of 2 MiB, the last one with what is left; an empty file is one request', async () => {
  const cases = [
    // [file size in 16 KiB messages, requests as [first, last, drop, body length]]
    [0, [['1', '1', '', 0]]],
    [1, [['1', '1', '', KiB]]],
    [BATCH / KiB, [['1', '', '', BATCH], ['', '1', '', 0]]],
    [BATCH / KiB + 1, [['1', '', '', BATCH], ['', '1', '', KiB]]],
    [2 * BATCH / KiB + 3, [['1', '', '', BATCH], ['', '', '', BATCH], ['', '1', '', 3 * KiB]]],
  ];
  for (const [messages, requests] of cases) {
    const { s, saved, feed, settled } = session();
    feed(begin(0, 'a.bin', messages * KiB), ...Array(messages).fill(KiB), { t: 'end', id: 'p0' });
    await settled();
    assert.deepEqual(saved.map(flags), requests.map((r) => ['a.bin', ...r]), `${messages} messages`);
    assert.equal(new Set(saved.map(([q]) => q.id)).size, 1);
    assert.match(saved[0][0].id, /^p0-\d+$/);
    assert.equal(s.rx, null);
  }
});

test('the query is URL-encoded; the same "p0" gets a new id in a later pull', async () => {
  assert.equal(saveQuery({ id: 'p0-1', name: 'a b/ç&=.txt', first: true }, true, false),
    'id=p0-1&name=a%20b%2F%C3%A7%26%3D.txt&first=1&last=1&drop=');
  const { saved, feed, settled } = session();
  feed(begin(0, 'Docs/sub pasta/ç & ?.txt', 0), { t: 'end', id: 'p0' });
  await settled();
  await new Promise((r) => setTimeout(r, 2));
  feed(begin(0, 'Docs/sub pasta/ç & ?.txt', 0), { t: 'end', id: 'p0' });
  await settled();
  assert.equal(saved[0][0].name, 'Docs/sub pasta/ç & ?.txt');
  assert.notEqual(saved[0][0].id, saved[1][0].id);
});

test('an abort or a lost connection drops the file; stray bytes and ends are ignored', async () => {
  const { saved, feed, settled } = session();
  feed(KiB, { t: 'end', id: 'p9' }, begin(0, 'a', 3 * KiB), KiB, { t: 'abort', id: 'p0' }, KiB, { t: 'abort', id: 'p0' });
  await settled();
  assert.deepEqual(saved.map(flags), [['a', '1', '1', '1', KiB]]);

  const cut = session();
  cut.feed(begin(0, 'b', 3 * KiB), KiB);
  abandonRx(cut.s, cut.store);
  abandonRx(cut.s, () => assert.fail('nothing incoming any more'));
  await cut.settled();
  assert.deepEqual(cut.saved.map(flags), [['b', '1', '1', '1', KiB]]);
});

test('progress names the file without folders, and its place when the pull has several', () => {
  assert.equal(rxLabel('Docs/sub/b.txt', 2, 5), 'b.txt (2 de 5)');
  assert.equal(rxLabel('relatorio.pdf', 1, 1), 'relatorio.pdf');
  const { s, feed } = session();
  feed(begin(1, 'Docs/b.txt', 3 * KiB, 5), KiB, KiB);
  assert.deepEqual(s.bubble, [['Baixando b.txt (2 de 5)… 33%', 'kept'], ['Baixando b.txt (2 de 5)… 67%', 'kept']]);
});

test('the summary waits for the last save and counts local failures once per file', async () => {
  const where = ' em "Acesso Remoto - Recebidos" na sua área de trabalho';
  const cases = [
    // [what, failing names, done's counts, summary]
    ['all saved', [], [3, 0], '3 arquivos salvos' + where + '.'],
    ['one saved', [], [1, 0], '1 arquivo salvo' + where + '.'],
    ['one lost on the host', [], [2, 1], '2 arquivos salvos' + where + ' (1 com falha).'],
    ['one not saved here, in both batches', ['b'], [3, 0], '2 arquivos salvos' + where + ' (1 com falha).'],
  ];
  for (const [what, failing, [count, failed], summary] of cases) {
    const { s, saved, feed } = session((q) => failing.includes(q.name) ? { ok: false, error: 'arquivo' } : { ok: true });
    const big = BATCH / KiB + 1;
    feed(begin(0, 'a', KiB, 3), KiB, { t: 'end', id: 'p0' },
      begin(1, 'b', big * KiB, 3), ...Array(big).fill(KiB), { t: 'end', id: 'p1' },
      begin(2, 'c', 0, 3), { t: 'end', id: 'p2' },
      { t: 'done', count, failed });
    assert.notEqual(s.bubble.at(-1), summary, `${what}: not before the saves`);
    await s.save;
    assert.equal(saved.length, 4, what);
    assert.equal(s.bubble.at(-1), summary, what);
    assert.equal(s.saveFailed, 0, `${what}: reset for the next pull`);
  }
});

test('small files are saved several at once, never more than SAVES_AT_ONCE; a file\'s batches one after the other', async () => {
  const running = new Map();  // name -> requests under way
  let most = 0;
  const order = [];
  const saved = [];
  const store = async (query, body) => {
    const q = Object.fromEntries(new URLSearchParams(query));
    running.set(q.name, (running.get(q.name) ?? 0) + 1);
    assert.equal(running.get(q.name), 1, `${q.name}: one batch at a time`);
    most = Math.max(most, [...running.values()].reduce((a, b) => a + b, 0));
    order.push([q.name, q.first, q.last]);
    await new Promise((r) => setTimeout(r, 2));
    running.set(q.name, running.get(q.name) - 1);
    saved.push(q.name);
    return { ok: true };
  };
  const s = { rx: null, save: Promise.resolve(), saveFailed: 0, status: () => {} };
  const big = 2 * BATCH / KiB + 1;
  const msgs = [begin(0, 'big', big * KiB, 12), ...Array(big).fill(KiB), { t: 'end', id: 'p0' }];
  for (let i = 1; i < 12; i++) msgs.push(begin(i, `f${i}`, KiB, 12), KiB, { t: 'end', id: 'p' + i });
  for (const m of msgs) onFileMsg(s, typeof m === 'number' ? new ArrayBuffer(m) : JSON.stringify(m), store);
  await s.save;
  assert.equal(most, SAVES_AT_ONCE);
  assert.deepEqual(order.filter(([name]) => name === 'big'), [['big', '1', ''], ['big', '', ''], ['big', '', '1']]);
  assert.equal(saved.length, 14);
});
