// The program against the real signalling server, seen through a recording pass-through: the
// registration, the poll cadence, refusals and odd replies. The server here answers every poll at
// once (--hold 0), as one from before held polls does; the last tests hold them.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import path from 'node:path';
import { post, startSignalServer } from '../lib/signal-server.mjs';
import { startRecordingProxy, intervals } from '../lib/recording-proxy.mjs';
import { startProgram, sleep, tempDir, waitFor } from '../lib/program.mjs';

const server = await startSignalServer({ args: ['--hold', '0'] });
after(() => server.stop());

async function withProgram(opts, fn) {
  const proxy = await startRecordingProxy(server.url);
  const p = await startProgram({ server: proxy.url, ...opts });
  try {
    await fn(p, proxy);
  } finally {
    await p.stop();
    await proxy.close();
  }
}

const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64');

// The next poll is answered with these entries instead of the server's; resolves once it was.
function deliverOnce(proxy, msgs) {
  return new Promise((resolve) => {
    proxy.intercept = (b) => {
      if (b?.a !== 'poll') return undefined;
      proxy.intercept = null;
      setTimeout(resolve, 0);
      return { body: { ok: true, msgs } };
    };
  });
}

test('the first registration stores the identity before any poll', async () => {
  await withProgram({}, async (p, proxy) => {
    const page = p.events();
    const s = await page.nextState((s) => s.id !== '' && s.online);
    assert.match(s.id, /^[1-9]\d{8}$/);
    assert.equal(p.config().id, s.id);
    const [first, second] = proxy.requests;
    assert.equal(first.body.a, 'register');
    assert.equal(first.body.id, '');
    assert.equal(first.body.secret, p.config().secret);
    assert.equal(first.body.name, p.config().name);
    assert.equal(first.userAgent, 'BrevantoRemote/1.0.0');
    assert.equal(second.body.a, 'poll');
    assert.equal(second.body.id, s.id);
    page.close();
  });
});

test('"auth" leads to a new registration 4 s later; any other text keeps polling', { timeout: 60000 }, async () => {
  const cases = [
    { error: 'auth', next: 'register' },
    { error: 'Auth', next: 'poll' },
    { error: 'auth ', next: 'poll' },
    { error: 'recusado', next: 'poll' },
  ];
  await Promise.all(cases.map((c) => withProgram({}, async (p, proxy) => {
    await waitFor(() => proxy.of('poll').length >= 1, { what: 'first poll' });
    let refused = 0;
    proxy.intercept = (b) => (b?.a === 'poll' && refused++ === 0 ? { body: { ok: false, error: c.error } } : undefined);
    const t0 = Date.now();
    await waitFor(() => proxy.requests.filter((r) => r.t > t0).length >= 2, { timeout: 10000, what: 'the request after the refusal' });
    const [refusedReq, next] = proxy.requests.filter((r) => r.t > t0);
    assert.equal(refusedReq.body.a, 'poll', c.error);
    assert.equal(next.body.a, c.next, c.error);
    const gap = next.t - refusedReq.t;
    assert.ok(gap > 3700 && gap < 5000, `${c.error}: ${gap} ms`);
    if (c.next === 'register') assert.equal(next.body.id, p.config().id);
    assert.ok(p.log().includes(`consulta: ${c.error}`.trimEnd()), c.error);
  })));
});

test('odd replies: HTML, an error without text, a bad entry, status 500 with a good body', { timeout: 60000 }, async () => {
  await withProgram({}, async (p, proxy) => {
    const page = p.events();
    await page.nextState((s) => s.online);
    const replies = [
      { status: 502, body: '<html>Bad Gateway</html>' },
      { body: { ok: false } },
      { body: { ok: true, msgs: [{ from: '123456789', name: 'x', msg: 7 }] } },
      { status: 500, body: { ok: true, msgs: [] } },
    ];
    let i = 0;
    proxy.intercept = (b) => (b?.a === 'poll' && i < replies.length ? replies[i++] : undefined);
    await page.nextState((s) => !s.online, 10000);
    await page.nextState((s) => s.online, 20000);  // the 500 with a good body is a success
    const lines = p.log().split('\n').filter((l) => / consulta:/.test(l));
    assert.equal(lines.length, 3);
    assert.match(lines[0], / consulta: resposta inválida do servidor$/);
    assert.match(lines[1], / consulta:$/);
    assert.match(lines[2], / consulta: resposta inválida do servidor$/);
    page.close();
  });
});

test('an entry that is not base64 is dropped; the next one is still handled', async () => {
  await withProgram({}, async (p, proxy) => {
    const page = p.events();
    await page.nextState((s) => s.online);
    deliverOnce(proxy, [
      { from: '111111111', name: 'Primeiro', msg: '!!not base64!!' },
      { from: '222222222', name: 'Segundo', msg: b64({ type: 'request' }) },
    ]);
    const s = await page.nextState((s) => s.prompt);
    assert.equal(s.prompt.from, '222222222');
    assert.equal(s.prompt.name, 'Segundo');
    assert.match(s.prompt.reqId, /^[0-9a-f]{16}$/);
    page.close();
  });
});

test('a message whose sender is not an identity is dropped', async () => {
  await withProgram({}, async (p, proxy) => {
    const page = p.events();
    await page.nextState((s) => s.online);
    const delivered = deliverOnce(proxy, [
      { from: '--port=1', name: 'x', msg: b64({ type: 'request' }) },
      { from: '12345678', name: 'x', msg: b64({ type: 'request' }) },
    ]);
    await delivered;
    await sleep(1500);
    assert.equal((await p.post('seen', {})).ok, true);
    assert.equal(page.frames.some((f) => f.data?.prompt), false);
    page.close();
  });
});

