// Two computers whose networks reach only a third one, where coturn (from Debian) and
// brevanto-signal run: the host computer (the client edition, on a private Xvfb) in one network,
// the technician (the support edition, its page in Chromium) in this process's own. Used by the
// relay's test and its benchmark; call from inside a network namespace of the caller's own
// (netns.mjs), as splitNetwork needs.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createHmac, randomBytes } from 'node:crypto';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { launchBrowser, openPage, startIsolated } from './browser.mjs';
import { waitFor } from './program.mjs';
import { startSignalServer } from './signal-server.mjs';
import { hostAddress, hostGateway, relayIPv6, serviceAddress, splitNetwork, technicianAddress, technicianGateway } from './split-network.mjs';
import { startXvfb } from './xvfb.mjs';

export { hostAddress, hostGateway, serviceAddress, technicianAddress, technicianGateway };

// What the relay may reach and spend, as server/README.md's command sets it: no peer in a private,
// link-local or unspecified range (coturn itself refuses loopback, and 0.0.0.0 and :: with it; a
// range given as starting at :: would make coturn 4.6 refuse every IPv4 peer too), a few
// allocations per user,
// and a bandwidth per allocation (2.5 MB/s) reserved out of a total (125 MB/s, about 1 Gbit/s).
export const relayPolicy = [
  '--denied-peer-ip=0.0.0.0-0.255.255.255', '--denied-peer-ip=10.0.0.0-10.255.255.255',
  '--denied-peer-ip=172.16.0.0-172.31.255.255', '--denied-peer-ip=192.168.0.0-192.168.255.255',
  '--denied-peer-ip=169.254.0.0-169.254.255.255',
  '--denied-peer-ip=fc00::-fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff',
  '--denied-peer-ip=fe80::-febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff', '--no-multicast-peers',
  '--user-quota=12', '--total-quota=1000', '--max-bps=2500000', '--bps-capacity=125000000',
];

const freePort = () => new Promise((resolve) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});

// Returns {network, xvfb, connect({relay}), credentials(id), closeSessions(), stop()}. connect starts a
// signalling server (handing out the relay's credentials when relay is true), both programs and
// the technician's browser, types the client's ID and accepts on the client's side; it returns
// {client, tech, viewer, received} (received: the folder where the client saves pushed files).
// credentials(id) are the relay's user name and password for that identity, as brevanto-signal
// hands them out. closeSessions stops what connect started; stop ends everything.
export async function startRelayWorld({ screen }) {
  const network = await splitNetwork();
  const live = [];
  let coturn, xvfb;
  const dir = mkdtempSync(path.join(os.tmpdir(), 'brevanto-turn-'));
  const closeSessions = async () => {
    for (const stop of live.splice(0).reverse()) await stop().catch(() => {});
  };
  const stop = async () => {
    await closeSessions();
    await xvfb?.stop();
    coturn?.kill('SIGKILL');
    network.stop();
    rmSync(dir, { recursive: true, force: true });
  };
  const secretFile = path.join(dir, 'segredo');
  const secret = randomBytes(24).toString('hex');
  try {
    writeFileSync(secretFile, `${secret}\n`, { mode: 0o600 });
    coturn = spawn(network.relay.wrap[0], [...network.relay.wrap.slice(1), '/usr/bin/turnserver', '-n',
      '--listening-ip', serviceAddress, '--relay-ip', serviceAddress, '--relay-ip', relayIPv6, '--listening-port', '3478',
      '--min-port', '50000', '--max-port', '50200', '--use-auth-secret', '--static-auth-secret', secret,
      '--realm', 'acesso.test', '--fingerprint', '--no-tls', '--no-dtls', '--no-cli', '--no-stdout-log',
      '--log-file', path.join(dir, 'turn.log'), '--simple-log', '--pidfile', path.join(dir, 'turn.pid'), ...relayPolicy],
    { stdio: 'ignore' });
    await network.relay.sh(`for i in $(seq 100); do ss -uln | grep -q '${serviceAddress}:3478' && exit 0; sleep 0.1; done; exit 1`);
    xvfb = await startXvfb({ screen: `${screen.width}x${screen.height}x24` });
  } catch (e) {
    await stop();
    throw e;
  }

  // Both programs on a signalling server in the relay's network, the client in the host's
  // network, the technician here; the technician asks and the client accepts.
  async function connect({ relay }) {
    const server = await startSignalServer({ host: serviceAddress, wrap: network.relay.wrap,
      args: relay ? ['--turn-url', `turn:${serviceAddress}:3478`, '--turn-secret-file', secretFile] : [] });
    live.push(() => server.stop());
    // The client's local interface is reached through a pipe into its network (only that port).
    const port = await freePort();
    await network.host.forward(port);
    const client = await startIsolated({ edition: 'cliente', server: server.url, env: { DISPLAY: xvfb.display },
      wrap: network.host.wrap, args: ['--background', `--port=${port}`] });
    live.push(() => client.stop());
    const tech = await startIsolated({ edition: 'suporte', server: server.url, env: { DISPLAY: '' } });
    live.push(() => tech.stop());
    await client.post('setup', {});
    await tech.post('setup', {});
    const browser = await launchBrowser({ rtc: true });
    live.push(() => browser.close());
    const clientId = await waitFor(() => client.config().id, { what: 'client identity', timeout: 30_000 });
    const events = client.events();
    await events.ready;
    const viewer = await openPage(browser, tech, { edition: 'suporte' });
    await viewer.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 30_000 });
    await viewer.fill('#remoteId', clientId);
    await viewer.click('#connectBtn');
    const { prompt } = await events.nextState((s) => s.prompt, 30_000);
    await client.post('prompt', { reqId: prompt.reqId, accept: true, files: true, admin: false });
    return { client, tech, viewer, received: path.join(path.dirname(client.home), 'Desktop', 'Acesso Remoto - Recebidos') };
  }

  // coturn's use-auth-secret: the user name is "EXPIRY:ID", the password the base64 of its
  // HMAC-SHA1 under the shared secret.
  const credentials = (id) => {
    const username = `${Math.floor(Date.now() / 1000) + 3600}:${id}`;
    return { username, password: createHmac('sha1', secret).update(username).digest('base64') };
  };

  return { network, xvfb, connect, credentials, closeSessions, stop };
}

// The candidate types of the pair the viewer's session is using: {local, remote}, 'relay' on the
// side that goes through the relay, 'host' for a direct address.
export function candidatePair(viewer) {
  return viewer.evaluate(async () => {
    const tabs = await import('./tabs.js');
    const pc = tabs.currentSession().conn.pc;
    const stats = [...(await pc.getStats()).values()];
    const pair = stats.find((s) => s.type === 'candidate-pair' && s.nominated && s.state === 'succeeded');
    const kind = (id) => stats.find((s) => s.id === id)?.candidateType;
    return { servers: pc.getConfiguration().iceServers, local: kind(pair?.localCandidateId), remote: kind(pair?.remoteCandidateId) };
  });
}
