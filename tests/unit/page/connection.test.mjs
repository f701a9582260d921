// The viewer's connection: message limits, control decoding, and the events a Connection emits.
// The browser's RTCPeerConnection is replaced by a stand-in that the test drives by hand; what is
// tested is the Connection's own rules: which events come, and that none come once it is closed.
import { afterEach, beforeEach, mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { Connection, decodeControl, fitsMessage, MAX_MESSAGE, turnServers } from '../../../ui/connection.js';

test('a message fits by its UTF-8 bytes, the JSON around the text included', () => {
  const overhead = JSON.stringify({ t: 'clip', text: '' }).length;
  const ascii = 'a'.repeat(MAX_MESSAGE - overhead);
  const cedillas = 'ç'.repeat((MAX_MESSAGE - overhead) / 2);  // two bytes each
  const cases = [
    [ascii, true], [ascii + 'a', false],
    [cedillas, true], [cedillas + 'a', false],
  ];
  for (const [text, fits] of cases) assert.equal(fitsMessage({ t: 'clip', text }), fits, `${text.length} characters`);
});

test('only well-formed relays from the state become ICE servers, with nothing else of theirs', () => {
  const good = { urls: ['turn:10.0.0.1:3478'], username: '1800007200:123456789', credential: 'c2VncmVkbw==' };
  const cases = [
    [undefined, []],
    ['turn:10.0.0.1:3478', []],
    [[good], [good]],
    [[{ ...good, extra: 1 }], [good]],
    [[{ ...good, urls: 'turn:10.0.0.1:3478' }, good], [good]],
    [[{ ...good, urls: [] }], []],
    [[{ ...good, urls: ['turn:a', 7] }], []],
    [[{ ...good, username: '' }], []],
    [[{ ...good, credential: null }], []],
    [[null, good], [good]],
  ];
  for (const [list, want] of cases) assert.deepEqual(turnServers(list), want, JSON.stringify(list));
});

test('a control message is a JSON object, as text or as UTF-8 bytes', () => {
  const bytes = (s) => new TextEncoder().encode(s).buffer;
  const cases = [
    ['{"t":"size","w":800}', { t: 'size', w: 800 }],
    [bytes('{"t":"msg","text":"olá"}'), { t: 'msg', text: 'olá' }],
    ['{"t":', null],
    [new Uint8Array([0xff, 0xfe]).buffer, null],
    ['null', null],
    ['42', null],
    ['"bye"', null],
  ];
  for (const [data, want] of cases) assert.deepEqual(decodeControl(data), want, String(data));
});

class FakeChannel {
  constructor(label) {
    this.label = label;
    this.readyState = 'connecting';
    this.sent = [];
  }
  send(text) { this.sent.push(JSON.parse(text)); }
  close() {
    if (this.readyState === 'closed') return;
    this.readyState = 'closing';
    this.closes = (this.closes ?? 0) + 1;
  }
  // The other side has seen the channel close.
  closed() {
    this.readyState = 'closed';
    this.onclose?.();
  }
  open() {
    this.readyState = 'open';
    this.onopen?.();
  }
  receive(data) { this.onmessage?.({ data }); }
}

class FakePeer extends EventTarget {
  static last = null;
  constructor(config) {
    super();
    this.config = config;
    this.channels = {};
    this.connectionState = 'new';
    this.iceGatheringState = 'complete';
    this.closed = false;
    this.answers = [];
    FakePeer.last = this;
  }
  createDataChannel(label) { return (this.channels[label] = new FakeChannel(label)); }
  async createOffer() { return { type: 'offer', sdp: 'v=0 offer' }; }
  async setLocalDescription(d) { this.localDescription = d; }
  async setRemoteDescription(d) {
    this.answers.push(d.sdp);
    if (d.sdp === 'bad') throw new Error('refused');
  }
  close() { this.closed = true; }
  state(s) {
    this.connectionState = s;
    this.onconnectionstatechange?.();
  }
  gather() {
    this.iceGatheringState = 'complete';
    this.dispatchEvent(new Event('icegatheringstatechange'));
  }
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

// A connection with everything it emits recorded, and the signalling messages it sends.
function connection({ ice = [], reply = { ok: true } } = {}) {
  const signalled = [];
  const conn = new Connection(ice, async (msg) => {
    signalled.push(msg);
    return reply;
  });
  const events = [];
  for (const type of ['connect', 'control', 'screen', 'file', 'state', 'disconnect'])
    conn.addEventListener(type, (e) => events.push(e.detail == null ? [type] : [type, e.detail]));
  return { conn, pc: FakePeer.last, events, signalled };
}

beforeEach(() => { globalThis.RTCPeerConnection = FakePeer; });
afterEach(() => {
  delete globalThis.RTCPeerConnection;
  mock.timers.reset();
});

test('every ICE URL goes in one entry, and an empty list gives no ICE server at all', () => {
  assert.deepEqual(connection({ ice: ['stun:a:3478', 'turn:b:3478'] }).pc.config,
    { iceServers: [{ urls: ['stun:a:3478', 'turn:b:3478'] }] });
  assert.deepEqual(connection().pc.config, { iceServers: [] });
  assert.deepEqual(Object.keys(connection().pc.channels), ['control', 'screen', 'file'], 'in this order');
});

test('events flow while it is open and stop at close, whoever asked for it', () => {
  const { conn, pc, events } = connection();
  const { control, screen, file } = pc.channels;
  control.open();
  control.receive('{"t":"msg","text":"oi"}');
  control.receive('not json');
  screen.receive(new ArrayBuffer(6));
  file.receive('{"t":"begin"}');
  pc.state('disconnected');
  assert.deepEqual(events, [['connect'], ['control', { t: 'msg', text: 'oi' }], ['screen', new ArrayBuffer(6)],
    ['file', '{"t":"begin"}'], ['state', 'disconnected']]);

  conn.close();
  assert.equal(pc.closed, true);
  assert.deepEqual([control, screen, file].map((c) => c.readyState), ['closing', 'closing', 'closing']);
  control.onopen();
  control.receive('{"t":"bye"}');
  screen.receive(new ArrayBuffer(6));
  pc.state('failed');
  assert.equal(events.length, 5, 'nothing after close');
});

test('"failed" gives up: one disconnect, everything closed, silence afterwards', () => {
  const { pc, events } = connection();
  pc.state('connecting');
  pc.state('failed');
  pc.channels.control.open();
  pc.state('closed');
  assert.deepEqual(events, [['state', 'connecting'], ['disconnect', 'failed']]);
  assert.equal(pc.closed, true);
});

test('the offer carries the local description; a relay that fails gives up as "server"', async () => {
  const ok = connection();
  await ok.conn.offer();
  assert.deepEqual(ok.signalled, [{ type: 'offer', sdp: 'v=0 offer' }]);
  assert.deepEqual(ok.events, []);
  ok.conn.close();

  const refused = connection({ reply: { ok: false, error: 'local' } });
  await refused.conn.offer();
  assert.deepEqual(refused.events, [['disconnect', 'server']]);
  assert.equal(refused.pc.closed, true);
});

test('closed while the offer is being made: nothing is relayed', async () => {
  const { conn, pc, signalled, events } = connection();
  pc.iceGatheringState = 'gathering';
  const offering = conn.offer();
  await settle();
  conn.close();
  pc.gather();
  await offering;
  assert.deepEqual([signalled, events], [[], []]);
});

test('the offer waits for candidate gathering, 3 s at most', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const early = connection();
  early.pc.iceGatheringState = 'gathering';
  const done = early.conn.offer();
  await settle();
  assert.equal(early.signalled.length, 0);
  early.pc.gather();
  await done;
  assert.equal(early.signalled.length, 1, 'sent as soon as gathering completes');

  const slow = connection();
  slow.pc.iceGatheringState = 'gathering';
  const late = slow.conn.offer();
  await settle();
  mock.timers.tick(2999);
  await settle();
  assert.equal(slow.signalled.length, 0);
  mock.timers.tick(1);
  await late;
  assert.equal(slow.signalled.length, 1, 'sent with what was gathered after 3 s');
  early.conn.close();
  slow.conn.close();
});

test('without a control channel 45 s after the offer it gives up as "timeout"; an open one stops the watchdog', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  const silent = connection();
  await silent.conn.offer();
  mock.timers.tick(44999);
  assert.deepEqual(silent.events, []);
  mock.timers.tick(1);
  assert.deepEqual(silent.events, [['disconnect', 'timeout']]);

  const opened = connection();
  await opened.conn.offer();
  opened.pc.channels.control.open();
  mock.timers.tick(45000);
  assert.deepEqual(opened.events, [['connect']]);
  opened.conn.close();
});

