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
  const { readFileSync } = await import('node:fs');
  const path = await import('node:path');
  const { randomBytes } = await import('node:crypto');
  const { candidatePair, hostAddress, serviceAddress, startRelayWorld, technicianAddress } = await import('../lib/relay-world.mjs');
  const { turnAllocation } = await import('../lib/turn-client.mjs');
  const { startXClient } = await import('../lib/x-client.mjs');
  const { canvas, canvasSpot, quadrantSamples, waitForColours } = await import('../lib/viewer-canvas.mjs');
  const { waitFor } = await import('../lib/program.mjs');

  const screen = { width: 800, height: 600 };

  describe('two networks that reach only a relay', () => {
    let world, xclient;
    before(async () => {
      world = await startRelayWorld({ screen });
      await assert.rejects(world.network.host.sh(`ip route get ${technicianAddress}`), 'the host has no way to the technician');
      xclient = await startXClient(world.xvfb.display, screen);
    });
    after(async () => {
      await world?.closeSessions();
      await xclient?.close();
      await world?.stop();
    });
    const connect = (how) => world.connect(how);

    test('through the relay: the screen, a click and a pushed file', { timeout: 300_000 }, async (t) => {
      const { viewer, client, received } = await connect({ relay: true });
      await viewer.locator(canvas).waitFor({ state: 'visible', timeout: 90_000 }).catch(async (e) => {
        const shown = await viewer.evaluate(() => document.querySelector('.session:not([hidden])')?.textContent);
        throw new Error(`${e.message}\nviewer: ${shown}\nclient log: ${client.log()}\nXvfb: ${world.xvfb.log()}`);
      });
      const turn = await candidatePair(viewer);
      assert.deepEqual(turn.servers.map((s) => s.urls), [[`turn:${serviceAddress}:3478`]]);
      assert.ok(turn.local === 'relay' || turn.remote === 'relay', `the pair in use goes through the relay: ${JSON.stringify(turn)}`);

      // A click lands in the X client, and the picture shows its four quadrants where they are.
      const spot = await canvasSpot(viewer, 400, 420);
      await viewer.mouse.click(spot.x, spot.y);
      const click = await waitFor(async () => (await xclient.seen()).clicks[0], { what: 'the click in the X client', timeout: 30_000 })
        .catch(async (e) => {
          const shown = await viewer.evaluate(() => document.querySelector('.session:not([hidden])')?.textContent);
          throw new Error(`${e.message}\nviewer: ${shown}\nclient log: ${client.log()}\nXvfb: ${world.xvfb.log()}`);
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
      await world.closeSessions();
    });

    // A relay user must not reach the relay's own networks: private, link-local and unspecified
    // addresses are refused (loopback by coturn itself); a public peer, like the host here, is not.
    test('the relay refuses peers in private, link-local and unspecified ranges', async () => {
      const cases = [
        // [family, peers the relay may reach, peers it must refuse]
        [4, [hostAddress, '203.0.113.7'], ['10.0.0.5', '172.16.3.4', '172.31.255.254', '192.168.1.1', '169.254.169.254', '0.0.0.0', '127.0.0.1']],
        [6, ['2001:2::5', '2001:db8::1'], ['::', 'fc00::1', 'fd12:3456::1', 'fe80::1', '::1']],
      ];
      for (const [family, allowed, refused] of cases) {
        const turn = await turnAllocation({ host: serviceAddress, port: 3478, family, ...world.credentials('123456789') });
        try {
          for (const peer of allowed) assert.equal(await turn.permit(peer), 200, peer);
          for (const peer of refused) assert.equal(await turn.permit(peer), 403, peer);
        } finally {
          turn.close();
        }
      }
    });

    test('without the relay the connection fails with the words it always had', { timeout: 240_000 }, async () => {
      const { viewer } = await connect({ relay: false });
      await viewer.waitForFunction(() => document.querySelector('.session:not([hidden])')?.textContent.includes(
        'Não foi possível conectar direto a este computador. A rede de um dos lados bloqueia conexões diretas.'), null, { timeout: 180_000 });
      assert.equal(await viewer.locator(canvas).isVisible(), false);
    });
  });
}
