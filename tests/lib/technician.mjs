// A technician's side of the signalling exchange, straight against brevanto-signal: registers an
// identity, polls it in the background (so it stays online), sends messages, and waits for the
// ones that come back. What a support edition's viewer page does through its own program.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { slowness } from './program.mjs';
import { post } from './signal-server.mjs';

const b64 = (obj) => Buffer.from(JSON.stringify(obj)).toString('base64');

export class Technician {
  static async register(url, name = 'Técnico de teste') {
    const secret = randomBytes(32).toString('hex');
    const r = await post(url, { a: 'register', id: '', secret, name });
    if (!r.body?.ok) throw new Error(`register failed: ${JSON.stringify(r.body)}`);
    const t = new Technician(url, r.body.id, secret, name);
    t.#pollLoop();
    return t;
  }

  constructor(url, id, secret, name) {
    Object.assign(this, { url, id, secret, name });
    this.inbox = [];     // {from, msg, at}, in arrival order, not yet taken
    this.received = [];  // everything ever received
    this.waiters = [];
    this.stopped = false;
  }

  async #pollLoop() {
    while (!this.stopped) {
      try {
        const r = await post(this.url, { a: 'poll', id: this.id, secret: this.secret });
        for (const m of r.body?.msgs ?? []) {
          const item = { from: m.from, name: m.name, msg: JSON.parse(Buffer.from(m.msg, 'base64').toString('utf8')), at: Date.now() };
          this.inbox.push(item);
          this.received.push(item);
        }
        this.waiters.splice(0).forEach((w) => w());
      } catch { /* the server is going away: the loop ends with stop() */ }
      await new Promise((r) => setTimeout(r, 150));
    }
  }

  async send(to, msg) {
    const r = await post(this.url, { a: 'send', id: this.id, secret: this.secret, to, msg: b64(msg) });
    if (!r.body?.ok) throw new Error(`send failed: ${JSON.stringify(r.body)}`);
  }

  // The next message from `from` of `type`, taken from the inbox.
  async next(type, { from, timeout = 15_000 * slowness } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const i = this.inbox.findIndex((m) => m.msg?.type === type && (!from || m.from === from));
      if (i >= 0) return this.inbox.splice(i, 1)[0];
      const left = end - Date.now();
      if (left <= 0) throw new Error(`no "${type}" message for ${this.id} within ${timeout} ms`);
      await new Promise((r) => {
        const t = setTimeout(r, left);
        this.waiters.push(() => { clearTimeout(t); r(); });
      });
    }
  }

  stop() { this.stopped = true; }
}

// The whole consent: the technician asks, the controlled computer's page accepts, "accept" comes
// back. `events` is the program's event stream (EventReader). `commit`: the request's commitment
// to the viewer's certificate (without one the request is an older page's).
export async function grantAccess(prog, events, tech, hostId, { files = true, admin = true, commit } = {}) {
  await tech.send(hostId, commit ? { type: 'request', commit } : { type: 'request' });
  const state = await events.nextState((s) => s.prompt?.from === tech.id, 15_000);
  const reply = await prog.post('prompt', { reqId: state.prompt.reqId, accept: true, files, admin });
  if (!reply?.ok) throw new Error(`prompt answer refused: ${JSON.stringify(reply)}`);
  return tech.next('accept', { from: hostId });
}

// An accept as it comes, with the certificate it promises and what vouches for it checked and taken off:
// what is left are the rights granted.
export function grantedBy(accept) {
  const { fingerprint, key, signature, ...rest } = accept;
  assert.match(fingerprint, /^sha-256 ([0-9A-F]{2}:){31}[0-9A-F]{2}$/, 'the accept promises a certificate');
  // The computer's key (a P-256 point) and its signature (r and s), both base64.
  assert.equal(Buffer.from(key, 'base64').length, 65, 'the accept names the computer\'s key');
  assert.equal(Buffer.from(signature, 'base64').length, 64, 'the accept signs the certificate');
  return rest;
}
