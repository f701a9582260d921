// The viewer session's own timing and drawing rules in the support edition's page, against the real
// program and brevanto-signal: tiles drawn in arrival order, the size report, the retries after the
// remote program restarts as administrator, and the 70 s answer watchdog with a late accept.
// The remote side is a bare identity on the signalling server (tests/lib/technician.mjs), which
// lets the test decide what it answers; the host's messages are handed to the session's onCtl.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startSignalServer } from '../lib/signal-server.mjs';
import { launchBrowser, openPage, startIsolated, fmtId } from '../lib/browser.mjs';
import { Technician } from '../lib/technician.mjs';

const ice = ['stun:127.0.0.1:9', 'stun:127.0.0.1:10'];

describe('viewer session', { concurrency: true }, () => {
  let server, browser, tech, page;
  const peers = [];
  before(async () => {
    server = await startSignalServer();
    browser = await launchBrowser();
    // Two ICE servers where nothing answers: the offer goes out after at most 3 s of gathering.
    tech = await startIsolated({ edition: 'suporte', server: server.url, ice: ice.join(' ') });
    await tech.post('setup', {});
    page = await openPage(browser, tech, { edition: 'suporte' });
    await page.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 20000 });
    // The page's script is modules, not globals: the test reaches its sessions as a module would.
    await page.evaluate(async () => { window.tabs = await import('./tabs.js'); });
  });
  after(async () => {
    for (const p of peers) p.stop();
    await browser?.close();
    await tech?.stop();
    await server?.stop();
  });

  async function peer(name) {
    const p = await Technician.register(server.url, name);
    peers.push(p);
    return p;
  }
  const open = (id) => page.evaluate((id) => tabs.startSession(id, ''), id);
  const panel = (id) => page.evaluate((id) => {
    const s = tabs.sessions.get(id);
    return s.wait.hidden ? null : [s.wait.querySelector('p').textContent, s.wait.querySelector('button')?.textContent ?? null];
  }, id);
  const requestsTo = (id) => page.evaluate((id) => window.requests?.[id] ?? 0, id);

  before(async () => {
    // Count the access requests the page posts, per identity.
    await page.route('**/api/signal', async (route) => {
      const body = JSON.parse(route.request().postData());
      if (body.msg?.type === 'request')
        await page.evaluate((to) => { (window.requests ??= {})[to] = (window.requests[to] ?? 0) + 1; }, body.to);
      await route.continue();
    });
    // When the page sent them, by its own clock: the count above reaches the test later, and how
    // much later depends on how busy the machine is.
    await page.evaluate(() => {
      const send = window.fetch;
      window.requestTimes = {};
      window.fetch = (url, init) => {
        const body = typeof init?.body === 'string' && url === 'api/signal' ? JSON.parse(init.body) : null;
        if (body?.msg?.type === 'request') (window.requestTimes[body.to] ??= []).push(Date.now());
        return send(url, init);
      };
    });
  });

  it('draws tiles in arrival order, skips broken ones, and clears only on a new size', async () => {
    const remote = await peer('Telas');
    await open(remote.id);
    const got = await page.evaluate(async (id) => {
      const s = tabs.sessions.get(id);
      const jpeg = async (w, h, paint) => {
        const c = new OffscreenCanvas(w, h);
        paint(c.getContext('2d'), w, h);
        return new Uint8Array(await (await c.convertToBlob({ type: 'image/jpeg', quality: 0.95 })).arrayBuffer());
      };
      const tile = (kind, x, y, body) => {
        const b = new Uint8Array(5 + body.length);
        b.set([kind, x & 255, x >> 8, y & 255, y >> 8]);
        b.set(body, 5);
        return b.buffer;
      };
      const solid = (rgb) => (g, w, h) => { g.fillStyle = rgb; g.fillRect(0, 0, w, h); };
      // Noise makes a big JPEG that decodes slower than the small one that follows it.
      const noise = (g, w, h) => {
        const img = g.createImageData(w, h);
        for (let i = 0; i < img.data.length; i++) img.data[i] = (i * 7919) % 251;
        g.putImageData(img, 0, 0);
      };
      const px = (x, y) => [...s.screen.ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
      const size = { t: 'size', w: 512, h: 256, displays: 1, display: 0, files: false, admin: false, elevated: false, blocked: false };
      s.onCtl(size);
      s.screen.tile(tile(1, 0, 0, await jpeg(256, 256, noise)));
      s.screen.tile(tile(1, 0, 0, await jpeg(256, 256, solid('rgb(0,200,0)'))));
      s.screen.tile(tile(2, 256, 0, await jpeg(256, 256, solid('rgb(200,0,0)'))));        // not a tile
      s.screen.tile(tile(1, 256, 0, new Uint8Array([0xff, 0xd8, 1, 2, 3])));                 // broken JPEG
      s.screen.tile(tile(1, 256, 0, await jpeg(256, 256, solid('rgb(0,0,200)'))));
      await s.screen.drawn;
      const drawn = { first: px(128, 128), second: px(384, 128), shown: !s.screen.canvas.hidden && s.wait.hidden };
      s.onCtl(size);
      const sameSize = px(128, 128);
      s.onCtl({ ...size, w: 256 });
      const resized = [s.screen.canvas.width, s.screen.canvas.height, px(128, 128)];
      s.end();
      return { drawn, sameSize, resized };
    }, remote.id);
    const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 12);
    assert.ok(near(got.drawn.first, [0, 200, 0]), `the later tile wins: ${got.drawn.first}`);
    assert.ok(near(got.drawn.second, [0, 0, 200]), `a broken tile does not stop the chain: ${got.drawn.second}`);
    assert.equal(got.drawn.shown, true);
    assert.ok(near(got.sameSize, [0, 200, 0]), 'the same size keeps the picture');
    assert.deepEqual(got.resized, [256, 256, [0, 0, 0]]);
  });

  it('after "restarting" asks again 3 s later, then every 2.5 s, twelve times in all', { timeout: 60000 }, async () => {
    const id = '100000009';  // no account holds it: every request is refused
    await open(id);
    await page.waitForFunction((id) => tabs.sessions.get(id).wait.querySelector('p').textContent === 'Não existe computador com este ID.', id);
    const before = await requestsTo(id);
    const sentBefore = await page.evaluate((id) => window.requestTimes[id]?.length ?? 0, id);
    const t0 = await page.evaluate((id) => { tabs.sessions.get(id).onCtl({ t: 'restarting' }); return Date.now(); }, id);
    assert.deepEqual(await panel(id), ['Reiniciando o programa remoto como administrador…', null]);
    await page.waitForFunction((id) => tabs.sessions.get(id).wait.querySelector('p').textContent === 'O computador remoto não voltou.',
      id, { timeout: 40000 });
    const all = Date.now() - t0;
    assert.equal(await requestsTo(id) - before, 12);
    assert.ok(all >= 3000 + 11 * 2500 - 200, `gave up after ${all} ms`);
    const sent = (await page.evaluate((id) => window.requestTimes[id], id)).slice(sentBefore);
    assert.equal(sent.length, 12);
    const first = sent[0] - t0;
    assert.ok(first >= 2900 && first < 4500, `first retry after ${first} ms`);
    assert.deepEqual(await panel(id), ['O computador remoto não voltou.', 'Tentar de novo']);
    await page.evaluate((id) => tabs.sessions.get(id).end(), id);
  });

  it('a request that gets through ends the retries', async () => {
    const remote = await peer('Volta');
    await open(remote.id);
    await remote.next('request');
    const before = await requestsTo(remote.id);
    await page.evaluate((id) => tabs.sessions.get(id).onCtl({ t: 'restarting' }), remote.id);
    await remote.next('request', { timeout: 10000 });
    await new Promise((r) => setTimeout(r, 6000));
    assert.equal(await requestsTo(remote.id) - before, 1);
    assert.deepEqual(await panel(remote.id), ['Reiniciando o programa remoto como administrador…', null]);
    await page.evaluate((id) => tabs.sessions.get(id).end(), remote.id);
  });

  it('shows "Sem resposta" after 70 s without an answer, and a later accept still connects', { timeout: 120000 }, async () => {
    const remote = await peer('Demora');
    await open(remote.id);
    await remote.next('request');
    assert.deepEqual(await panel(remote.id), [`Aguardando ${fmtId(remote.id)} aceitar o acesso…`, 'Cancelar']);
    await page.waitForFunction((id) => tabs.sessions.get(id).wait.querySelector('p').textContent === 'Sem resposta do computador remoto.',
      remote.id, { timeout: 75000, polling: 500 });
    assert.deepEqual(await panel(remote.id), ['Sem resposta do computador remoto.', 'Tentar de novo']);
    await remote.send(tech.config().id, { type: 'accept', files: true, admin: true });
    const offer = await remote.next('offer', { timeout: 15000 });
    assert.match(offer.msg.sdp, /^v=0\r\n/);
    assert.match(offer.msg.sdp, /a=sctp-port/);
    assert.equal(await page.evaluate((id) => tabs.sessions.get(id).label(), remote.id), 'Demora', 'the name came with the accept');
    assert.deepEqual(await page.evaluate((id) => tabs.sessions.get(id).conn.pc.getConfiguration().iceServers.map((s) => s.urls), remote.id),
      [ice], 'one ICE entry holding every URL');
    await page.evaluate((id) => tabs.sessions.get(id).end(), remote.id);
  });
});
