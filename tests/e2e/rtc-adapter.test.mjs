// The WebRTC adapter against real Chromium: headless Chromium offers with the channels "control",
// "screen" and "file"; rtc-echo (a small answerer on the adapter's public header) answers and echoes.
// Every case runs against each backend: rtc-echo (the program's) and rtc-echo-pion (Pion).
// Every WebRTC test runs inside a private network namespace that holds only loopback: run from
// outside, this file starts itself again in one (`unshare --net`) and reports that run's result.
//
//   BUILD_DIR=build/rtc node --test tests/e2e/rtc-adapter.test.mjs
// RTC_ECHO_LOG=1 copies every line rtc-echo prints to stderr.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loopbackOnly } from '../lib/netns.mjs';
import { slowness } from '../lib/program.mjs';
import { viewerChromiumArgs } from '../lib/rtc-viewer.mjs';

const here = fileURLToPath(import.meta.url);
const root = path.resolve(path.dirname(here), '..', '..');
const echoBins = ['rtc-echo', 'rtc-echo-pion'];
const binPath = (name) => path.resolve(root, process.env.BUILD_DIR ?? 'build/default', 'bin', name);
if (loopbackOnly(import.meta.url, { title: 'WebRTC adapter, inside a network namespace with loopback only', timeout: 400_000 })) {
  await runInNamespace();
}

