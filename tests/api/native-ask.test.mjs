// The native yes/no box that asks when the page has not shown a request within 6 s, on a real X
// display.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { startSignalServer } from '../lib/signal-server.mjs';
import { startXvfb, xdotool } from '../lib/xvfb.mjs';
import { startProgram, sleep, waitFor } from '../lib/program.mjs';

const run = promisify(execFile);
const server = await startSignalServer();
const x = await startXvfb();
after(async () => { await server.stop(); await x.stop(); });

async function online(opts = {}) {
  const p = await startProgram({ server: server.url, ...opts });
  p.page = p.events();
  p.id = (await p.page.nextState((s) => s.id && s.online)).id;
  return p;
}

// Shown windows only: the program's tray icon, not embedded in any tray on this display, is an
// unmapped window of the same title.
const boxes = async () => (await xdotool(x.display, 'search', '--onlyvisible', '--name', '^Acesso Remoto$').catch(() => '')).trim().split('\n').filter(Boolean);

test('an unseen request is asked in a box after 6 s; "Sim" grants files and admin', { timeout: 40000 }, async () => {
  const [client, tech] = await Promise.all([online({ env: x.env }), online({ edition: 'suporte' })]);
  await client.post('settings', { name: 'Caixa' });
  await tech.post('signal', { to: client.id, msg: { type: 'request' } });
  const t0 = Date.now();
  await client.page.nextState((s) => s.prompt, 10000);
  const [win] = await waitFor(async () => { const b = await boxes(); return b.length ? b : null; }, { timeout: 10000, what: 'the box' });
  assert.ok(Date.now() - t0 > 5000, 'not before 6 s');
  const state = await run('xprop', ['-display', x.display, '-id', win, '_NET_WM_STATE']);
  assert.match(state.stdout, /_NET_WM_STATE_ABOVE/, 'the box asks to stay above other windows');
  // "Não" is the default button, first in the row: Return on the focused box would refuse. Click
  // "Sim", the last button, at the bottom right corner.
  await xdotool(x.display, 'windowactivate', '--sync', win).catch(() => {});
  const geo = await xdotool(x.display, 'getwindowgeometry', '--shell', win);
  const g = Object.fromEntries(geo.trim().split('\n').map((l) => l.split('=')));
  await xdotool(x.display, 'mousemove', '--window', win, String(Number(g.WIDTH) - 40), String(Number(g.HEIGHT) - 22), 'click', '1');
  const sig = await tech.page.next((f) => f.data?.kind === 'signal', 10000).then((f) => f.data);
  assert.deepEqual(sig.msg, { admin: true, files: true, type: 'accept' });
  await Promise.all([client.stop(), tech.stop()]);
});

test('a request the page showed in time is never asked in a box', { timeout: 30000 }, async () => {
  const [client, tech] = await Promise.all([online({ env: x.env }), online({ edition: 'suporte' })]);
  await tech.post('signal', { to: client.id, msg: { type: 'request' } });
  const { reqId } = (await client.page.nextState((s) => s.prompt, 10000)).prompt;
  await client.post('seen', { reqId });
  await sleep(8000);
  assert.deepEqual(await boxes(), []);
  await client.post('prompt', { reqId, accept: false });
  await Promise.all([client.stop(), tech.stop()]);
});
