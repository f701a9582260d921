// The host session end to end: the real client program on an Xvfb display, the real brevanto-signal,
// a technician who asks through the server, the program's page answering the consent, and headless
// Chromium as the viewer that offers and connects. Everything inside a loopback-only network.
//
//   BUILD_DIR=build/host node --test tests/e2e/host-session.test.mjs
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackOnly } from '../lib/netns.mjs';
import { startProgram, sleep, waitFor } from '../lib/program.mjs';
import { openViewer, viewerChromiumArgs } from '../lib/rtc-viewer.mjs';
import { startSignalServer } from '../lib/signal-server.mjs';
import { Technician, grantAccess } from '../lib/technician.mjs';
import { pointerAt, startXvfb, xdotool } from '../lib/xvfb.mjs';

if (loopbackOnly(import.meta.url)) await hostSessionTests();

async function hostSessionTests() {
  const { chromium } = await import('playwright-core');
  const expired = 'O aceite expirou. Peça o acesso de novo.';
  let xvfb, server, browser;
  const cleanups = [];

  // One client program of its own per test: the consent allows one pending request at a time, and
  // state broadcasts are counted.
  async function startHost() {
    const prog = await startProgram({ server: server.url, ice: '', env: xvfb.env });
    const events = prog.events();
    await events.ready;
    const st = await events.nextState((s) => s.id && s.online, 15_000);
    const host = { prog, events, id: st.id };
    cleanups.push(async () => { events.close(); await prog.stop(); });
    return host;
  }

  async function technician() {
    const tech = await Technician.register(server.url);
    cleanups.push(() => tech.stop());
    return tech;
  }

  // Consent, offer, answer, channels open and the session listed: a live session.
  async function connect(host, { labels, files = true, admin = true, tech } = {}) {
    tech ??= await technician();
    await grantAccess(host.prog, host.events, tech, host.id, { files, admin });
    const viewer = await openViewer(browser, { labels });
    cleanups.push(() => viewer.close().catch(() => {}));
    await tech.send(host.id, { type: 'offer', sdp: viewer.offer });
    const answer = await tech.next('answer', { from: host.id });
    await viewer.applyAnswer(answer.msg.sdp);
    await viewer.waitOpen((labels ?? ['control']).filter((l) => l === 'control'));
    const listed = await host.events.nextState((s) => s.hosted.some((h) => h.peer === tech.id), 10_000);
    return { tech, viewer, listed };
  }

  // A control message that always gets an answer, proving the control channel is served.
  const probe = { t: 'block', on: false };
  const isProbeReply = (m) => m.t === 'blocked' && m.on === false;

  const hostedOf = (s, peer) => s.hosted.filter((h) => h.peer === peer);

  before(async () => {
    xvfb = await startXvfb();
    server = await startSignalServer();
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: viewerChromiumArgs });
  });
  after(async () => {
    for (const c of cleanups.reverse()) await c();
    await browser?.close();
    await server?.stop();
    await xvfb?.stop();
  });

  describe('host session', { concurrency: true }, () => {
    it('connects a granted viewer, lists it in "hosted" and logs the connection states', async () => {
      const host = await startHost();
      const { tech, listed } = await connect(host, { files: true, admin: false });
      const [entry] = hostedOf(listed, tech.id);
      assert.deepEqual(Object.keys(entry), ['peer', 'name', 'since', 'files', 'admin', 'blocked']);
      assert.equal(entry.name, tech.name);
      assert.deepEqual([entry.files, entry.admin, entry.blocked], [true, false, false]);
      assert.ok(Math.abs(entry.since - Date.now() / 1000) < 30, `since ${entry.since}`);
      await waitFor(() => host.prog.log().includes(`sessão ${tech.id} connected`), { what: 'the connected log line' });
      assert.match(host.prog.log(), new RegExp(`\\d\\d:\\d\\d:\\d\\d sessão ${tech.id} connecting\\n`));
    });

    it('rejects an offer without a grant, and a second offer after the grant was used', async () => {
      const host = await startHost();
      const tech = await technician();
      const viewer = await openViewer(browser);
      cleanups.push(() => viewer.close());
      await tech.send(host.id, { type: 'offer', sdp: viewer.offer });
      assert.equal((await tech.next('reject', { from: host.id })).msg.reason, expired);

      await connect(host, { tech });
      await tech.send(host.id, { type: 'offer', sdp: viewer.offer });
      assert.equal((await tech.next('reject', { from: host.id })).msg.reason, expired);
      assert.deepEqual(tech.inbox.filter((m) => m.msg.type === 'answer'), []);
    });
  });
}
