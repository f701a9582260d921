// File transfer throughput over a live session against a Chromium-to-Chromium data channel, in one
// run (see run, which starts this inside a network namespace of its own).
//
// Session: the client edition on a private Xvfb (the host), the support edition (the technician's
// program), the real brevanto-signal, and both programs' pages in Debian's Chromium, connected the
// way a technician does it (ID typed, consent accepted on the client's page).
//   push   the technician's page sends files picked in its chooser (its own sending loop); timed
//          from the page handing them to the session to the summary shown after the host's last
//          answer, i.e. every file written and closed on the host.
//   pull   the host reads the files a file manager put on its CLIPBOARD and streams them to the
//          page; timed from the page's pull request to the summary shown after the technician's
//          program saved the last batch ("saved"); "page recv" is the same pull up to the page
//          receiving "done". "page only" is a pull with the page dropping each batch instead of
//          handing it to its program.
//   base   two pages over a loopback data channel, each in a browser of its own (as the host
//          program and the technician's browser are separate processes): the sender sends the same
//          messages (per file a begin text, the bytes in 16 KiB messages, an end text) from memory
//          with the same flow control (stop above 4 MiB queued, resume at 1 MiB), the receiver
//          counts bytes until the last end. No disk on either side, no per-file answer.
//   base, one browser   the same with both pages in the technician's browser, for reference only:
//          no two separate endpoints reach it. Its sender and receiver share that browser's network
//          process, whose one I/O thread sends only while it is not receiving, so the receiving
//          socket never overflows (no datagram dropped); between two browsers it does, as it does
//          between the host and the page.
//   push, reading only   the technician's page reading the small files picked in a file input as
//          its sending loop reads them, sending nothing: no push of them can be faster.
// The host's memory is its VmRSS, sampled every 100 ms during each transfer. Each row also gives the
// CPU seconds Chromium's processes and the programs used during the step, picking the files
// included (cpuByKind), and the datagrams dropped at a full receive buffer during it (udpDrops).
//
// Environment: ROUNDS (3), BIG_MIB (256), SMALL_COUNT (2000), SMALL_KIB (4), CASES (big,small).
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { launchBrowser, openPage, startIsolated } from '../../tests/lib/browser.mjs';
import { buildDir, tempDir, waitFor } from '../../tests/lib/program.mjs';
import { startSignalServer } from '../../tests/lib/signal-server.mjs';
import { startXvfb } from '../../tests/lib/xvfb.mjs';
import { cpuByKind, rssBytes as rss } from '../proc.mjs';
import { markSession, pageSeconds } from '../session-marks.mjs';

const rounds = Number(process.env.ROUNDS || 3);
const bigBytes = Number(process.env.BIG_MIB || 256) * 1048576;
const smallCount = Number(process.env.SMALL_COUNT || 2000);
const smallBytes = Number(process.env.SMALL_KIB || 4) * 1024;
const cases = (process.env.CASES || 'big,small').split(',');

const MB = 1e6;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];

// The bytes of a test file: not all alike, so nothing on the way could shorten them.
function pattern(n, seed) {
  const b = Buffer.allocUnsafe(n);
  let x = seed * 2654435761 >>> 0;
  for (let i = 0; i < n; i += 4) {
    x = (x * 1664525 + 1013904223) >>> 0;
    b.writeUInt32LE(x, i);
  }
  return b;
}

// The source files: one big file, and a folder of small ones.
function makeSources(dir) {
  const big = path.join(dir, 'grande.bin');
  const block = pattern(1048576, 1);
  writeFileSync(big, '');
  for (let at = 0; at < bigBytes; at += block.length) writeFileSync(big, block.subarray(0, Math.min(block.length, bigBytes - at)), { flag: 'a' });
  const folder = path.join(dir, 'pequenos');
  mkdirSync(folder);
  const small = [];
  for (let i = 0; i < smallCount; i++) {
    const p = path.join(folder, `f${String(i).padStart(4, '0')}.bin`);
    writeFileSync(p, pattern(smallBytes, i + 2));
    small.push(p);
  }
  return { big: { paths: [big], uris: [big], bytes: bigBytes, count: 1 },
    small: { paths: small, uris: [folder], bytes: smallCount * smallBytes, count: smallCount } };
}

