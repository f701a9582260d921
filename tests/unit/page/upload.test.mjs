// Sending files: how one file is cut into messages, when sending pauses for the channel to drain,
// how a refusal or a dropped connection ends an upload, and the sending loop's bubble texts. A
// stand-in channel plays the remote side: it records what arrives and settles the upload the way
// the session does when the control channel's "file" reply comes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AHEAD, CHUNK, GROUP, SLICE, pump, sendOne } from '../../../ui/upload.js';

const MiB = 1048576;

class FakeChannel extends EventTarget {
  // reply(begin) gives the remote side's answer once "end" arrives: {path} or {error}.
  constructor(acks, { reply = (b) => ({ path: 'C:\\Recebidos\\' + b.name }), onData } = {}) {
    super();
    this.acks = acks;
    this.reply = reply;
    this.onData = onData;
    this.readyState = 'open';
    this.bufferedAmount = 0;
    this.log = [];       // text messages as objects, binary ones as their lengths
    this.chunks = [];
    this.bytes = 0;      // binary bytes received
  }
  send(data) {
    if (this.readyState !== 'open') throw new Error('InvalidStateError');
    if (typeof data === 'string') {
      const m = JSON.parse(data);
      this.log.push(m);
      if (m.t === 'begin') this.begin = m;
      const answer = m.t === 'end' && this.reply(this.begin);
      if (answer) this.settle(m.id, answer);
      return;
    }
    this.log.push(data.byteLength);
    this.chunks.push(Uint8Array.from(data));
    this.bytes += data.byteLength;
    this.bufferedAmount += data.byteLength;
    this.onData?.(this);
  }
  // As the session's control handler does with a "file" reply.
  settle(id, answer) {
    queueMicrotask(() => {
      const ack = this.acks.get(id);
      if (!ack) return;
      this.acks.delete(id);
      if (answer.error) ack.reject(answer.error);
      else ack.resolve(answer.path);
    });
  }
  drain() {
    this.bufferedAmount = 0;
    this.dispatchEvent(new Event('bufferedamountlow'));
  }
  close() {
    this.readyState = 'closed';
    this.dispatchEvent(new Event('close'));
  }
}

const file = (size, name = 'dados.bin') => new File([new Uint8Array(size).map((_, i) => i % 251)], name);

test('a file goes as begin, binary messages of at most 16 KiB, end; progress after each 256 KiB slice', async () => {
  const cases = [
    // [size, binary message lengths, progress reports]
    [0, [], []],
    [1, [1], [1]],
    [CHUNK, [CHUNK], [CHUNK]],
    [CHUNK + 1, [CHUNK, 1], [CHUNK + 1]],
    [SLICE + 5, [...Array(SLICE / CHUNK).fill(CHUNK), 5], [SLICE, SLICE + 5]],
  ];
  for (const [size, lengths, reports] of cases) {
    const acks = new Map();
    const dc = new FakeChannel(acks);
    const progress = [];
    const f = file(size);
    assert.equal(await sendOne(dc, f, acks, (n) => progress.push(n)), 'C:\\Recebidos\\dados.bin');
    const [begin, ...rest] = dc.log;
    assert.deepEqual(begin, { t: 'begin', id: begin.id, name: 'dados.bin', size });
    assert.match(begin.id, /^[0-9a-z]+$/);
    assert.deepEqual(rest, [...lengths, { t: 'end', id: begin.id }], `size ${size}`);
    assert.deepEqual(Buffer.concat(dc.chunks), Buffer.from(await f.arrayBuffer()));
    assert.deepEqual(progress, reports, `size ${size}`);
    assert.equal(acks.size, 0);
  }
});

test('above 4 MiB waiting in the channel sending pauses until it reports having drained', async () => {
  const acks = new Map();
  let paused = null;
  const dc = new FakeChannel(acks, { onData: (c) => { if (c.bufferedAmount > 4 * MiB) paused ??= c.log.length; } });
  const sending = sendOne(dc, file(6 * MiB), acks, () => {});
  while (paused === null) await new Promise((r) => setImmediate(r));
  await new Promise((r) => setTimeout(r, 20));
  assert.equal(dc.log.length, paused, 'nothing more while the buffer is full');
  assert.equal(dc.bufferedAmount, 4 * MiB + CHUNK);
  dc.drain();
  assert.equal(await sending, 'C:\\Recebidos\\dados.bin');
  assert.equal(dc.bytes, 6 * MiB);
});

