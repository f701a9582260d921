// Sessions between two computers whose networks block each other, through a TURN relay. The host
// computer (client edition, on an Xvfb display) and the technician (support edition, its page in
// Chromium) each reach only a third network, where coturn (from Debian) and brevanto-signal run;
// brevanto-signal hands out coturn's time-limited credentials. With the relay a whole session works
// (screen, a click, a file pushed); without it the connection fails as it always did. All three
// networks are private namespaces made here; skipped, with the reason, when a tool is missing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { loopbackOnly } from '../lib/netns.mjs';

const missing = ['/usr/bin/turnserver', '/usr/bin/nsenter', '/usr/bin/xdotool']
  .map((f) => (existsSync(f) ? null : `${f} não existe: instale coturn, util-linux e xdotool (scripts/install-deps)`))
  .find(Boolean);

if (missing) test('sessions through a TURN relay', { skip: missing }, () => {});
else if (loopbackOnly(import.meta.url, { title: 'sessions through a TURN relay, in three network namespaces' })) await relayTests();

async function relayTests() {
  const { spawn } = await import('node:child_process');
  const { mkdtempSync, readFileSync, rmSync, writeFileSync } = await import('node:fs');
  const os = await import('node:os');
  const path = await import('node:path');
  const net = await import('node:net');
  const { randomBytes } = await import('node:crypto');
  const { serviceAddress, splitNetwork } = await import('../lib/split-network.mjs');
  const { startSignalServer } = await import('../lib/signal-server.mjs');
  const { launchBrowser, openPage, startIsolated } = await import('../lib/browser.mjs');
  const { startXvfb } = await import('../lib/xvfb.mjs');
  const { startXClient } = await import('../lib/x-client.mjs');
  const { canvas, canvasSpot, quadrantSamples, waitForColours } = await import('../lib/viewer-canvas.mjs');
  const { waitFor } = await import('../lib/program.mjs');

  const screen = { width: 800, height: 600 };

  const freePort = () => new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

  describe('two networks that reach only a relay', () => {
    let network, xvfb, xclient, coturn, dir, secretFile;
    const live = [];
    before(async () => {
      network = await splitNetwork();
      await assert.rejects(network.host.sh('ip route get 10.10.2.2'), 'the host has no way to the technician');
      dir = mkdtempSync(path.join(os.tmpdir(), 'brevanto-turn-'));
      secretFile = path.join(dir, 'segredo');
      const secret = randomBytes(24).toString('hex');
      writeFileSync(secretFile, `${secret}\n`, { mode: 0o600 });
      coturn = spawn(network.relay.wrap[0], [...network.relay.wrap.slice(1), '/usr/bin/turnserver', '-n',
        '--listening-ip', serviceAddress, '--relay-ip', serviceAddress, '--listening-port', '3478',
        '--min-port', '50000', '--max-port', '50200', '--use-auth-secret', '--static-auth-secret', secret,
        '--realm', 'acesso.test', '--fingerprint', '--no-tls', '--no-dtls', '--no-cli', '--no-stdout-log',
        '--log-file', path.join(dir, 'turn.log'), '--simple-log', '--pidfile', path.join(dir, 'turn.pid')],
      { stdio: 'ignore' });
      await network.relay.sh(`for i in $(seq 100); do ss -uln | grep -q '${serviceAddress}:3478' && exit 0; sleep 0.1; done; exit 1`);
      xvfb = await startXvfb({ screen: `${screen.width}x${screen.height}x24` });
      xclient = await startXClient(xvfb.display, screen);
    });
    after(async () => {
      for (const stop of live.reverse()) await stop().catch(() => {});
      await xclient?.close();
      await xvfb?.stop();
      coturn?.kill('SIGKILL');
      network?.stop();
      if (dir) rmSync(dir, { recursive: true, force: true });
    });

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

    test('through the relay: the screen, a click and a pushed file', { timeout: 300_000 }, async (t) => {
      const { viewer, client, received } = await connect({ relay: true });
      await viewer.locator(canvas).waitFor({ state: 'visible', timeout: 90_000 }).catch(async (e) => {
        const shown = await viewer.evaluate(() => document.querySelector('.session:not([hidden])')?.textContent);
        throw new Error(`${e.message}\nviewer: ${shown}\nclient log: ${client.log()}`);
      });
      const turn = await viewer.evaluate(async () => {
        const tabs = await import('./tabs.js');
        window.tabs = tabs;
        const pc = tabs.currentSession().conn.pc;
        const stats = [...(await pc.getStats()).values()];
        const pair = stats.find((s) => s.type === 'candidate-pair' && s.nominated && s.state === 'succeeded');
        const kind = (id) => stats.find((s) => s.id === id)?.candidateType;
        return { servers: pc.getConfiguration().iceServers, local: kind(pair?.localCandidateId), remote: kind(pair?.remoteCandidateId) };
      });
      assert.deepEqual(turn.servers.map((s) => s.urls), [[`turn:${serviceAddress}:3478`]]);
      assert.ok(turn.local === 'relay' || turn.remote === 'relay', `the pair in use goes through the relay: ${JSON.stringify(turn)}`);

      // A click lands in the X client, and the picture shows its four quadrants where they are.
      const spot = await canvasSpot(viewer, 400, 420);
      await viewer.mouse.click(spot.x, spot.y);
      const click = await waitFor(async () => (await xclient.seen()).clicks[0], { what: 'the click in the X client', timeout: 30_000 })
        .catch(async (e) => {
          const shown = await viewer.evaluate(() => document.querySelector('.session:not([hidden])')?.textContent);
          throw new Error(`${e.message}\nviewer: ${shown}\nclient log: ${client.log()}`);
        });
      assert.ok(Math.abs(click.screenX - 400) <= 2 && Math.abs(click.screenY - 420) <= 2, `clicked at ${click.screenX},${click.screenY}`);
      const content = await xclient.page.evaluate(() => [innerWidth, innerHeight]);
      await waitForColours(viewer, quadrantSamples({ left: click.originX, top: click.originY, width: content[0], height: content[1] }));

      // A pushed file, timed.
      const size = 8 * 1048576;
      const data = randomBytes(size);
      const chooser = viewer.waitForEvent('filechooser');
      await viewer.click('#menuBtn');
      await viewer.click('#menu button:has-text("Enviar arquivo…")');
      const start = Date.now();
      await (await chooser).setFiles([{ name: 'pelo-relay.bin', mimeType: 'application/octet-stream', buffer: data }]);
      await viewer.waitForFunction(() => /^1 arquivo enviado/.test(document.querySelector('.session:not([hidden]) .toast')?.textContent ?? ''), null, { timeout: 180_000 });
      const seconds = (Date.now() - start) / 1000;
      assert.deepEqual(readFileSync(path.join(received, 'pelo-relay.bin')), data);
      t.diagnostic(`file push through the relay: ${(size / 1048576 / seconds).toFixed(1)} MiB/s (${size} bytes in ${seconds.toFixed(1)} s)`);
      for (const stop of live.splice(0).reverse()) await stop();
    });

    test('without the relay the connection fails with the words it always had', { timeout: 240_000 }, async () => {
      const { viewer } = await connect({ relay: false });
      await viewer.waitForFunction(() => document.querySelector('.session:not([hidden])')?.textContent.includes(
        'Não foi possível conectar direto a este computador. A rede de um dos lados bloqueia conexões diretas.'), null, { timeout: 180_000 });
      assert.equal(await viewer.locator(canvas).isVisible(), false);
    });
  });
}
