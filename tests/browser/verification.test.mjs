// Someone on the signalling path between the support edition's page and the client program, changing
// the messages of the set-up: each such try is refused before any picture, and both screens say so.
// Older versions on both sides still connect, and both screens say that no code proves anything. A
// computer is remembered by its key, and a key that changed stops the set-up with a warning. The
// client edition runs on an Xvfb display; everything runs inside a loopback-only network.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { generateKeyPairSync, sign } from 'node:crypto';
import { loopbackOnly } from '../lib/netns.mjs';

if (loopbackOnly(import.meta.url, { title: 'set-up through a tampering relay, inside a network namespace with loopback only' })) await verificationTests();

async function verificationTests() {
  const { startConnectedPages } = await import('../lib/connected-pages.mjs');
  const { slowness, waitFor } = await import('../lib/program.mjs');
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

    it('remembers the computer by its key, and a changed key stops the set-up until the technician goes on', async () => {
      const changed = 'Atenção: a chave deste computador mudou desde a última conexão. Confirme com a pessoa antes de continuar.';
      const keyOf = () => pages.tech.config().devices?.find((d) => d.id === clientId)?.key;
      const connected = () => viewer.locator('.session:not([hidden]) canvas').waitFor({ state: 'visible', timeout: 30_000 * slowness });
      const menuNotes = async () => {
        await viewer.click('#menuBtn');
        const notes = await viewer.locator('#menu p').allTextContents();
        await viewer.keyboard.press('Escape');
        return notes;
      };
      const endSession = async () => {
        await viewer.click('#menuBtn');
        await viewer.click('#menu button:has-text("Encerrar sessão")');
      };

      await endSession();  // the older versions' session
      await ask(null);
      await connected();
      const first = await waitFor(keyOf, { what: 'the key remembered with the device' });
      await endSession();
      await ask(null);
      await connected();
      assert.equal(keyOf(), first);
      assert.ok(!(await menuNotes()).includes(changed), 'the same key: no warning');
      await endSession();

      // The relay vouches for the host's certificate with a key of its own.
      const { publicKey, privateKey } = generateKeyPairSync('ec', { namedCurve: 'prime256v1' });
      const { x, y } = publicKey.export({ format: 'jwk' });
      const otherKey = Buffer.concat([Buffer.from([4]), Buffer.from(x, 'base64url'), Buffer.from(y, 'base64url')]).toString('base64');
      let offered = false;
      await ask((m) => {
        if (m.type === 'offer') offered = true;
        if (m.type !== 'accept') return;
        m.key = otherKey;
        m.signature = sign('sha256', Buffer.from(`acesso-remoto certificado da sessao\n${m.fingerprint}`),
          { key: privateKey, dsaEncoding: 'ieee-p1363' }).toString('base64');
      });
      await viewer.locator('.session:not([hidden]) .wait p').filter({ hasText: changed }).waitFor({ timeout: 30_000 * slowness });
      assert.equal(offered, false, 'nothing sent to the computer before the technician goes on');
      await viewer.click('.session:not([hidden]) .wait button:has-text("Continuar")');
      await connected();
      assert.ok((await menuNotes()).includes(changed));
      await waitFor(() => keyOf() === otherKey, { what: 'the key the technician went on with, remembered' });
    });
  });
}