test('an upload ends early when refused, when the channel closes, or when the connection is torn down', async () => {
  const cases = [
    // [what, what happens after the third binary message, the outcome]
    ['refused by the remote side', (dc, id) => dc.settle(id, { error: 'O cliente não permitiu o envio de arquivos.' }),
      'O cliente não permitiu o envio de arquivos.'],
    ['channel closed', (dc) => dc.close(), 'A conexão caiu durante o envio.'],
    ['channel closed while the buffer is full', (dc) => { dc.bufferedAmount = 5 * MiB; setTimeout(() => dc.close(), 10); },
      'A conexão caiu durante o envio.'],
    ['torn down', (dc, id) => {
      const ack = dc.acks.get(id);
      dc.acks.clear();
      ack.reject('A conexão caiu durante o envio.');
    }, 'A conexão caiu durante o envio.'],
  ];
  for (const [what, event, outcome] of cases) {
    const acks = new Map();
    const dc = new FakeChannel(acks, { onData: (c) => { if (c.bytes === 3 * CHUNK) event(c, c.begin.id); } });
    await assert.rejects(sendOne(dc, file(2 * SLICE), acks, () => {}), (e) => e === outcome, what);
    // News from the remote side is heard between slices (while the next one is read) or while
    // waiting for the channel to drain; a closed channel at once.
    assert.ok(dc.bytes <= SLICE, `${what}: stopped after ${dc.bytes} bytes`);
    assert.equal(dc.log.some((m) => m.t === 'end'), false, what);
    assert.equal(acks.size, 0, what);
  }
});

// A session as the sending loop sees it; the connection drops when lose(channel, name) says so.
function session(files, { perm = true, reply, lose = () => false } = {}) {
  const s = {
    queue: [], sending: false, acks: new Map(), connected: true, bubble: [],
    status: (text) => s.bubble.push(text),
    transferStatus: (text) => text != null && s.bubble.push([text, 'kept']),
  };
  const dc = new FakeChannel(s.acks, {
    reply,
    onData: (c) => {
      if (!lose(c)) return;
      s.connected = false;
      c.close();
    },
  });
  s.conn = { file: dc };
  s.queue.push(...files);
  return { s, perm, dc };
}

test('the sending loop: progress, failures with a pause, and the summary', async () => {
  const folder = ' para a pasta "Acesso Remoto - Recebidos" na área de trabalho remota';
  const cases = [
    ['one file', [file(10, 'a.txt')], {}, ['Enviando a.txt… 100% de 10 B', 'kept'], '1 arquivo enviado' + folder + '.'],
    ['an empty file counts as sent', [file(0, 'vazio')], {}, null, '1 arquivo enviado' + folder + '.'],
    ['one refused of three', [file(1, 'a'), file(1, 'b'), file(1, 'c')],
      { reply: (b) => b.name === 'b' ? { error: 'Não foi possível criar o arquivo no computador remoto.' } : { path: b.name } },
      'Falha ao enviar b: Não foi possível criar o arquivo no computador remoto.', '2 arquivos enviados' + folder + ' (1 com falha).'],
    ['five files, the connection lost in the second', ['1', '2', '3', '4', '5'].map((n) => file(CHUNK * 2, n + '.jpg')),
      { lose: (c) => c.begin.name === '2.jpg' && c.bytes > CHUNK * 3 },
      'Falha ao enviar 2.jpg: A conexão caiu durante o envio.', '1 arquivo enviado' + folder + ' (1 com falha).'],
  ];
  for (const [what, files, opts, shown, summary] of cases) {
    const { s } = session(files, opts);
    const pauses = [];
    await pump(s, async (ms) => pauses.push(ms));
    if (shown) assert.ok(s.bubble.some((b) => JSON.stringify(b) === JSON.stringify(shown)), `${what}: ${JSON.stringify(s.bubble)}`);
    assert.equal(s.bubble.at(-1), summary, what);
    assert.deepEqual(pauses, s.bubble.filter((b) => String(b).startsWith('Falha')).map(() => 2500), what);
    assert.deepEqual([s.queue.length, s.sending], [0, false], what);
  }
});

test('nothing sent, no summary', async () => {
  const { s } = session([file(1, 'x'), file(1, 'y')], { lose: () => true });
  await pump(s, async () => {});
  assert.equal(s.bubble.at(-1), 'Falha ao enviar x: A conexão caiu durante o envio.');
});