test('only the first answer is applied; one that cannot be applied gives up as "negotiation"', async () => {
  const good = connection();
  await Promise.all([good.conn.answer('v=0 answer'), good.conn.answer('v=0 second')]);
  await good.conn.answer(42);
  assert.deepEqual(good.pc.answers, ['v=0 answer']);
  assert.deepEqual(good.events, []);
  good.conn.close();

  const bad = connection();
  await bad.conn.answer('bad');
  assert.deepEqual(bad.events, [['disconnect', 'negotiation']]);
  assert.equal(bad.pc.closed, true);
});

test('control messages are sent only while the control channel is open', () => {
  const { conn, pc } = connection();
  const control = pc.channels.control;
  conn.send({ t: 'kd', vk: 65, ext: false });
  control.open();
  conn.send({ t: 'ku', vk: 65, ext: false });
  control.send = () => { throw new Error('closing'); };
  conn.send({ t: 'mm', x: 0.5, y: 0.5 });  // dropped like any late message, without throwing
  control.close();
  conn.send({ t: 'bye' });
  // On opening, the page first says what it takes of the screen stream.
  assert.deepEqual(control.sent, [{ t: 'stream', png: true, acks: true, copy: true }, { t: 'ku', vk: 65, ext: false }]);
});

test('closing with a goodbye: silent at once; the control channel closes first, the rest once it has or the time is up', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  for (const otherSideAnswers of [true, false]) {
    const { conn, pc, events } = connection();
    const { control, screen, file } = pc.channels;
    control.open();
    conn.send({ t: 'bye' });
    conn.close(2000);
    control.receive('{"t":"msg","text":"late"}');
    assert.deepEqual([control.readyState, screen.closes, pc.closed], ['closing', undefined, false],
      'the goodbye still has its channel to leave by');
    if (otherSideAnswers) control.closed();
    else mock.timers.tick(2000);
    assert.deepEqual([screen.closes, file.closes, pc.closed], [1, 1, true], `answered: ${otherSideAnswers}`);
    control.closed();
    mock.timers.tick(2000);
    assert.deepEqual([screen.closes, file.closes], [1, 1], 'closed once');
    assert.deepEqual(events, [['connect']]);
    assert.deepEqual(control.sent, [{ t: 'stream', png: true, acks: true, copy: true }, { t: 'bye' }]);
  }
});
