// The screen stream end to end: the client program on an Xvfb display, the real brevanto-signal, a
// technician who asks through it, the program's page accepting, and headless Chromium as the viewer.
// The viewer decodes every tile as the browser does and paints it where its header says; the
// picture is compared with the X screen read back from the X server (Pillow's ImageGrab), and
// later changes must come as the tiles they touch and nothing else. Runs inside a loopback-only
// network.
//
//   BUILD_DIR=build/screen node --test tests/e2e/screen-stream.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { loopbackOnly } from '../lib/netns.mjs';

const run = promisify(execFile);
const screen = { w: 1280, h: 720 };  // 5 × 3 tiles, the last row 208 pixels high
const tile = 256;

if (loopbackOnly(import.meta.url, { title: 'screen stream, inside a network namespace with loopback only' })) await screenStream();

async function screenStream() {
  const { chromium } = await import('playwright-core');
  const { startProgram, sleep, waitFor } = await import('../lib/program.mjs');
  const { openViewer, viewerChromiumArgs } = await import('../lib/rtc-viewer.mjs');
  const { startSignalServer } = await import('../lib/signal-server.mjs');
  const { Technician, grantAccess } = await import('../lib/technician.mjs');
  const { startXvfb, xdotool } = await import('../lib/xvfb.mjs');
  const { grabScreen: grabX } = await import('../lib/screen-faithful.mjs');

  let xvfb, server, browser, prog, events, tech, viewer;
  const windows = [];

  const grabScreen = () => grabX(xvfb.display, screen);

  // An X client window at (x, y); resolves with its rectangle on the screen once it is mapped.
  async function openWindow(title, x, y) {
    const proc = spawn('xmessage', ['-title', title, '-geometry', `+${x}+${y}`, `${title}: janela de teste`],
      { env: { ...process.env, ...xvfb.env }, stdio: 'ignore' });
    windows.push(proc);
    const out = await xdotool(xvfb.display, 'search', '--sync', '--name', `^${title}$`, 'getwindowgeometry', '--shell');
    const g = Object.fromEntries(out.trim().split('\n').map((l) => l.split('=')));
    return { left: Number(g.X), top: Number(g.Y), right: Number(g.X) + Number(g.WIDTH), bottom: Number(g.Y) + Number(g.HEIGHT) };
  }

  // Origins of the tiles a rectangle touches, as "x,y".
  function tilesUnder(r) {
    const out = [];
    for (let y = Math.floor(Math.max(r.top, 0) / tile) * tile; y < Math.min(r.bottom, screen.h); y += tile)
      for (let x = Math.floor(Math.max(r.left, 0) / tile) * tile; x < Math.min(r.right, screen.w); x += tile) out.push(`${x},${y}`);
    return out;
  }
  const fullGrid = tilesUnder({ left: 0, top: 0, right: screen.w, bottom: screen.h });

  // What the viewer page received and painted: tiles in arrival order, each drawn in that order.
  const received = () => viewer.page.evaluate(() => ({ tiles: window.s.tiles, drawn: window.s.drawn, errors: window.s.errors }));
  const tileKeys = (tiles) => tiles.map((t) => `${t.x},${t.y}`);
  async function tilesAfter(from, count, what) {
    await waitFor(async () => {
      const r = await received();
      return r.tiles.length >= from + count && r.drawn === r.tiles.length;
    }, { what, timeout: 20_000 });
    return (await received()).tiles.slice(from);
  }
  // Waits until no tile has come for `quietMs`, and returns every tile since `from`.
  async function settle(from, quietMs = 1000) {
    let count = -1;
    for (;;) {
      const r = await received();
      if (r.tiles.length === count && r.drawn === count) return r.tiles.slice(from);
      count = r.tiles.length;
      await sleep(quietMs);
    }
  }
  // Per tile of the painted picture: mean and largest difference from the X screen, per channel.
  async function differences() {
    const rgb = await grabScreen();
    return viewer.page.evaluate(({ rgb, w, h, tile }) => {
      const shot = atob(rgb);
      const painted = window.s.ctx.getImageData(0, 0, w, h).data;
      const out = [];
      for (let ty = 0; ty < h; ty += tile) {
        for (let tx = 0; tx < w; tx += tile) {
          let sum = 0, worst = 0, n = 0;
          for (let y = ty; y < Math.min(ty + tile, h); y++) {
            for (let x = tx; x < Math.min(tx + tile, w); x++) {
              for (let c = 0; c < 3; c++) {
                const d = Math.abs(painted[(y * w + x) * 4 + c] - shot.charCodeAt((y * w + x) * 3 + c));
                sum += d;
                worst = Math.max(worst, d);
                n++;
              }
            }
          }
          out.push({ tile: `${tx},${ty}`, mean: sum / n, worst });
        }
      }
      return out;
    }, { rgb, w: screen.w, h: screen.h, tile });
  }
  async function assertPictureMatches(when) {
    for (const d of await differences()) {
      assert.ok(d.mean < 2, `${when}: tile ${d.tile} differs from the X screen by ${d.mean.toFixed(2)} on average`);
      assert.ok(d.worst < 100, `${when}: tile ${d.tile} has a pixel off by ${d.worst}`);
    }
  }

  before(async () => {
    xvfb = await startXvfb({ screen: `${screen.w}x${screen.h}x24` });
    await run('xsetroot', ['-solid', '#2d5f8a'], { env: { ...process.env, ...xvfb.env } });
    server = await startSignalServer();
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: viewerChromiumArgs });
    prog = await startProgram({ server: server.url, ice: '', env: xvfb.env });
    events = prog.events();
    await events.ready;
  });
  after(async () => {
    for (const w of windows) w.kill();
    await viewer?.close().catch(() => {});
    tech?.stop();
    events?.close();
    await prog?.stop();
    await browser?.close();
    await server?.stop();
    await xvfb?.stop();
  });

  test('the viewer gets the X screen, then only the tiles that change', { timeout: 180_000 }, async () => {
    await openWindow('primeira', 100, 90);
    const host = await events.nextState((s) => s.id && s.online, 15_000);
    tech = await Technician.register(server.url);
    await grantAccess(prog, events, tech, host.id, { files: true, admin: false });

    viewer = await openViewer(browser);
    // A second listener on the screen channel paints each tile in arrival order, as the product's
    // viewer does.
    await viewer.page.evaluate(({ w, h }) => {
      const s = { tiles: [], drawn: 0, errors: [], chain: Promise.resolve(), canvas: new OffscreenCanvas(w, h) };
      s.ctx = s.canvas.getContext('2d', { willReadFrequently: true });
      window.s = s;
      window.v.channels.screen.addEventListener('message', (e) => {
        if (typeof e.data === 'string') return;
        const b = new Uint8Array(e.data);
        const t = { kind: b[0], x: b[1] | (b[2] << 8), y: b[3] | (b[4] << 8), bytes: b.length };
        s.tiles.push(t);
        const jpeg = new Blob([b.subarray(5)], { type: 'image/jpeg' });
        s.chain = s.chain.then(async () => {
          const img = await createImageBitmap(jpeg);
          Object.assign(t, { w: img.width, h: img.height });
          s.ctx.drawImage(img, t.x, t.y);
          img.close();
        }).catch((err) => s.errors.push(String(err))).finally(() => { s.drawn++; });
      });
    }, screen);
    await tech.send(host.id, { type: 'offer', sdp: viewer.offer });
    await viewer.applyAnswer((await tech.next('answer', { from: host.id })).msg.sdp);
    await viewer.waitOpen(['control', 'screen']);

    // The first frame: "size", then every tile in row order, each a JPEG of the tile's size.
    const first = await tilesAfter(0, fullGrid.length, 'the first frame');
    const size = await viewer.nextControl((m) => m.t === 'size');
    assert.deepEqual(size.msg, { admin: false, blocked: false, display: 0, displays: 1, elevated: process.getuid() === 0,
      files: true, h: screen.h, t: 'size', w: screen.w });
    assert.ok(size.raw.startsWith('{"admin":false,"blocked":false,"display":0,"displays":1,'), size.raw);
    assert.ok(size.at <= (await viewer.screen())[0].at, '"size" comes before the first tile');
    assert.deepEqual(tileKeys(first), fullGrid);
    for (const t of first) {
      assert.equal(t.kind, 1);
      assert.deepEqual([t.w, t.h], [Math.min(tile, screen.w - t.x), Math.min(tile, screen.h - t.y)], `tile ${t.x},${t.y}`);
      assert.ok(t.bytes <= 60000, `tile ${t.x},${t.y}: ${t.bytes} bytes`);
    }
    assert.deepEqual((await received()).errors, []);
    await assertPictureMatches('first frame');

    // A still screen sends nothing more.
    const still = await settle(0, 1500);
    assert.deepEqual(tileKeys(still.slice(first.length)), []);

    // A new window: only tiles under it come, and the picture matches the screen again.
    const from = (await received()).tiles.length;
    const r = await openWindow('segunda', 600, 300);
    await tilesAfter(from, 1, 'tiles of the new window');
    const changed = new Set(tileKeys(await settle(from)));
    // Its border may lie just outside the rectangle xdotool reports.
    const touched = tilesUnder(r), reach = new Set(tilesUnder({ left: r.left - 2, top: r.top - 2, right: r.right + 2, bottom: r.bottom + 2 }));
    for (const k of touched) assert.ok(changed.has(k), `tile ${k} under the window was not sent: ${[...changed]}`);
    for (const k of changed) assert.ok(reach.has(k), `tile ${k} away from the window was sent`);
    await assertPictureMatches('after a window opened');

    // "refresh" and "display" start the picture afresh, with "size" first.
    for (const [msg, display] of [[{ t: 'refresh' }, 0], [{ t: 'display', i: 3 }, 3]]) {
      const fromTile = (await received()).tiles.length;
      const fromCtl = (await viewer.control()).length;
      await viewer.send('control', msg);
      const again = await tilesAfter(fromTile, fullGrid.length, `the frame after ${JSON.stringify(msg)}`);
      assert.deepEqual(tileKeys(again), fullGrid, JSON.stringify(msg));
      const report = await viewer.nextControl((m) => m.t === 'size', { from: fromCtl });
      assert.equal(report.msg.display, display, JSON.stringify(msg));
      assert.equal(report.msg.w, screen.w);
    }
    await assertPictureMatches('after a refresh');
  });
}