async function runInNamespace() {
  const { chromium } = await import('playwright-core');

  const chromiumArgs = viewerChromiumArgs;
  const kMaxMessage = 262144;

  // One rtc-echo process: its stdout as a list of lines, with waiting for a line to come.
  function startEcho(echoBin, args = []) {
    const proc = spawn(echoBin, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = [];
    let waiters = [];
    createInterface({ input: proc.stdout }).on('line', (raw) => {
      lines.push({ text: raw.replace(/\r$/, ''), at: Date.now() });
      if (process.env.RTC_ECHO_LOG) process.stderr.write(`[echo ${proc.pid}] ${raw}\n`);
      waiters = waiters.filter((w) => !w());
    });
    const exited = new Promise((resolve) => proc.on('close', (code) => resolve(code)));
    const echo = {
      proc, lines, exited,
      has: (text) => lines.some((l) => l.text === text),
      // The first line (from `from` on) that matches; rejects after `ms`.
      waitFor(match, ms = 10_000, from = 0) {
        const test = typeof match === 'string' ? (t) => t === match : (t) => match.test(t);
        return new Promise((resolve, reject) => {
          let timer;
          const check = () => {
            const found = lines.slice(from).find((l) => test(l.text));
            if (found) {
              clearTimeout(timer);
              resolve(found);
            }
            return Boolean(found);
          };
          if (check()) return;
          waiters.push(check);
          timer = setTimeout(() => reject(new Error(`rtc-echo never printed ${match}; it printed:\n` +
            lines.map((l) => l.text).join('\n'))), ms);
        });
      },
      async answer(offer) {
        proc.stdin.write(`${offer.replace(/\r\n/g, '\n')}END\n`);
        const begin = await echo.waitFor('ANSWER-BEGIN', 15_000);
        await echo.waitFor('ANSWER-END', 15_000);
        const start = lines.indexOf(begin) + 1;
        const end = lines.findIndex((l, i) => i >= start && l.text === 'ANSWER-END');
        return `${lines.slice(start, end).map((l) => l.text).join('\r\n')}\r\n`;
      },
      kill() { if (proc.exitCode === null) proc.kill('SIGKILL'); },
    };
    return echo;
  }

  // The offerer's side, in the page: three channels, every event and message kept in `window.t`.
  async function makeOffer(page) {
    return page.evaluate(async () => {
      const pc = new RTCPeerConnection({ iceServers: [] });
      const t = { pc, channels: {}, events: [], queue: {}, waiters: {} };
      window.t = t;
      for (const label of ['control', 'screen', 'file']) {
        const ch = pc.createDataChannel(label);
        ch.binaryType = 'arraybuffer';
        t.channels[label] = ch;
        t.queue[label] = [];
        t.waiters[label] = [];
        ch.onopen = () => t.events.push(`open ${label}`);
        ch.onclose = () => t.events.push(`close ${label}`);
        ch.onerror = (e) => t.events.push(`error ${label} ${e.error?.message ?? ''}`);
        ch.onmessage = (e) => {
          const waiter = t.waiters[label].shift();
          if (waiter) waiter(e.data); else t.queue[label].push(e.data);
        };
      }
      pc.onconnectionstatechange = () => t.events.push(`state ${pc.connectionState}`);
      t.next = (label, ms = 10_000) => new Promise((resolve, reject) => {
        if (t.queue[label].length) return resolve(t.queue[label].shift());
        t.waiters[label].push(resolve);
        setTimeout(() => reject(new Error(`no message on ${label}`)), ms);
      });
      t.pattern = (n) => {
        const a = new Uint8Array(n);
        for (let i = 0; i < n; i++) a[i] = (i * 31 + (i >> 8)) & 0xff;
        return a;
      };
      await pc.setLocalDescription(await pc.createOffer());
      await new Promise((resolve) => {
        pc.onicegatheringstatechange = () => pc.iceGatheringState === 'complete' && resolve();
        if (pc.iceGatheringState === 'complete') resolve();
        setTimeout(resolve, 3000);
      });
      return pc.localDescription.sdp;
    });
  }

  async function connect(browser, echoBin, echoArgs = []) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const echo = startEcho(echoBin, echoArgs);
    const offer = await makeOffer(page);
    const started = Date.now();
    const answer = await echo.answer(offer);
    const answerMs = Date.now() - started;
    await page.evaluate((sdp) => window.t.pc.setRemoteDescription({ type: 'answer', sdp }), answer);
    await page.waitForFunction(() => ['control', 'screen', 'file']
      .every((l) => window.t.channels[l].readyState === 'open'), null, { timeout: 30_000 });
    return { context, page, echo, answer, answerMs };
  }

  const pageEvents = (page) => page.evaluate(() => window.t.events);

  for (const name of echoBins) describe(`rtc adapter (${name})`, { concurrency: true }, () => {
    const echoBin = binPath(name);
    let browser;
    before(async () => {
      browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs });
    });
    after(async () => { await browser?.close(); });

    describe('one session with Chromium as the offerer', { concurrency: 1 }, () => {
      let s;
      before(async () => { s = await connect(browser, echoBin); });
      after(async () => { s?.echo.kill(); await s?.context.close(); });

      it('answers with loopback candidates, no mDNS names and the 256 KiB limit, and connects', async () => {
        assert.match(s.answer, /^a=candidate:\S+ 1 udp \d+ 127\.0\.0\.1 \d+ typ host/m);
        assert.doesNotMatch(s.answer, /\.local /);
        assert.match(s.answer, new RegExp(`^a=max-message-size:${kMaxMessage}\r?$`, 'm'));
        await s.echo.waitFor('state connected');
        const states = s.echo.lines.map((l) => l.text).filter((t) => t.startsWith('state '));
        assert.deepEqual(states.slice(0, 2), ['state connecting', 'state connected']);
      });

      it('reports the channels in the order they were created, each opening once', async () => {
        for (const label of ['control', 'screen', 'file']) await s.echo.waitFor(`open ${label}`);
        const seen = s.echo.lines.map((l) => l.text).filter((t) => /^(channel|open) /.test(t));
        assert.deepEqual(seen.filter((t) => t.startsWith('channel ')),
          ['channel control', 'channel screen', 'channel file']);
        for (const label of ['control', 'screen', 'file'])
          assert.equal(seen.filter((t) => t === `open ${label}`).length, 1);
      });

      it('echoes text as text and binary as binary, byte for byte', async () => {
        const cases = [
          { label: 'control', text: '{"t":"ping","texto":"sessão ✓"}' },
          { label: 'file', text: 'x' },
          { label: 'screen', binary: 60000 },
          { label: 'file', binary: 16384 },
          { label: 'file', binary: kMaxMessage },
        ];
        for (const c of cases) {
          const got = await s.page.evaluate(async ({ label, text, binary }) => {
            const t = window.t;
            const sent = text ?? t.pattern(binary);
            t.channels[label].send(sent);
            const back = await t.next(label);
            if (typeof back === 'string') return { text: back };
            const bytes = new Uint8Array(back);
            return { binary: bytes.length, same: bytes.every((b, i) => b === sent[i]) };
          }, c);
          if (c.text !== undefined) assert.deepEqual(got, { text: c.text }, c.label);
          else assert.deepEqual(got, { binary: c.binary, same: true }, c.label);
        }
      });

      it('sends up to 256 KiB and refuses more without closing the channel', async () => {
        for (const [size, verdict] of [[kMaxMessage, 'ok'], [kMaxMessage + 1, 'refused']]) {
          const got = await s.page.evaluate(async (n) => {
            const t = window.t;
            t.channels.screen.send(`big ${n}`);
            const first = await t.next('screen');
            if (typeof first === 'string') return { reply: first };
            const bytes = new Uint8Array(first);
            const reply = await t.next('screen');
            return { binary: bytes.length, pattern: bytes.every((b, i) => b === (i & 0xff)), reply };
          }, size);
          const expected = verdict === 'ok'
            ? { binary: size, pattern: true, reply: `big ${size} ok` }
            : { reply: `big ${size} refused` };
          assert.deepEqual(got, expected);
        }
        const still = await s.page.evaluate(async () => {
          window.t.channels.screen.send('still open');
          return [window.t.channels.screen.readyState, await window.t.next('screen')];
        });
        assert.deepEqual(still, ['open', 'still open']);
      });

      it('keeps sends from another thread in order, with about 1 MiB buffered at most', async () => {
        const count = 150;
        const got = await s.page.evaluate(async (n) => {
          const t = window.t;
          t.channels.screen.send(`burst ${n}`);
          let inOrder = true;
          for (let i = 0; i < n; i++) {
            const m = await t.next('screen');
            if (typeof m === 'string' || m.byteLength !== 60000 ||
                new DataView(m).getUint32(0, true) !== i) inOrder = false;
          }
          return { inOrder, done: await t.next('screen') };
        }, count);
        assert.equal(got.inOrder, true);
        const [, n, largest] = got.done.split(' ');
        assert.equal(n, String(count));
        assert.ok(Number(largest) <= 1048576 + 60000, `buffered up to ${largest} bytes`);
      });

      it('closes the channels before the connection, so the browser sees clean closes', async () => {
        const from = s.echo.lines.length;
        await s.page.evaluate(() => window.t.channels.control.send('bye'));
        await s.page.waitForFunction(() => ['control', 'screen', 'file']
          .every((l) => window.t.events.includes(`close ${l}`)), null, { timeout: 5000 });
        await s.echo.waitFor('closed', 5000, from);
        assert.equal(await s.echo.exited, 0);
        const events = await pageEvents(s.page);
        assert.deepEqual(events.filter((e) => e.startsWith('error ')), []);
        // Our own close is not reported back to us.
        assert.deepEqual(s.echo.lines.slice(from).map((l) => l.text)
          .filter((t) => t.startsWith('close ') || t.startsWith('state ')), []);
      });
    });

    it('sees the browser leave: channels close, then disconnected and failed', { timeout: 120_000 }, async () => {
      const s = await connect(browser, echoBin);
      try {
        await s.echo.waitFor('state connected');
        const from = s.echo.lines.length;
        const left = Date.now();
        await s.page.evaluate(() => window.t.pc.close());
        for (const label of ['control', 'screen', 'file']) await s.echo.waitFor(`close ${label}`, 3000, from);
        // About 5 s and 15 s on an idle machine; the stack's timers run late on a loaded one, so
        // only the order is checked here, with room for the load.
        const disconnected = await s.echo.waitFor('state disconnected', 40_000, from);
        const failed = await s.echo.waitFor('state failed', 60_000, from);
        assert.ok(left <= disconnected.at && disconnected.at <= failed.at, 'disconnected, then failed');
        // The echo program ends its session on "failed", as the host does.
        await s.echo.waitFor('closed', 5000, from);
        assert.equal(await s.echo.exited, 0);
      } finally {
        s.echo.kill();
        await s.context.close();
      }
    });

    it('closes cleanly when closed from inside a callback', async () => {
      const s = await connect(browser, echoBin);
      try {
        const from = s.echo.lines.length;
        await s.page.evaluate(() => window.t.channels.file.send('bye-now'));
        await s.page.waitForFunction(() => ['control', 'screen', 'file']
          .every((l) => window.t.events.includes(`close ${l}`)), null, { timeout: 5000 });
        await s.echo.waitFor('closed', 5000, from);
        assert.equal(await s.echo.exited, 0);
        assert.deepEqual((await pageEvents(s.page)).filter((e) => e.startsWith('error ')), []);
      } finally {
        s.echo.kill();
        await s.context.close();
      }
    });

    it('with an ICE server list, answers within the 4 s gathering bound and connects', async () => {
      // Nothing listens there: gathering may not complete, and the answer must go out anyway.
      // Unbounded, it would wait for the STUN transaction to give up (about 10 s); the margin over
      // 4 s is for a loaded machine (and grows with a sanitizer's slowness).
      const s = await connect(browser, echoBin, ['stun:127.0.0.1:3478']);
      try {
        assert.ok(s.answerMs < 8000 * slowness, `answer after ${s.answerMs} ms`);
        await s.echo.waitFor('state connected');
      } finally {
        s.echo.kill();
        await s.context.close();
      }
    });

    it('reports a bad offer or ICE server as an error', async () => {
      const cases = [
        { args: [], offer: 'garbage', error: /^error offer: / },
        { args: [], offer: '', error: /^error offer: / },
        { args: ['not-an-ice-url'], offer: 'v=0', error: /^error pc: / },
      ];
      for (const c of cases) {
        const echo = startEcho(echoBin, c.args);
        echo.proc.stdin.end(`${c.offer}\nEND\n`);
        assert.equal(await echo.exited, 1, c.offer);
        assert.match(echo.lines.at(-1)?.text ?? '', c.error);
      }
    });
  });
}
