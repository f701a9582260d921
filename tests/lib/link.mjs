// Two computers joined by an emulated link of the kind people have (tests/e2e/link-emulator): the
// host computer (the client edition, on a private Xvfb) in a network of its own, the technician
// (the support edition, its page in Chromium) and brevanto-signal in this process's network. All
// the session's traffic, signalling included, crosses the link; the client's local interface is
// reached through a pipe into its network (only that port), as the tests' own hands are not part
// of any link. Call from inside a network namespace of the caller's own (netns.mjs); needs root.
//
//   this network 198.18.3.1 ⇄ link ⇄ 198.18.3.2 the host computer's
import { execFile, spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import readline from 'node:readline';
import { promisify } from 'node:util';

import { launchBrowser, openPage, startIsolated } from './browser.mjs';
import { askAndAccept } from './connected-pages.mjs';
import { buildDir, waitFor } from './program.mjs';
import { startSignalServer } from './signal-server.mjs';
import { holder, inside } from './split-network.mjs';
import { startXvfb } from './xvfb.mjs';

const run = promisify(execFile);
export const technicianAddress = '198.18.3.1';
export const hostAddress = '198.18.3.2';

// Rates each way in kbit/s, the round-trip time, and the share of packets lost each way.
export const linkProfiles = {
  '20mbit': { upKbit: 20000, downKbit: 20000, rttMs: 20, loss: 0 },
  '4mbit': { upKbit: 4000, downKbit: 4000, rttMs: 40, loss: 0 },
  '1mbit': { upKbit: 1000, downKbit: 1000, rttMs: 80, loss: 0.01 },
};

const freePort = () => new Promise((resolve) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});

// The host computer's network and the link to it. Returns {host, stop()}, host as inside() gives.
export async function linkNetwork({ upKbit, downKbit, rttMs, loss, queueMs = 100 }) {
  const child = await holder();
  const servers = [];
  const host = inside(child, servers);
  const emulator = spawn(path.join(buildDir, 'bin', 'link-emulator'), ['--peer', `/proc/${child.pid}/ns/net`,
    '--here', 'lnk0', '--there', 'lnk1', '--up-kbit', String(upKbit), '--down-kbit', String(downKbit),
    '--rtt-ms', String(rttMs), '--loss', String(loss), '--queue-ms', String(queueMs)], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => emulator.once('exit', resolve));
  // Its TUN device goes with the process: a next link may take the name once it has exited.
  const stop = async () => {
    for (const s of servers) s.close();
    emulator.kill('SIGKILL');
    child.kill('SIGKILL');
    await exited;
  };
  try {
    const lines = readline.createInterface({ input: emulator.stdout });
    await new Promise((resolve, reject) => {
      lines.once('line', (l) => (l === 'ready' ? resolve() : reject(new Error(`link-emulator: ${l}`))));
      emulator.once('exit', (code) => reject(new Error(`link-emulator ended (${code})`)));
    });
    await run('sh', ['-ec', `ip addr add ${technicianAddress} peer ${hostAddress} dev lnk0 && ip link set lnk0 up`]);
    await host.sh(`
      ip link set lo up
      ip addr add ${hostAddress} peer ${technicianAddress} dev lnk1 && ip link set lnk1 up`);
  } catch (e) {
    await stop();
    throw e;
  }
  return { host, stop };
}

// A session over the link: the signalling server, both programs, the technician's page asking and
// the client's page accepting, then the picture shown, as tests/lib/connected-pages.mjs does on
// loopback (with its `window.tabs` and `window.sent` in the technician's page). Returns
// {client, tech, viewer, clientPage, clientId, xvfb, stop()}. `clientEnv` adds to the client
// program's environment.
export async function startLinkedPages({ profile, screen = '800x600x24', clientEnv = {}, viewerInit }) {
  const c = {};
  const live = [];
  c.stop = async () => {
    for (const stop of live.splice(0).reverse()) await stop().catch(() => {});
  };
  try {
    const network = await linkNetwork(profile);
    live.push(async () => network.stop());
    c.xvfb = await startXvfb({ screen });
    live.push(() => c.xvfb.stop());
    const server = await startSignalServer({ host: technicianAddress });
    live.push(() => server.stop());
    const port = await freePort();
    await network.host.forward(port);
    c.client = await startIsolated({ edition: 'cliente', server: server.url, env: { DISPLAY: c.xvfb.display, ...clientEnv },
      wrap: network.host.wrap, args: ['--background', `--port=${port}`] });
    live.push(() => c.client.stop());
    c.tech = await startIsolated({ edition: 'suporte', server: server.url, env: { DISPLAY: '' } });
    live.push(() => c.tech.stop());
    await c.client.post('setup', {});
    await c.tech.post('setup', {});
    c.browser = await launchBrowser({ rtc: true });
    live.push(() => c.browser.close());
    c.clientId = await waitFor(() => c.client.config().id, { what: 'client identity', timeout: 30_000 });
    c.viewer = await openPage(c.browser, c.tech, { edition: 'suporte', init: viewerInit });
    c.clientPage = await openPage(c.browser, c.client);
    await c.viewer.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 30_000 });
    // The first picture crosses the link.
    await askAndAccept(c, { timeout: 30_000 });
  } catch (e) {
    await c.stop();
    throw e;
  }
  return c;
}