test('files go out ahead of the answers, at most AHEAD of them; the answers count in order', async () => {
  const names = Array.from({ length: AHEAD + 8 }, (_, i) => `f${i}`);
  const { s, dc } = session(names.map((n) => file(1, n)), { reply: () => null });  // answered by hand below
  const sending = pump(s, async () => {});
  const ends = () => dc.log.filter((m) => m.t === 'end').map((m) => m.id);
  const begins = () => dc.log.filter((m) => m.t === 'begin');
  const settle = () => new Promise((r) => setTimeout(r, 5));
  await settle();
  assert.equal(ends().length, AHEAD, 'no more before the oldest answer');
  const idOf = (name) => begins().find((b) => b.name === name).id;
  dc.settle(idOf('f0'), { error: 'Não foi possível criar o arquivo no computador remoto.' });
  await settle();
  assert.equal(ends().length, AHEAD + 1, 'one answered, one more goes');
  for (const n of names.slice(1)) {
    dc.settle(idOf(n), { path: n });
    await settle();
  }
  await sending;
  assert.deepEqual(s.bubble.filter((b) => typeof b === 'string'), [
    'Falha ao enviar f0: Não foi possível criar o arquivo no computador remoto.',
    `${names.length - 1} arquivos enviados para a pasta "Acesso Remoto - Recebidos" na área de trabalho remota (1 com falha).`,
  ]);

  // The connection lost with answers still awaited: files that went out whole may have arrived, and
  // are counted apart from the sent and the failed ones.
  const lostCases = [
    // [what, answered before the drop, bubble texts]
    ['none answered', [], ['3 arquivos sem confirmação do computador remoto.']],
    ['one answered, one refused', [['a', { path: 'a' }], ['b', { error: 'Envio interrompido.' }]], [
      'Falha ao enviar b: Envio interrompido.',
      '1 arquivo enviado para a pasta "Acesso Remoto - Recebidos" na área de trabalho remota (1 com falha).' +
        ' 1 arquivo sem confirmação do computador remoto.',
    ]],
  ];
  for (const [what, answered, bubble] of lostCases) {
    const lost = session(['a', 'b', 'c'].map((n) => file(1, n)), { reply: () => null });
    const ending = pump(lost.s, async () => {});
    await settle();
    const ids = Object.fromEntries(lost.dc.log.filter((m) => m.t === 'begin').map((m) => [m.name, m.id]));
    for (const [name, answer] of answered) lost.dc.settle(ids[name], answer);
    await settle();
    lost.s.connected = false;
    for (const ack of lost.s.acks.values()) ack.reject('A conexão caiu durante o envio.');
    lost.s.acks.clear();
    await ending;
    assert.deepEqual(lost.s.bubble.filter((b) => typeof b === 'string'), bubble, what);
  }
});

test('small files read together and larger ones alone arrive whole and in order', async () => {
  // Runs of small files break at a larger file and at GROUP files.
  const sizes = [0, 5, CHUNK + 3, SLICE + 7, 1, ...Array(GROUP + 2).fill(100), SLICE - 1, SLICE];
  const files = sizes.map((n, i) => new File([new Uint8Array(n).map((_, j) => (i + j) % 251)], `f${i}`));
  const { s, dc } = session(files);
  await pump(s, async () => {});
  const got = [];
  let at = 0;
  for (const m of dc.log) {
    if (m.t === 'begin') got.push({ name: m.name, size: m.size, bytes: [] });
    else if (typeof m === 'number') got.at(-1).bytes.push(dc.chunks[at++]);
  }
  assert.deepEqual(got.map((g) => [g.name, g.size]), files.map((f) => [f.name, f.size]));
  for (const [i, g] of got.entries())
    assert.deepEqual(Buffer.concat(g.bytes), Buffer.from(await files[i].arrayBuffer()), g.name);
});

test('cancelling stops the file under way with "cancel", drops the files waiting, and counts the whole ones', async () => {
  const folder = ' para a pasta "Acesso Remoto - Recebidos" na área de trabalho remota';
  const cases = [
    // [what, files, the file whose third binary message cancels, summary]
    ['the first file midway', [file(2 * SLICE, 'a'), file(10, 'b')], 'a', 'Envio cancelado.'],
    ['the second file midway, the first one whole', [file(10, 'a'), file(2 * SLICE, 'b'), file(10, 'c')], 'b',
      'Envio cancelado. 1 arquivo enviado' + folder + '.'],
  ];
  for (const [what, files, at, summary] of cases) {
    const pauses = [];
    const { s, dc } = session(files, { lose: () => false });
    dc.onData = (c) => { if (c.begin.name === at && c.bytes - countBefore(c, at) === 3 * CHUNK) s.cancelSend(); };
    await pump(s, async (ms) => pauses.push(ms));
    const id = dc.log.find((m) => m.t === 'begin' && m.name === at).id;
    const after = dc.log.slice(dc.log.findIndex((m) => m.t === 'cancel'));
    assert.deepEqual(after, [{ t: 'cancel', id }], `${what}: nothing goes out after the cancel`);
    assert.equal(dc.log.some((m) => m.t === 'end' && m.id === id), false, what);
    assert.equal(s.bubble.at(-1), summary, what);
    assert.deepEqual([pauses, s.sending, s.cancelSend, s.queue.length], [[], false, null, 0], what);
  }

  // Everything went out whole and only the answers are awaited: nothing to cancel.
  const { s, dc } = session([file(1, 'x'), file(1, 'y')], { reply: () => null });
  const sending = pump(s, async () => {});
  await new Promise((r) => setTimeout(r, 5));
  s.cancelSend();
  for (const m of dc.log.filter((m) => m.t === 'begin')) dc.settle(m.id, { path: m.name });
  await sending;
  assert.equal(dc.log.some((m) => m.t === 'cancel'), false);
  assert.equal(s.bubble.at(-1), '2 arquivos enviados para a pasta "Acesso Remoto - Recebidos" na área de trabalho remota.');
});

// The binary bytes the channel took before the file named `name` began.
function countBefore(dc, name) {
  let bytes = 0;
  for (const m of dc.log) {
    if (m.t === 'begin' && m.name === name) return bytes;
    if (typeof m === 'number') bytes += m;
  }
  return bytes;
}