// The RSS of each process every 100 ms while `work` runs, {start, peak, end} per pid, and the CPU
// seconds each kind of cpuByKind used meanwhile.
async function sampled(pids, work) {
  const seen = pids.map((pid) => { const r = rss(pid); return { start: r, peak: r, end: r }; });
  const take = () => pids.forEach((pid, i) => {
    const r = rss(pid);
    seen[i].peak = Math.max(seen[i].peak, r);
    seen[i].end = r;
  });
  const timer = setInterval(take, 100);
  const before = cpuByKind({ under: process.pid });  // this run's processes only: the machine is shared
  try {
    const result = await work();
    take();
    const after = cpuByKind({ under: process.pid });
    const cpu = Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]]));
    return { result, mem: seen, cpu };
  } finally {
    clearInterval(timer);
  }
}

// Files in a folder tree, with their total size.
function tally(dir) {
  let count = 0;
  let bytes = 0;
  const walk = (d) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else { count++; bytes += statSync(p).size; }
    }
  };
  try { walk(dir); } catch { /* not made yet */ }
  return { count, bytes };
}

// A file manager's Ctrl+C of `uris` on the host's display; resolves to a stop function.
async function copyOnHost(display, uris) {
  const copier = spawn(path.join(buildDir, 'bin', 'copy-files'), uris.map((p) => `file://${encodeURI(p)}`),
    { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    copier.stdout.on('data', (d) => String(d).includes('copied') && resolve());
    copier.on('exit', () => reject(new Error('copy-files ended')));
  });
  return () => { copier.removeAllListeners('exit'); copier.kill(); };
}

// The technician's connected session, reached as a module would, with hooks that note when the
// page starts a transfer and when its summary is shown.
async function instrument(viewer) {
  await markSession(viewer);
  await viewer.evaluate(async () => {
    window.download = await import('./download.js');
    const s = tabs.currentSession();
    const onFileMsg = s.onFileMsg.bind(s);
    s.onFileMsg = (data) => {
      if (typeof data === 'string' && data.includes('"done"')) marks.push({ text: 'done', at: performance.now() });
      onFileMsg(data);
    };
    window.handsOn = s.onFileMsg;
    // Per pushed file: when its begin and its end left, and when the host's answer came.
    window.pushed = new Map();
    const dc = s.conn.file;
    const send = dc.send.bind(dc);
    dc.send = (data) => {
      if (typeof data === 'string') {
        const m = JSON.parse(data);
        if (m.t === 'begin') pushed.set(m.id, { begin: performance.now() });
        else if (m.t === 'end') pushed.get(m.id).end = performance.now();
      }
      send(data);
    };
    const set = s.acks.set.bind(s.acks);
    s.acks.set = (id, ack) => set(id, { ...ack, resolve: (v) => {
      const p = pushed.get(id);
      if (p) p.answer = performance.now();
      ack.resolve(v);
    } });
  });
}

// The technician's page reading the set's files, picked in a file input, the way its sending loop
// reads them (readNext, READ_AHEAD files ahead) and sending nothing: the least time any push of
// these files can take in this browser. Resolves to the seconds from the first read to the last.
async function readPicked(viewer, set) {
  await viewer.evaluate(() => {
    document.getElementById('benchPicked')?.remove();
    document.body.append(Object.assign(document.createElement('input'), { id: 'benchPicked', type: 'file', multiple: true, hidden: true }));
  });
  await viewer.setInputFiles('#benchPicked', set.paths);
  const { seconds, bytes } = await viewer.evaluate(async () => {
    const { readNext, READ_AHEAD } = await import('./upload.js');
    const queue = [...document.getElementById('benchPicked').files];
    const started = performance.now();
    const reading = [];
    let bytes = 0;
    while (reading.length || queue.length) {
      while (reading.length < READ_AHEAD && queue.length) reading.push(...readNext(queue));
      bytes += (await reading.shift().head).bytes.length;
    }
    return { seconds: (performance.now() - started) / 1000, bytes };
  });
  if (bytes !== set.bytes) throw new Error(`reading only: ${bytes} bytes read of ${set.bytes}`);
  return seconds;
}

