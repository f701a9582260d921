// Access requests between two real programs through the real signalling server: the prompt, its
// answers, the time-out, busy and duplicate requests, and the acceptance after an elevated restart.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSignalServer } from '../lib/signal-server.mjs';
import { startProgram, sleep, waitFor, tempDir } from '../lib/program.mjs';
import { grantedBy } from '../lib/technician.mjs';

const server = await startSignalServer();
after(() => server.stop());

// A program registered with the server, with one page open on its event stream.
async function online(opts = {}) {
  const p = await startProgram({ server: server.url, ...opts });
  p.page = p.events();
  p.id = (await p.page.nextState((s) => s.id && s.online)).id;
  return p;
}

const signals = (tech, from) => tech.page.next((f) => f.data?.kind === 'signal' && f.data.from === from, 15000).then((f) => f.data);

test('a request shows the prompt; the answer with the user\'s ticks reaches the technician', async () => {
  const [client, tech] = await Promise.all([online(), online({ edition: 'suporte' })]);
  await tech.post('settings', { name: 'Técnico' });
  await tech.page.nextState((s) => s.name === 'Técnico');
  await sleep(1000);  // the new name reaches the server
  assert.deepEqual(await tech.post('signal', { to: client.id, msg: { type: 'request' } }), { ok: true });
  const s = await client.page.nextState((s) => s.prompt, 10000);
  assert.deepEqual(Object.keys(s.prompt), ['reqId', 'from', 'name', 'left']);
  assert.ok(s.prompt.left > 50000 && s.prompt.left <= 60000, `${s.prompt.left} ms left`);
  assert.equal(s.prompt.from, tech.id);
  assert.equal(s.prompt.name, 'Técnico');
  assert.deepEqual(await client.post('prompt', { reqId: s.prompt.reqId, accept: true, files: false, admin: true }), { ok: true });
  assert.equal((await client.page.nextState()).prompt, null);
  const sig = await signals(tech, client.id);
  assert.deepEqual(grantedBy(sig.msg), { admin: true, files: false, type: 'accept' });
  assert.equal(sig.name, client.config().name);
  assert.deepEqual(Object.keys(sig), ['from', 'kind', 'msg', 'name']);
  // A late answer to the settled request does nothing.
  assert.deepEqual(await client.post('prompt', { reqId: s.prompt.reqId, accept: false }), { ok: true });
  await Promise.all([client.stop(), tech.stop()]);
});

test('a refusal, a busy computer and a duplicate request', async () => {
  const [client, tech, other] = await Promise.all([online(), online({ edition: 'suporte' }), online({ edition: 'suporte' })]);
  await tech.post('signal', { to: client.id, msg: { type: 'request' } });
  const first = (await client.page.nextState((s) => s.prompt, 10000)).prompt;
  // The same technician again: no reply, same request.
  await tech.post('signal', { to: client.id, msg: { type: 'request' } });
  // Another technician meanwhile: busy.
  await other.post('signal', { to: client.id, msg: { type: 'request' } });
  const busy = await signals(other, client.id);
  assert.deepEqual(busy.msg, { reason: 'O computador está respondendo a outro pedido.', type: 'reject' });
  await sleep(1500);
  assert.equal(client.page.frames.some((f) => f.data?.prompt && f.data.prompt.reqId !== first.reqId), false);
  assert.equal(tech.page.frames.some((f) => f.data?.kind === 'signal'), false, 'no reply to the duplicate');
  await client.post('prompt', { reqId: first.reqId, accept: false, files: true, admin: true });
  const refused = await signals(tech, client.id);
  assert.deepEqual(refused.msg, { reason: 'O acesso foi recusado.', type: 'reject' });
  await Promise.all([client.stop(), tech.stop(), other.stop()]);
});

