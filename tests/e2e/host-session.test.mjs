// The host session end to end: the real client program on an Xvfb display, the real brevanto-signal,
// a technician who asks through the server, the program's page answering the consent, and headless
// Chromium as the viewer that offers and connects. Everything inside a loopback-only network.
//
//   BUILD_DIR=build/host node --test tests/e2e/host-session.test.mjs
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { hostBench } from '../lib/host-bench.mjs';
import { loopbackOnly } from '../lib/netns.mjs';
import { buildDir, sleep, slowness, waitFor } from '../lib/program.mjs';
import { openViewer, viewerChromiumArgs } from '../lib/rtc-viewer.mjs';
import { grantAccess } from '../lib/technician.mjs';
import { floatingDevices, pointerAt, startXvfb, xdotool } from '../lib/xvfb.mjs';
import { commitment, newNonce, sdpFingerprint, verificationCode } from '../../ui/verification.js';

if (loopbackOnly(import.meta.url)) await hostSessionTests();

async function hostSessionTests() {
  const { chromium } = await import('playwright-core');
  const expired = 'O aceite expirou. Peça o acesso de novo.';
  // One client program of its own per test (bench.startHost): the consent allows one pending
  // request at a time, and state broadcasts are counted.
  const bench = hostBench();
  const { cleanups, startHost, technician } = bench;

  // Consent, offer, answer, channels open and the session listed: a live session.
  // The request commits to the viewer's certificate and the offer reveals the nonce, as the
  // support edition's page does.
  async function connect(host, { labels, files = true, admin = true, tech, browser = bench.browser } = {}) {
    tech ??= await technician();
    const viewer = await openViewer(browser, { labels });
    cleanups.push(() => viewer.close().catch(() => {}));
    const nonce = newNonce();
    const commit = await commitment(viewer.fingerprint, nonce);
    const accept = await grantAccess(host.prog, host.events, tech, host.id, { files, admin, commit });
    await tech.send(host.id, { type: 'offer', sdp: viewer.offer, nonce });
    const answer = await tech.next('answer', { from: host.id });
    await viewer.applyAnswer(answer.msg.sdp);
    await viewer.waitOpen((labels ?? ['control']).filter((l) => l === 'control'));
    const listed = await host.events.nextState((s) => s.hosted.some((h) => h.peer === tech.id), 10_000);
    return { tech, viewer, listed, answer: answer.msg.sdp, promised: accept.msg.fingerprint, nonce };
  }

  // The relay's side facing the technician: the WebRTC stack's own answerer (rtc-echo), with a
  // certificate of its own. Resolves to its answer.
  async function answerAsRelay(offer) {
    const proc = spawn(path.join(buildDir, 'bin', 'rtc-echo'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
    cleanups.push(() => proc.kill('SIGKILL'));
    proc.stdin.write(`${offer.replace(/\r\n/g, '\n')}END\n`);
    const lines = [];
    for await (const line of createInterface({ input: proc.stdout })) {
      if (line === 'ANSWER-END') break;
      lines.push(line);
    }
    return `${lines.slice(lines.indexOf('ANSWER-BEGIN') + 1).join('\r\n')}\r\n`;
  }

  // A control message that always gets an answer, proving the control channel is served.
  const probe = { t: 'block', on: false };
  const isProbeReply = (m) => m.t === 'blocked' && m.on === false;

  const hostedOf = (s, peer) => s.hosted.filter((h) => h.peer === peer);

  // Every state frame that arrives within `ms`.
  async function statesWithin(events, ms) {
    const got = [];
    const end = Date.now() + ms;
    for (;;) {
      const left = end - Date.now();
      if (left <= 0) return got;
      try {
        got.push(await events.nextState(() => true, left));
      } catch {
        return got;
      }
    }
  }

  // The session leaves "hosted" in one broadcast, however long the close takes on a busy machine,
  // and no second broadcast follows. Broadcasts that still list it come from the connection itself.
  async function endsOnce(events, peer) {
    await events.nextState((s) => hostedOf(s, peer).length === 0, 20_000);
    const later = await statesWithin(events, 1500);
    assert.equal(later.length, 0, `state broadcasts after the end: ${later.length}`);
  }

  const allClosed = (viewer) => viewer.page.waitForFunction(
    () => Object.values(window.v.channels).every((c) => c.readyState === 'closed'), null, { timeout: 10_000 });

  // Side by side, since most of the time goes in waiting on the program's timers; sanitized
  // programs are several times slower, and a dozen of them at once on two cores could not keep
  // their 3 s polls within the server's 15 s window.
  describe('host session', { concurrency: slowness > 1 ? 4 : true }, () => {
    it('connects a granted viewer, lists it in "hosted" and logs the connection states', async () => {
      const host = await startHost();
      const { tech, listed, viewer, answer, promised, nonce } = await connect(host, { files: true, admin: false });
      const [entry] = hostedOf(listed, tech.id);
      assert.deepEqual(Object.keys(entry), ['peer', 'name', 'since', 'files', 'admin', 'blocked', 'recording', 'transfers', 'receiving', 'verification']);
      assert.match(entry.verification, /^\d{3} \d{3}$/);
      assert.equal(sdpFingerprint(answer), promised, 'the answer presents the certificate the accept promised');
      assert.equal(entry.verification, await verificationCode(viewer.fingerprint, promised, nonce), 'the page works out the same code');
      assert.equal(entry.name, tech.name);
      assert.deepEqual(entry.transfers, []);
      assert.deepEqual([entry.files, entry.admin, entry.blocked], [true, false, false]);
      assert.ok(Math.abs(entry.since - Date.now() / 1000) < 30 * slowness, `since ${entry.since}`);
      await waitFor(() => host.prog.log().includes(`sessão ${tech.id} connected`), { what: 'the connected log line' });
      assert.match(host.prog.log(), new RegExp(`\\d\\d:\\d\\d:\\d\\d sessão ${tech.id} connecting\\n`));
    });

    it('shows another code for another session, and different codes on the two sides of a relay', async () => {
      const host = await startHost();
      const first = await connect(host);
      const second = await connect(host);
      const code = (c) => hostedOf(c.listed, c.tech.id)[0].verification;
      assert.notEqual(code(first), code(second));

      // Someone between the two that plays by the rules on each side: toward the host it is a
      // technician with a certificate of its own, and toward the technician its own answerer
      // (rtc-echo), which the accept it forwards would have had to promise. The two codes are
      // worked out from different certificates and nonces.
      const towardHost = await connect(host);
      const viewer = await openViewer(bench.browser);
      cleanups.push(() => viewer.close().catch(() => {}));
      const relayAnswer = await answerAsRelay(viewer.offer);
      await viewer.applyAnswer(relayAnswer);
      await viewer.waitOpen();
      const viewerCode = await verificationCode(viewer.fingerprint, sdpFingerprint(relayAnswer), newNonce());
      assert.match(viewerCode, /^\d{3} \d{3}$/);
      assert.notEqual(viewerCode, code(towardHost));
    });

    it('refuses at set-up an offer that does not reveal the certificate the request committed to', async () => {
      const host = await startHost();
      const mismatch = 'A verificação de segurança falhou: alguém pode estar entre você e este computador. A conexão foi interrompida.';
      const tech = await technician();
      const [viewer, other] = [await openViewer(bench.browser), await openViewer(bench.browser)];
      cleanups.push(() => viewer.close().catch(() => {}), () => other.close().catch(() => {}));
      const nonce = newNonce();
      const commit = await commitment(viewer.fingerprint, nonce);
      const addLine = (sdp, fingerprint) => sdp.replace(/\r\na=fingerprint:[^\r]*/, (l) => `${l}\r\na=fingerprint:${fingerprint}`);
      const cases = [
        // [what, the offer that follows a request committed to the viewer's certificate]
        ['another certificate than the committed one, as when a commitment is replayed', { sdp: other.offer, nonce }],
        ['another nonce', { sdp: viewer.offer, nonce: newNonce() }],
        ['no nonce', { sdp: viewer.offer }],
        ['a second certificate added to the offer', { sdp: addLine(viewer.offer, other.fingerprint), nonce }],
      ];
      for (const [what, offer] of cases) {
        await grantAccess(host.prog, host.events, tech, host.id, { commit });
        await tech.send(host.id, { type: 'offer', ...offer });
        assert.equal((await tech.next('reject', { from: host.id })).msg.reason, mismatch, what);
        await host.events.nextState((s) => s.alert === mismatch, 10_000);
      }
      assert.deepEqual(tech.inbox.filter((m) => m.msg.type === 'answer'), [], 'no answer to any of them');
      // The next request clears the warning; an honest offer then connects.
      const { listed } = await connect(host, { tech });
      assert.equal(listed.alert, null);
    });

    it('connects an older page\'s request, which commits to nothing, and shows no code', async () => {
      const host = await startHost();
      const tech = await technician();
      const viewer = await openViewer(bench.browser);
      cleanups.push(() => viewer.close().catch(() => {}));
      const accept = await grantAccess(host.prog, host.events, tech, host.id);
      assert.match(accept.msg.fingerprint, /^sha-256 ([0-9A-F]{2}:){31}[0-9A-F]{2}$/, 'the accept still names the certificate');
      await tech.send(host.id, { type: 'offer', sdp: viewer.offer });
      await viewer.applyAnswer((await tech.next('answer', { from: host.id })).msg.sdp);
      await viewer.waitOpen(['control']);
      const listed = await host.events.nextState((s) => s.hosted.some((h) => h.peer === tech.id), 10_000);
      assert.equal(hostedOf(listed, tech.id)[0].verification, '');
    });

    it('rejects an offer without a grant, and a second offer after the grant was used', async () => {
      const host = await startHost();
      const tech = await technician();
      const viewer = await openViewer(bench.browser);
      cleanups.push(() => viewer.close());
      await tech.send(host.id, { type: 'offer', sdp: viewer.offer });
      assert.equal((await tech.next('reject', { from: host.id })).msg.reason, expired);

      await connect(host, { tech });
      await tech.send(host.id, { type: 'offer', sdp: viewer.offer });
      assert.equal((await tech.next('reject', { from: host.id })).msg.reason, expired);
      assert.deepEqual(tech.inbox.filter((m) => m.msg.type === 'answer'), []);
    });

    it('rejects an offer that comes after the grant expired', async () => {
      const host = await startHost();
      const tech = await technician();
      await grantAccess(host.prog, host.events, tech, host.id);
      const viewer = await openViewer(bench.browser);
      cleanups.push(() => viewer.close());
      await sleep(121_000);
      await tech.send(host.id, { type: 'offer', sdp: viewer.offer });
      assert.equal((await tech.next('reject', { from: host.id })).msg.reason, expired);
    });

    it('answers nothing to an offer whose SDP the stack refuses, and logs "oferta:"', async () => {
      const host = await startHost();
      const tech = await technician();
      for (const sdp of ['', 'v=0\r\ngarbage\r\n']) {
        const before = host.prog.log().split('oferta:').length;
        await grantAccess(host.prog, host.events, tech, host.id);
        await tech.send(host.id, { type: 'offer', sdp });
        await waitFor(() => host.prog.log().split('oferta:').length > before, { what: `"oferta:" for ${JSON.stringify(sdp)}` });
      }
      await sleep(1500);
      assert.deepEqual(tech.inbox.map((m) => m.msg.type), []);
    });

    it('takes the channels by exact label in any order, and ignores other labels', async () => {
      const host = await startHost();
      const labels = ['file', 'Control', 'screen', 'extra', 'control'];
      const { viewer } = await connect(host, { labels });
      await viewer.waitOpen(labels);
      for (const label of ['Control', 'extra', 'file']) await viewer.send(label, probe);
      await viewer.send('control', probe);
      await viewer.nextControl(isProbeReply);
      // The screen stream goes to "screen": "size" first on control, then the first frame's tiles.
      await viewer.nextControl((m) => m.t === 'size');
      await waitFor(async () => (await viewer.screen()).length > 0, { what: 'tiles on "screen"' });
      await sleep(500);
      assert.equal((await viewer.control()).filter((m) => isProbeReply(m.msg)).length, 1);
      assert.deepEqual(await viewer.page.evaluate(() => window.v.other), []);
      assert.ok((await viewer.screen()).every((t) => t.head[0] === 1));
    });

    it('ignores control messages it cannot read and keeps the session', async () => {
      const host = await startHost();
      const { viewer } = await connect(host);
      await viewer.send('control', 'not json', '[1,2]', '"t"', '{"x":1}', '{"t":5}', '{"t":"MM","x":0.5}', '{"t":"nada"}', '{"t":"kd","vk":"65"}');
      await viewer.sendBinary('control', JSON.stringify(probe));  // binary is read as text too
      await viewer.nextControl(isProbeReply);
      assert.equal(await viewer.state(), 'connected');
    });

    it('ends once on the viewer\'s "bye" (sent twice), closing every channel cleanly', async () => {
      const host = await startHost();
      const { tech, viewer } = await connect(host);
      await viewer.send('control', { t: 'bye' }, { t: 'bye' });
      await endsOnce(host.events, tech.id);
      await allClosed(viewer);
      assert.deepEqual((await viewer.events()).filter((e) => e.startsWith('error')), []);
      assert.deepEqual((await viewer.control()).filter((m) => m.msg.t === 'bye'), []);
    });

    it('ending from the local interface twice, while the viewer says bye: one "bye" before the close, one broadcast', async () => {
      const host = await startHost();
      const { tech, viewer } = await connect(host);
      const first = host.prog.post('end', { peer: tech.id });
      // The viewer says bye while the host is closing: once the host's goodbye has arrived (a bye
      // of the viewer's that came first would end the session without one, rightly). It may find
      // its channel already closing: that is fine too.
      await viewer.nextControl((m) => m.t === 'bye');
      const viewerBye = viewer.send('control', { t: 'bye' }).catch(() => {});
      await Promise.all([first, host.prog.post('end', { peer: tech.id }), viewerBye]);
      await endsOnce(host.events, tech.id);
      await allClosed(viewer);
      const byes = (await viewer.control()).filter((m) => m.msg.t === 'bye');
      assert.deepEqual(byes.map((m) => m.raw), ['{"t":"bye","text":"O cliente encerrou a sessão."}']);
      // The goodbye reaches the page before its channels close. (When it arrives in the page
      // depends on how busy the page is, so the 150 ms lead is not measured here.)
      const closedAt = (await viewer.timedEvents()).find((e) => e.e === 'close control').at;
      assert.ok(byes[0].at <= closedAt, `bye ${closedAt - byes[0].at} ms before the close`);
    });

    for (const when of ['in the session', 'moments after connecting']) it(`says goodbye to the viewer when the program quits ${when}`, async () => {
      const host = await startHost();
      const { viewer } = await connect(host);
      // The page's channel opens before the host has taken it: at once, the "bye" waits for it.
      if (when === 'in the session') {
        await viewer.send('control', probe);
        await viewer.nextControl(isProbeReply);
      }
      await host.prog.post('quit');
      await viewer.nextControl((m) => m.t === 'bye');
      assert.deepEqual((await viewer.control()).filter((m) => m.msg.t === 'bye').map((m) => m.msg),
        [{ t: 'bye', text: 'O computador remoto encerrou o programa.' }]);
      assert.equal(await host.prog.exited, 0);
    });

    it('replaces a connected session when the same technician offers again, without "bye"', async () => {
      const host = await startHost();
      const { tech, viewer: old } = await connect(host);
      const renewed = await connect(host, { tech });
      await allClosed(old);
      assert.deepEqual((await old.control()).filter((m) => m.msg.t === 'bye'), []);
      // The old session's end left the new session's entry alone.
      await renewed.viewer.send('control', probe);
      await renewed.viewer.nextControl(isProbeReply);
      const st = await statesWithin(host.events, 1000);
      const now = st.at(-1) ?? renewed.listed;
      assert.equal(hostedOf(now, tech.id).length, 1);
      assert.equal(await renewed.viewer.state(), 'connected');
    });

    for (const how of ['page closed', 'browser killed']) {
      it(`ends the session when the viewer vanishes (${how}), through the connection states`, async () => {
        const host = await startHost();
        // A browser of its own to kill; the page to close may live in the shared one.
        const own = how === 'browser killed'
          ? await chromium.launchServer({ executablePath: '/usr/bin/chromium', args: viewerChromiumArgs }) : null;
        if (own) cleanups.push(() => own.close().catch(() => {}));
        const live = await connect(host, { browser: own ? await chromium.connect(own.wsEndpoint()) : bench.browser });
        const gone = Date.now();
        if (own) own.process().kill('SIGKILL');
        else await live.viewer.close();
        await host.events.nextState((s) => hostedOf(s, live.tech.id).length === 0, 40_000);
        const took = Date.now() - gone;
        // disconnected after about 5 s (later when the stack's timers run late on a loaded
        // machine), then failed (at once) or the 12 s grace, whichever is first.
        assert.ok(took < 5000 + 12_000 + 15_000 * slowness, `ended after ${took} ms`);
        // When the stack's checks run late (a loaded machine, a sanitized build), it can find the
        // connection past both limits at once and go from connected straight to failed.
        assert.match(host.prog.log(), new RegExp(`sessão ${live.tech.id} (disconnected|failed)`));
      });
    }

    it('closes a session that is not connected 40 s after its answer', async () => {
      const host = await startHost();
      // Without candidates in the offer the host cannot reach the viewer: only the viewer's own
      // checks, once it applies the answer, can connect them.
      // The grants one after the other (one pending request at a time), the waits side by side.
      async function answered() {
        const tech = await technician();
        await grantAccess(host.prog, host.events, tech, host.id);
        const viewer = await openViewer(bench.browser, { withoutCandidates: true });
        cleanups.push(() => viewer.close().catch(() => {}));
        await tech.send(host.id, { type: 'offer', sdp: viewer.offer });
        const answer = await tech.next('answer', { from: host.id });
        return {
          tech, viewer,
          async applyAfter(delay) {
            await sleep(delay - (Date.now() - answer.at));
            await viewer.applyAnswer(answer.msg.sdp);
          },
        };
      }
      const early = await answered();
      const late = await answered();
      // The early one connects well inside the 40 s, even on a busy machine (a connection there has
      // taken over 6 s to form); it must still be up after the watchdog's time has passed.
      await Promise.all([early.applyAfter(20_000), late.applyAfter(41_000)]);
      await early.viewer.waitOpen(['control']);
      await sleep(10_000);
      assert.equal(await early.viewer.state(), 'connected');
      assert.notEqual(await late.viewer.state(), 'connected');
      assert.deepEqual((await late.viewer.events()).filter((e) => e.startsWith('open')), []);
      assert.doesNotMatch(host.prog.log(), new RegExp(`sessão ${late.tech.id} connected`));
    });

    it('answers "block" and "elevate" by the grant and the process rights', async () => {
      const host = await startHost();
      const admin = 'Para bloquear as entradas, o programa remoto precisa estar como administrador.';
      const root = process.getuid() === 0;
      const cases = [
        { admin: false, msg: { t: 'block', on: true }, reply: { t: 'msg', text: admin } },
        { admin: false, msg: { t: 'block', on: false }, reply: { t: 'blocked', on: false } },
        { admin: false, msg: { t: 'elevate' }, reply: { t: 'msg', text: 'O cliente não permitiu ações como administrador nesta sessão.' } },
        { admin: true, msg: { t: 'block', on: 1 }, reply: { t: 'blocked', on: false } },  // not a boolean: false
        root
          ? { admin: true, msg: { t: 'elevate' }, reply: { t: 'msg', text: 'O programa já está rodando como administrador.' } }
          : { admin: true, msg: { t: 'elevate' }, reply: { t: 'msg', text: 'Aguardando o cliente confirmar na tela do computador…', keep: true } },
        root
          ? { admin: true, msg: { t: 'block', on: true }, reply: { t: 'blocked', on: true } }
          : { admin: true, msg: { t: 'block', on: true }, reply: { t: 'msg', text: admin } },
      ];
      const sessions = {};
      for (const c of cases) {
        sessions[c.admin] ??= await connect(host, { admin: c.admin });
        const { viewer } = sessions[c.admin];
        const from = (await viewer.control()).length;
        await viewer.send('control', c.msg);
        const got = await viewer.nextControl((m) => m.t !== 'size', { from });
        assert.deepEqual(got.msg, c.reply, JSON.stringify(c));
      }
      if (root) {
        const { tech, viewer } = sessions.true;
        await host.events.nextState((s) => hostedOf(s, tech.id)[0]?.blocked === true);
        // The next full frame reports the block and the rights, its members in byte order.
        const from = (await viewer.control()).length;
        await viewer.send('control', { t: 'refresh' });
        const size = await viewer.nextControl((m) => m.t === 'size', { from });
        assert.deepEqual(size.msg, { t: 'size', w: 1280, h: 800, displays: 1, display: 0, files: true, admin: true, elevated: true, blocked: true });
        const keys = Object.keys(JSON.parse(size.raw));
        assert.deepEqual(keys, [...keys].sort());

        // The session without admin cannot end another technician's block.
        const other = sessions.false.viewer;
        const before = (await other.control()).length;
        await other.send('control', { t: 'block', on: false });
        assert.deepEqual((await other.nextControl((m) => m.t !== 'size', { from: before })).msg, { t: 'blocked', on: true });
        const probeFrom = (await viewer.control()).length;
        await viewer.send('control', { t: 'refresh' });
        assert.equal((await viewer.nextControl((m) => m.t === 'size', { from: probeFrom })).msg.blocked, true);
      }
    });

    it('gives the keyboard and mouse back on Ctrl+Alt+Del, at the session\'s end and when the program is killed',
      { skip: process.getuid() !== 0 && 'blocking needs an elevated program (root)' }, async () => {
        // The computer's own keyboard and mouse: Xnest's, fed by what is typed in its window on a
        // private Xvfb (no other test's window can cover it there).
        const outer = await startXvfb({ screen: '1024x768x24' });
        const desk = await startXvfb({ screen: '800x600', nestedIn: outer.display });
        cleanups.push(() => outer.stop(), () => desk.stop());
        const own = ['Xnest keyboard', 'Xnest pointer'];
        const floating = () => floatingDevices(desk.display);
        const block = async ({ viewer }) => {
          const from = (await viewer.control()).length;
          await viewer.send('control', { t: 'block', on: true });
          assert.deepEqual((await viewer.nextControl((m) => m.t === 'blocked', { from })).msg, { t: 'blocked', on: true });
          assert.deepEqual(await floating(), own);
        };

        // The local user's Ctrl+Alt+Del ends the block as the technician's release would: the
        // viewer is told, and the local interface's state says so.
        const host = await startHost({ env: desk.env });
        const first = await connect(host);
        await block(first);
        const from = (await first.viewer.control()).length;
        await xdotool(outer.display, 'mousemove', '10', '10');  // Xnest has the keyboard while the pointer is over it
        await xdotool(outer.display, 'key', 'ctrl+alt+Delete');
        assert.deepEqual((await first.viewer.nextControl((m) => m.t === 'blocked', { from })).msg, { t: 'blocked', on: false });
        await host.events.nextState((s) => hostedOf(s, first.tech.id)[0]?.blocked === false);
        assert.deepEqual(await floating(), []);

        // Ending the session gives them back before its connection closes.
        await block(first);
        await host.prog.post('end', { peer: first.tech.id });
        await allClosed(first.viewer);
        assert.deepEqual(await floating(), []);

        // So does a program killed while it blocks.
        await block(await connect(host));
        host.prog.child.kill('SIGKILL');
        await host.prog.exited;
        await waitFor(async () => (await floating()).length === 0, { what: 'the devices back after kill -9' });
      });

    it('turns pointer, button, wheel, key and paste messages into input on the X display', async () => {
      const host = await startHost();
      const app = await xClient();
      const { viewer } = await connect(host);
      await viewer.nextControl((m) => m.t === 'size');  // the display's rectangle is known from here on
      const send = (...msgs) => viewer.send('control', ...msgs);
      const key = (vk, ext = false) => [{ t: 'kd', vk, ext }, { t: 'ku', vk, ext }];
      // Input runs in order on one worker: once a key typed after them shows, the rest has happened.
      const settled = async (mark = 'z') => {
        await send(...key(mark.toUpperCase().charCodeAt(0)));
        await app.page.waitForFunction((m) => document.querySelector('#t').value.endsWith(m), mark, { timeout: 5000 });
      };

      // The pointer, mapped onto the 1280 × 800 display, clamped to its edges.
      for (const [x, y, expected] of [[0, 0, { x: 0, y: 0 }], [1, 1, { x: 1279, y: 799 }], [2, -1, { x: 1279, y: 0 }], [0.25, 0.5, { x: 319, y: 399 }]]) {
        await send({ t: 'mm', x, y });
        await waitFor(async () => { const p = await pointerAt(bench.xvfb.display); return p.x === expected.x && p.y === expected.y; },
          { timeout: 5000, what: `pointer at ${JSON.stringify(expected)} for (${x}, ${y})` });
      }

      // Buttons at their position: 0 and 2 press and release, 3 and 4 do nothing.
      const at = { x: 400 / 1279, y: 400 / 799 };
      for (const b of [0, 3, 4, 2]) await send({ t: 'md', b, ...at }, { t: 'mu', b, ...at });
      await settled();
      assert.deepEqual(await app.log('down', 'up'), ['down 0', 'up 0', 'down 2', 'up 2']);
      assert.deepEqual(await pointerAt(bench.xvfb.display), { x: 400, y: 400 });

      // The wheel in 120-unit notches: away from the user scrolls up; half notches add up.
      // Chromium delivers wheel events after the keys that mark a settled queue, so wait for them.
      const wheels = async (expected) => {
        await waitFor(async () => (await app.log('wheel')).length >= expected.length, { timeout: 5000, what: expected.join(', ') }).catch(() => {});
        assert.deepEqual(await app.log('wheel'), expected);
      };
      await send({ t: 'wh', dy: 120, dx: 0 });
      await settled();
      await send({ t: 'wh', dy: -60, dx: 0 });
      await settled();
      await wheels(['wheel up']);
      await send({ t: 'wh', dy: -60, dx: 0 }, { t: 'wh', dy: 0, dx: 120 }, { t: 'wh', dy: 0, dx: 0 });
      await settled();
      await wheels(['wheel up', 'wheel down', 'wheel right']);

      // Keys by virtual-key code; codes outside 1..255 or of the wrong type are ignored.
      await app.clear();
      await send({ t: 'kd', vk: 0x10 }, ...key(0x48), { t: 'ku', vk: 0x10 }, ...key(0x49));
      for (const vk of [0, 256, 256 + 0x41, -0x41, '65', null]) await send(...key(vk));
      await send({ t: 'kd' }, { t: 'ku' });
      await send(...key(65.9));  // truncated to 0x41
      await send(...key(0x25, true), ...key(0x58), ...key(0x23, true));  // Left, x, End (extended keys)
      await settled();
      assert.equal(await app.value(), 'Hixaz');

      // A paste: Ctrl held by the viewer, the text on this computer's clipboard, then V.
      await app.clear();
      const text = 'colado ✓ 😀 ação';
      await send({ t: 'kd', vk: 0x11 }, { t: 'clip', text }, { t: 'ku', vk: 0x11 });
      await waitFor(async () => (await app.value()) === text, { timeout: 5000, what: 'the pasted text' })
        .catch(async (e) => {
          throw new Error(`${e.message}; the text area holds ${JSON.stringify(await app.value())}; log:\n${host.prog.log()}`);
        });
      // Texts that cannot be pasted type no V either.
      await send({ t: 'clip', text: '' }, { t: 'clip', text: 'a\u0000b' }, { t: 'clip', text: 42 }, { t: 'clip' });
      await settled();
      assert.equal(await app.value(), `${text}z`);
    });
  });

  // A user's application on the X display: a headed Chromium window with a focused text area that
  // records the pointer buttons and wheel turns it gets.
  async function xClient() {
    const b = await chromium.launch({
      executablePath: '/usr/bin/chromium', headless: false,
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--ozone-platform=x11', '--window-position=0,0', '--window-size=800,600'],
      env: { ...process.env, ...bench.xvfb.env },
    });
    cleanups.push(() => b.close());
    const page = await b.newPage();
    await page.setContent(`<textarea id=t style="width:100%;height:90vh"></textarea><script>
      window.log = [];
      addEventListener('mousedown', (e) => log.push('down ' + e.button), true);
      addEventListener('mouseup', (e) => log.push('up ' + e.button), true);
      addEventListener('contextmenu', (e) => e.preventDefault(), true);
      addEventListener('wheel', (e) => {
        if (e.deltaY) log.push(e.deltaY < 0 ? 'wheel up' : 'wheel down');
        if (e.deltaX) log.push(e.deltaX < 0 ? 'wheel left' : 'wheel right');
      }, { capture: true, passive: true });
    </script>`);
    await page.focus('#t');
    const [win] = (await xdotool(bench.xvfb.display, 'search', '--onlyvisible', '--class', 'chromium')).trim().split('\n');
    await xdotool(bench.xvfb.display, 'windowfocus', '--sync', win);
    return {
      page,
      value: () => page.inputValue('#t'),
      clear: () => page.fill('#t', ''),
      log: (...kinds) => page.evaluate((k) => window.log.filter((l) => k.some((x) => l.startsWith(x))), kinds),
    };
  }
}