async function push(viewer, set) {
  await viewer.evaluate(() => { marks.length = 0; });
  const chooser = viewer.waitForEvent('filechooser');
  await viewer.click('#menuBtn');
  await viewer.click('#menu button:has-text("Enviar arquivo…")');
  await (await chooser).setFiles(set.paths);
  const summary = await viewer.evaluate((n) => texts.sentSummary(n, 0), set.count);
  const { seconds } = await pageSeconds(viewer, summary, { timeout: 600_000 });
  // Mean ms per file: sending its messages, waiting for the host's answer, and from that answer to
  // the next file's begin.
  const parts = await viewer.evaluate(() => {
    const all = [...pushed.values()];
    pushed.clear();
    const mean = (f) => all.slice(0, -1).reduce((sum, p, i) => sum + f(p, all[i + 1]), 0) / Math.max(all.length - 1, 1);
    return [mean((p) => p.end - p.begin), mean((p) => p.answer - p.end), mean((p, next) => next.begin - p.answer)];
  });
  return { seconds, parts };
}

// A pull; with `pageOnly` the page drops each batch instead of handing it to its program.
async function pull(viewer, set, pageOnly) {
  const summary = await viewer.evaluate(([n, pageOnly]) => {
    marks.length = 0;
    const s = tabs.currentSession();
    const keep = (data) => download.onFileMsg(s, data, async () => ({ ok: true, failed: [] }));  // batches dropped
    s.onFileMsg = pageOnly ? ((data) => {
      if (typeof data === 'string' && data.includes('"done"')) marks.push({ text: 'done', at: performance.now() });
      keep(data);
    }) : handsOn;
    marks.push({ text: 'start', at: performance.now() });
    s.pullFiles();
    return texts.savedSummary(n, 0);
  }, [set.count, pageOnly]);
  const r = await pageSeconds(viewer, summary, { mark: 'done', timeout: 600_000 });
  return r;
}

// Datagrams the kernel dropped so far in this namespace because a receiving socket's buffer was
// full (IPv4 and IPv6): each one lost costs SCTP a retransmission and a smaller congestion window,
// and on two busy cores a receiver that falls behind is what most often limits a transfer.
function udpDrops() {
  const v4 = readFileSync('/proc/net/snmp', 'utf8').split('\n').filter((l) => l.startsWith('Udp:'));
  const at = v4[0].split(' ').indexOf('RcvbufErrors');
  const v6 = /Udp6RcvbufErrors\s+(\d+)/.exec(readFileSync('/proc/net/snmp6', 'utf8'));
  return Number(v4[1].split(' ')[at]) + Number(v6?.[1] ?? 0);
}

// A page of `sender` joined to a page of `receiver` by a data channel; send(set) moves the set's
// messages from the first to the second and resolves to the seconds from the first send to the
// last end received.
async function baselinePair(sender, receiver) {
  const open = async (browser) => (await (await browser.newContext()).newPage());
  const [a, b] = [await open(sender), await open(receiver)];
  for (const p of [a, b]) p.on('crash', () => console.error('baseline: a page crashed'));
  const offerOf = (page, sdp) => page.evaluate(async (remote) => {
    const pc = new RTCPeerConnection({ iceServers: [] });
    window.pc = pc;
    const ready = new Promise((resolve) => {
      const take = (dc) => {
        dc.binaryType = 'arraybuffer';
        dc.bufferedAmountLowThreshold = 1048576;
        window.dc = dc;
        dc.onopen = () => resolve();
        if (dc.readyState === 'open') resolve();
      };
      if (remote) pc.ondatachannel = (e) => take(e.channel);
      else take(pc.createDataChannel('file'));
    });
    window.ready = ready;
    if (remote) {
      await pc.setRemoteDescription({ type: 'offer', sdp: remote });
      await pc.setLocalDescription(await pc.createAnswer());
    } else {
      await pc.setLocalDescription(await pc.createOffer());
    }
    await new Promise((resolve) => {
      pc.onicegatheringstatechange = () => pc.iceGatheringState === 'complete' && resolve();
      if (pc.iceGatheringState === 'complete') resolve();
      setTimeout(resolve, 3000);
    });
    return pc.localDescription.sdp;
  }, sdp);
  const offer = await offerOf(a);
  const answer = await offerOf(b, offer);
  await a.evaluate((sdp) => pc.setRemoteDescription({ type: 'answer', sdp }), answer);
  await Promise.all([a.evaluate(async () => { await ready; }), b.evaluate(async () => { await ready; })]);
  // With `picked` (for the small files), the sender reads each of the set's files whole from a file
  // input instead of sending from memory, eight reads ahead of the sending: what reading them costs
  // Chromium.
  return async (set, picked = false) => {
    const sizes = set.count === 1 ? [set.bytes] : Array(set.count).fill(set.bytes / set.count);
    if (picked) {
      await a.evaluate(() => {
        document.querySelector('input')?.remove();
        document.body.append(Object.assign(document.createElement('input'), { type: 'file', multiple: true }));
      });
      await a.setInputFiles('input', set.paths);
    }
    const received = b.evaluate((files) => new Promise((resolve) => {
      let bytes = 0;
      let ends = 0;
      dc.onmessage = (e) => {
        if (typeof e.data !== 'string') bytes += e.data.byteLength;
        else if (e.data.includes('"end"') && ++ends === files) resolve({ bytes, at: performance.timeOrigin + performance.now() });
      };
    }), sizes.length);
    await b.evaluate(() => new Promise((r) => setTimeout(r, 0)));  // the handler is in place
    const started = await a.evaluate(async ([sizes, picked]) => {
      const CHUNK = 16384;
      const HIGH = 4194304;
      const data = new Uint8Array(262144).map((_, i) => (i * 7) % 256);
      const drained = () => new Promise((resolve) => dc.addEventListener('bufferedamountlow', resolve, { once: true }));
      const files = picked ? [...document.querySelector('input').files] : [];
      const reads = [];
      const readAhead = () => { while (reads.length < 8 && files.length) reads.push(files.shift().arrayBuffer()); };
      const at = performance.timeOrigin + performance.now();
      for (const [n, size] of sizes.entries()) {
        readAhead();
        const read = picked ? reads.shift() : null;
        dc.send(JSON.stringify({ t: 'begin', id: String(n), name: `f${n}.bin`, size }));
        const bytes = read ? new Uint8Array(await read) : data;
        for (let i = 0; i < size; i += CHUNK) {
          const from = read ? i : i % data.length;
          dc.send(bytes.subarray(from, from + Math.min(CHUNK, size - i)));
          if (dc.bufferedAmount > HIGH) await drained();
        }
        dc.send(JSON.stringify({ t: 'end', id: String(n) }));
      }
      return at;
    }, [sizes, picked]);
    const got = await received;
    if (got.bytes !== set.bytes) throw new Error(`baseline: ${got.bytes} bytes received of ${set.bytes}`);
    return (got.at - started) / 1000;
  };
}