test('polls come every 3 s when quiet and every 0.6 s for 40 s after a message', { timeout: 90000 }, async () => {
  const target = await startProgram({ server: server.url });
  try {
    const targetId = (await target.events().nextState((s) => s.id)).id;
    await withProgram({ edition: 'suporte' }, async (p, proxy) => {
      await waitFor(() => proxy.of('poll').length >= 3, { timeout: 15000, what: 'quiet polls' });
      const quiet = intervals(proxy.of('poll').slice(-3));
      for (const gap of quiet) assert.ok(gap > 2800 && gap < 5000, `quiet gap ${gap}`);
      // A message out: the pace goes up for 40 s. Each gap is the 0.6 s pause plus one exchange,
      // which a loaded machine stretches now and then, so the typical gap is what is checked.
      const sentAt = Date.now();
      assert.deepEqual(await p.post('signal', { to: targetId, msg: { type: 'hello' } }), { ok: true });
      await sleep(10000);
      const busy = intervals(proxy.of('poll', sentAt + 3500));
      assert.ok(busy.length >= 4, `${busy.length} fast polls`);
      for (const gap of busy) assert.ok(gap > 500, `busy gap ${gap}`);
      const median = [...busy].sort((a, b) => a - b)[busy.length >> 1];
      assert.ok(median < 1500, `typical busy gap ${median} (${busy.join(', ')})`);
      await sleep(45000);
      const after = intervals(proxy.of('poll', sentAt + 44000));
      assert.ok(after.length >= 1);
      for (const gap of after) assert.ok(gap > 2800, `slow again: ${gap}`);
    });
  } finally {
    await target.stop();
  }
});

test('polls stay at 0.6 s while an access request waits, past the 40 s after it came', { timeout: 90000 }, async () => {
  await withProgram({}, async (p, proxy) => {
    const page = p.events();
    await page.nextState((s) => s.online);
    const delivered = deliverOnce(proxy, [{ from: '123456789', name: 'Suporte', msg: b64({ type: 'request' }) }]);
    await delivered;
    const at = Date.now();
    await page.nextState((s) => s.prompt);
    // The request's 40 s are over; the prompt's 60 s are not.
    await sleep(54000 - (Date.now() - at));
    const waiting = intervals(proxy.of('poll', at + 42000));
    assert.ok(waiting.length >= 4, `${waiting.length} polls while the prompt waits`);
    const median = [...waiting].sort((a, b) => a - b)[waiting.length >> 1];
    assert.ok(median < 1500, `typical gap ${median} (${waiting.join(', ')})`);
    page.close();
  });
});

test('a registration answered with the identity already kept rewrites nothing', async () => {
  const home = tempDir();
  const first = await startProgram({ home, server: server.url });
  await first.events().nextState((s) => s.id && s.online);
  await first.stop();
  const configFile = path.join(home, 'config.json');
  // The start itself writes the file back once, as it read it.
  const again = await startProgram({ home, server: server.url });
  const before = statSync(configFile).mtimeMs;
  try {
    const page = again.events();
    await page.nextState((s) => s.id && s.online);
    page.close();
    assert.equal(statSync(configFile).mtimeMs, before);
  } finally {
    await again.stop();
  }
});

test('losing the server turns online off once and back on at the first good poll', { timeout: 40000 }, async () => {
  await withProgram({}, async (p, proxy) => {
    const page = p.events();
    await page.nextState((s) => s.online);
    let down = true;
    proxy.intercept = (b) => (down ? { status: 503, body: 'down' } : undefined);
    await page.nextState((s) => !s.online, 10000);
    await sleep(9000);
    assert.equal(page.frames.filter((f) => f.data?.kind === 'state').length, 0, 'one state while offline');
    assert.ok(p.log().split('\n').filter((l) => / consulta:/.test(l)).length >= 2);
    down = false;
    await page.nextState((s) => s.online, 10000);
    page.close();
  });
});

test('a server that holds polls: after the first, each poll offers 25 s, the next follows at once, and a message ends the wait', { timeout: 90000 }, async () => {
  const holding = await startSignalServer();
  const proxy = await startRecordingProxy(holding.url);
  const p = await startProgram({ server: proxy.url });
  try {
    const { id } = await p.events().nextState((s) => s.id && s.online);
    await waitFor(() => proxy.of('poll').length >= 3, { timeout: 40000, what: 'a third poll' });
    const [first, second, third] = proxy.of('poll');
    // The first is answered at once, so the program is online from the start; the second follows
    // at the usual pace.
    assert.equal(first.body.wait, undefined);
    assert.ok(second.t - first.t < 4500, `the second poll ${second.t - first.t} ms after the first`);
    assert.equal(second.body.wait, 25);
    assert.ok(third.t - second.t > 24000, `the second poll was held ${third.t - second.t} ms`);

    const sender = (await post(holding.url, { a: 'register', id: '', secret: 's'.repeat(32), name: 'Técnico' })).body;
    const sentAt = Date.now();
    assert.deepEqual((await post(holding.url, { a: 'send', id: sender.id, secret: 's'.repeat(32), to: id, msg: b64({ type: 'hello' }) })).body, { ok: true });
    // The held poll ends with the message; its successor is asked for straight away.
    await waitFor(() => proxy.of('poll', sentAt).length >= 1, { timeout: 5000, what: 'the poll after the message' });
    assert.ok(proxy.of('poll', sentAt)[0].t - sentAt < 2000);
  } finally {
    await p.stop();
    await proxy.close();
    await holding.stop();
  }
});
