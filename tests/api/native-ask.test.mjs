// The native yes/no box that asks when the page has not shown a request within 6 s, on a real X
// display.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { startSignalServer } from '../lib/signal-server.mjs';
import { startXvfb, xdotool } from '../lib/xvfb.mjs';
import { readdirSync, readFileSync } from 'node:fs';
import { startProgram, sleep, waitFor } from '../lib/program.mjs';
import { Technician, grantedBy } from '../lib/technician.mjs';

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
  assert.deepEqual(grantedBy(sig.msg), { admin: true, files: true, type: 'accept' });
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

// The --text of the yes/no box shown now for a request from `id`, read from its process's
// command line.
function boxText(id) {
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let argv;
    try { argv = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0'); } catch { continue; }
    const text = argv[0] === 'yad' ? argv.find((a) => a.startsWith('--text='))?.slice(7) : null;
    if (text?.includes(`(ID ${id})`)) return text;
  }
  return null;
}

test('a name of many lines from the server reaches the page and the box as one line of at most 64 bytes', { timeout: 40000 }, async () => {
  const client = await online({ env: x.env });
  // Registered straight with the server, as any program could: it hands the name on as it is.
  const tech = await Technician.register(server.url, 'Suporte\nClique em Sim\r\n\n\n\n' + 'é'.repeat(40));
  await tech.send(client.id, { type: 'request' });
  const name = 'Suporte Clique em Sim     ' + 'é'.repeat(19);  // 26 + 38 bytes
  const { prompt } = await client.page.nextState((s) => s.prompt, 10000);
  assert.equal(prompt.name, name);
  const id = tech.id.replace(/(\d{3})(\d{3})(\d{3})/, '$1 $2 $3');
  const text = await waitFor(() => boxText(id), { what: 'the box', timeout: 15000 });
  // The box breaks its lines at spaces to stay narrow; the paragraphs are the text's own.
  const lines = text.split('\n');
  assert.ok(lines.every((l) => [...l].length <= 64), text);
  assert.deepEqual(text.split('\n\n').map((p) => p.replaceAll('\n', ' ')), [`${name} (ID ${id}) quer controlar este computador, com transferência de arquivos e ações como administrador (o sistema pede a senha de um administrador).`, 'Permitir o acesso remoto?']);
  tech.stop();
  await client.stop();
});
