// Someone on the signalling path between the support edition's page and the client program, changing
// the messages of the set-up: each such try is refused before any picture, and both screens say so.
// Older versions on both sides still connect, and both screens say that no code proves anything. The
// client edition runs on an Xvfb display; everything runs inside a loopback-only network.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackOnly } from '../lib/netns.mjs';

if (loopbackOnly(import.meta.url, { title: 'set-up through a tampering relay, inside a network namespace with loopback only' })) await verificationTests();

async function verificationTests() {
  const { startConnectedPages } = await import('../lib/connected-pages.mjs');
  const { slowness } = await import('../lib/program.mjs');
  const { startSignalServer } = await import('../lib/signal-server.mjs');
  const { startTamperingRelay } = await import('../lib/tampering-relay.mjs');
  const failed = 'A verificação de segurança falhou: alguém pode estar entre você e este computador. A conexão foi interrompida.';
  const unavailable = 'Código de verificação indisponível: o outro lado usa uma versão anterior.';

  describe('set-up through a tampering relay', () => {
    let server, relay, pages, viewer, clientPage, clientId;
    before(async () => {
      server = await startSignalServer();
      relay = await startTamperingRelay(server.url);
      pages = await startConnectedPages({ server: relay, connect: false });
      ({ viewer, clientPage, clientId } = pages);
    });
    after(async () => {
      await pages?.stop();
      await relay?.stop();
      await server?.stop();
    });

    // Asks again through the relay, which now does `tamper` to every message, and lets the client's
    // page accept. The request clears the client's last warning.
    async function ask(tamper) {
      relay.tamper = tamper;
      const retry = viewer.locator('.session:not([hidden]) .wait button');
      if (await retry.count()) {
        await retry.click();
      } else {
        await viewer.fill('#remoteId', clientId);
        await viewer.click('#connectBtn');
      }
      await clientPage.locator('#promptOverlay').waitFor({ state: 'visible', timeout: 20_000 * slowness });
      assert.equal(await clientPage.locator('#alert').isHidden(), true, 'no warning left from before');
      await clientPage.click('#promptYes');
    }

    it('refuses every change of the set-up\'s messages, with the same words on both screens', async () => {
      const other = `sha-256 ${Array.from({ length: 32 }, (_, i) => (i * 7).toString(16).padStart(2, '0').toUpperCase()).join(':')}`;
      const addLine = (sdp) => sdp.replace(/\r\na=fingerprint:[^\r]*/, (l) => `${l}\r\na=fingerprint:${other}`);
      const earlier = {};
      const cases = [
        // [what, what the relay does to a message on its way]
        ['a second certificate added to the offer', (m) => {
          if (m.type === 'request') earlier.commit = m.commit;
          if (m.type === 'accept') earlier.fingerprint = m.fingerprint;
          if (m.type === 'offer') m.sdp = addLine(m.sdp);
        }],
        ['another nonce in the offer', (m) => { if (m.type === 'offer') m.nonce = '0'.repeat(32); }],
        ['a commitment replayed from an earlier request', (m) => { if (m.type === 'request') m.commit = earlier.commit; }],
        ['an accept replayed from an earlier one', (m) => { if (m.type === 'accept') m.fingerprint = earlier.fingerprint; }],
        ['a second certificate added to the answer', (m) => { if (m.type === 'answer') m.sdp = addLine(m.sdp); }],
      ];
      for (const [what, tamper] of cases) {
        await ask(tamper);
        await viewer.locator('.session:not([hidden]) .wait p').filter({ hasText: failed }).waitFor({ timeout: 30_000 * slowness });
        await clientPage.locator('#alert').waitFor({ state: 'visible', timeout: 20_000 * slowness });
        assert.equal(await clientPage.locator('#alert').textContent(), failed, what);
        assert.equal(await viewer.locator('.session:not([hidden]) canvas').isHidden(), true, `${what}: no picture`);
      }
      assert.ok(earlier.commit && earlier.fingerprint, 'the first request carried a commitment and its accept a certificate');
    });

    it('connects older versions on both sides, and both screens say no code is available', async () => {
      await ask((m) => {
        if (m.type === 'request') delete m.commit;
        if (m.type === 'accept') delete m.fingerprint;
      });
      await viewer.locator('.session:not([hidden]) canvas').waitFor({ state: 'visible', timeout: 30_000 });
      await clientPage.locator('#hostedBanner .banner__code').waitFor({ state: 'visible', timeout: 20_000 });
      assert.equal(await clientPage.locator('#hostedBanner .banner__code').textContent(), unavailable);
      await viewer.click('#menuBtn');
      const notes = await viewer.locator('#menu p').allTextContents();
      assert.ok(notes.includes(unavailable), JSON.stringify(notes));
      await viewer.keyboard.press('Escape');
    });
  });
}
