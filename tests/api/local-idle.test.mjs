// Idle connections to the local server are closed after its 30 s request limit; an open event
// stream, idle by nature, is not. A file of its own so that its wait runs beside the others.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { once } from 'node:events';
import { startProgram } from '../lib/program.mjs';

const p = await startProgram();
after(() => p.stop());

test('a connection that sends no request is closed after 30 s; an event stream stays', { timeout: 90000 }, async () => {
  const stream = p.events();
  await stream.nextState();
  const silent = net.connect(p.port, '127.0.0.1');
  await once(silent, 'connect');
  const start = Date.now();
  // Half a request: a slow client is held to the same limit.
  const slow = net.connect(p.port, '127.0.0.1');
  await once(slow, 'connect');
  slow.write(`GET /${p.token}/api/ping HTTP/1.1\r\nHost: ${p.host}\r\n`);
  slow.on('data', () => assert.fail('a half request was answered'));
  await Promise.all([once(silent, 'close'), once(slow, 'close')]);
  const waited = (Date.now() - start) / 1000;
  assert.ok(waited > 25 && waited < 60, `closed after ${waited} s`);
  await p.post('settings', { background: true });
  await stream.nextState();
  stream.close();
});