async function main() {
  const work = tempDir('files-bench-');
  const sets = makeSources(work);
  const xvfb = await startXvfb({ screen: '800x600x24' });
  const server = await startSignalServer();
  const client = await startIsolated({ edition: 'cliente', server: server.url, env: { DISPLAY: xvfb.display } });
  const tech = await startIsolated({ edition: 'suporte', server: server.url, env: { DISPLAY: '' } });
  const hostReceived = path.join(path.dirname(client.home), 'Desktop', 'Acesso Remoto - Recebidos');
  const techReceived = path.join(path.dirname(tech.home), 'Desktop', 'Acesso Remoto - Recebidos');
  const browser = await launchBrowser({ rtc: true });
  const senderBrowser = await launchBrowser({ rtc: true });  // the baseline's sending side
  try {
    await client.post('setup', {});
    await tech.post('setup', {});
    const clientId = await waitFor(() => client.config().id, { what: 'client identity', timeout: 20_000 });
    const viewer = await openPage(browser, tech, { edition: 'suporte' });
    const clientPage = await openPage(browser, client);
    await viewer.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 20_000 });
    await viewer.fill('#remoteId', clientId);
    await viewer.click('#connectBtn');
    await clientPage.locator('#promptOverlay').waitFor({ state: 'visible', timeout: 20_000 });
    await clientPage.click('#promptYes');
    await viewer.locator('.session:not([hidden]) canvas').waitFor({ state: 'visible', timeout: 30_000 });
    await clientPage.close();  // the client's page would only redraw its list of moved files
    await instrument(viewer);
    const baseline = await baselinePair(senderBrowser, browser);
    const oneBrowser = await baselinePair(browser, browser);
    const hostPid = client.child.pid;
    const techPid = tech.child.pid;

    const rows = [];
    let drops = udpDrops();
    const note = (name, set, seconds, { mem, cpu } = {}) => {
      const mbs = set.bytes / MB / seconds;
      rows.push({ name, mbs, mem: mem?.length ? mem : null });
      const m = mem?.length ? mem.map((x) => `${(x.start / MB).toFixed(0)}/${(x.peak / MB).toFixed(0)}/${(x.end / MB).toFixed(0)}`).join('  ') + '   ' : '';
      const c = cpu ? `CPU s ${Object.entries(cpu).filter(([, v]) => v > 0).map(([k, v]) => `${k} ${v.toFixed(2)}`).join(', ')}` : '';
      const now = udpDrops();
      const lost = now - drops ? `   ${now - drops} datagrams dropped` : '';
      drops = now;
      console.log(`  ${name.padEnd(24)} ${seconds.toFixed(2).padStart(7)} s ${mbs.toFixed(2).padStart(7)} MB/s   ${m}${c}${lost}`);
    };
    const check = (what, dir, set) => {
      const t = tally(dir);
      if (t.count !== set.count || t.bytes !== set.bytes) throw new Error(`${what}: ${t.count} files, ${t.bytes} bytes in ${dir}`);
      rmSync(dir, { recursive: true, force: true });
    };

    console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
    console.log('RSS columns (MB, start/peak/end): host program, then technician program');
    for (let r = 1; r <= rounds; r++) {
      console.log(`round ${r}`);
      for (const kind of cases) {
        const set = sets[kind];
        const step = async (name, work) => {
          const done = await sampled([], work);
          note(`${kind} ${name}`, set, done.result, done);
        };
        await step('base', () => baseline(set));
        await step('base, one browser', () => oneBrowser(set));
        if (set.count > 1) {
          await step('base, picked', () => baseline(set, true));
          await step('push, reading only', () => readPicked(viewer, set));
        }
        const pushed = await sampled([hostPid], () => push(viewer, set));
        check(`${kind} push`, hostReceived, set);
        note(`${kind} push`, set, pushed.result.seconds, pushed);
        const [sending, answer, next] = pushed.result.parts;
        if (set.count > 1) console.log(`    per file, ms: sending ${sending.toFixed(2)}, host's answer ${answer.toFixed(2)}, to the next begin ${next.toFixed(2)}`);
        const stop = await copyOnHost(xvfb.display, sets[kind].uris);
        try {
          const pulled = await sampled([hostPid, techPid], () => pull(viewer, set, false));
          check(`${kind} pull`, techReceived, set);
          note(`${kind} pull saved`, set, pulled.result.seconds, pulled);
          note(`${kind} pull page recv`, set, pulled.result.extra);
          const bare = await sampled([hostPid], () => pull(viewer, set, true));
          note(`${kind} pull page only`, set, bare.result.seconds, bare);
        } finally {
          stop();
        }
      }
    }
    console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
    console.log(`\nmedians of ${rounds} round(s), MB/s (1 MB = 10^6 bytes), ratio against the baseline of the same size`);
    for (const kind of cases) {
      const of = (name) => median(rows.filter((x) => x.name === `${kind} ${name}`).map((x) => x.mbs));
      const base = of('base');
      const set = sets[kind];
      const one = of('base, one browser');
      console.log(`${kind === 'big' ? `one file of ${set.bytes / 1048576} MiB` : `${set.count} files of ${set.bytes / set.count / 1024} KiB`}: baseline ${base.toFixed(2)} (one browser ${one.toFixed(2)})`);
      for (const name of ['push', 'pull saved', 'pull page recv', 'pull page only']) {
        const v = of(name);
        const target = name === 'push' || name === 'pull saved' ? (v / base >= 0.8 ? '  target met' : '  target NOT met') : '';
        console.log(`  ${name.padEnd(16)} ${v.toFixed(2).padStart(7)}   ratio ${(v / base).toFixed(2)} (one browser ${(v / one).toFixed(2)})${target}`);
      }
      if (set.count > 1) {
        const picked = of('base, picked');
        console.log(`  baseline reading the same picked files ${picked.toFixed(2)}; push against it: ratio ${(of('push') / picked).toFixed(2)}`);
        const reading = of('push, reading only');
        console.log(`  the page only reading the picked files ${reading.toFixed(2)} (ratio ${(reading / base).toFixed(2)}): no push of them can be faster`);
      }
      const peaks = rows.filter((x) => x.name.startsWith(kind) && x.mem).map((x) => x.mem[0].peak - x.mem[0].start);
      console.log(`  host RSS growth during a transfer, largest: ${(Math.max(...peaks) / MB).toFixed(1)} MB`);
    }
  } finally {
    await senderBrowser.close();
    await browser.close();
    await tech.stop();
    await client.stop();
    await server.stop();
    await xvfb.stop();
    rmSync(work, { recursive: true, force: true });
    rmSync(path.dirname(client.home), { recursive: true, force: true });
    rmSync(path.dirname(tech.home), { recursive: true, force: true });
  }
}

await main();