// The 60 s refusal and the end of the 120 s window are rules in time, tested on a clock of their
// own in tests/unit (consent_test.cpp, access_test.cpp).
test('after an elevated restart the technician is let back in once', async () => {
  const tech = await online({ edition: 'suporte' });
  const home = tempDir();
  const first = await online({ home });
  const clientId = first.id;
  await first.stop();
  const args = ['--background', `--elevated-for=${tech.id}`, '--elevated-files=true', '--port=0'];
  const client = await online({ home, args });
  assert.equal(client.id, clientId);
  await tech.post('signal', { to: clientId, msg: { type: 'request' } });
  const sig = await signals(tech, clientId);
  assert.deepEqual(grantedBy(sig.msg), { admin: true, files: true, type: 'accept' });
  assert.equal(client.page.frames.some((f) => f.data?.prompt), false, 'no prompt');
  // Only once: the next request is asked as usual.
  await tech.post('signal', { to: clientId, msg: { type: 'request' } });
  const asked = (await client.page.nextState((s) => s.prompt, 10000)).prompt;
  await client.post('prompt', { reqId: asked.reqId, accept: false });
  await signals(tech, clientId);
  await Promise.all([client.stop(), tech.stop()]);
});

test('a technician who cancels closes its prompt, which says so, and another cannot', async () => {
  const [client, tech, other] = await Promise.all([online(), online({ edition: 'suporte' }), online({ edition: 'suporte' })]);
  await tech.post('signal', { to: client.id, msg: { type: 'request' } });
  await client.page.nextState((s) => s.prompt, 10000);
  // Another technician's cancel leaves the prompt open: its next request still finds it busy.
  await other.post('signal', { to: client.id, msg: { type: 'cancel' } });
  await other.post('signal', { to: client.id, msg: { type: 'request' } });
  assert.equal((await signals(other, client.id)).msg.reason, 'O computador está respondendo a outro pedido.');
  await tech.post('signal', { to: client.id, msg: { type: 'cancel' } });
  const closed = await client.page.nextState((s) => !s.prompt, 10000);
  assert.equal(closed.alert, 'O técnico cancelou o pedido.');
  await Promise.all([client.stop(), tech.stop(), other.stop()]);
});

test('--elevated-for in a process that is not elevated lets nobody in unasked', async () => {
  const tech = await online({ edition: 'suporte' });
  // Started by any process of the user, as that user: nobody in a user namespace of its own.
  const wrap = ['unshare', '--user', '--map-user=65534', '--map-group=65534', '--'];
  const client = await online({ wrap, args: ['--background', `--elevated-for=${tech.id}`, '--elevated-files=true', '--port=0'] });
  await tech.post('signal', { to: client.id, msg: { type: 'request' } });
  const asked = (await client.page.nextState((s) => s.prompt, 10000)).prompt;
  assert.equal(asked.from, tech.id);
  assert.equal(tech.page.frames.some((f) => f.data?.kind === 'signal'), false, 'no accept');
  await client.post('prompt', { reqId: asked.reqId, accept: false });
  assert.deepEqual((await signals(tech, client.id)).msg, { reason: 'O acesso foi recusado.', type: 'reject' });
  await Promise.all([client.stop(), tech.stop()]);
});

test('the signal endpoint reports the server\'s refusals', async () => {
  const [tech, gone] = await Promise.all([online({ edition: 'suporte' }), online()]);
  await gone.stop();
  const cases = [
    { to: '100000000', error: 'destino' },
  ];
  for (const c of cases) assert.deepEqual(await tech.post('signal', { to: c.to, msg: { type: 'request' } }), { error: c.error, ok: false });
  // A computer that stopped polling is offline once 15 s have passed.
  await waitFor(async () => (await tech.post('signal', { to: gone.id, msg: { type: 'request' } })).error === 'offline', { timeout: 25000, every: 1000, what: 'offline' });
  await tech.stop();
});

test('accept, answer and reject reach only the support edition\'s pages', async () => {
  const [client, tech] = await Promise.all([online(), online({ edition: 'suporte' })]);
  // The client edition cannot send through its own endpoint: the technician sends to the client.
  for (const type of ['accept', 'answer', 'reject']) await tech.post('signal', { to: client.id, msg: { type } });
  await client.post('settings', {});  // something that is broadcast, to read the stream up to here
  await sleep(3000);
  assert.equal(client.page.frames.some((f) => f.data?.kind === 'signal'), false);
  // And the support edition forwards them even with no session open for that computer.
  const back = await online({ edition: 'suporte' });
  await back.post('signal', { to: tech.id, msg: { type: 'answer', sdp: 'v=0' } });
  const sig = await signals(tech, back.id);
  assert.deepEqual(sig.msg, { sdp: 'v=0', type: 'answer' });
  await Promise.all([client.stop(), tech.stop(), back.stop()]);
});
