// What idle devices cost the signalling server: DEVICES accounts polling as the program does when
// nothing happens, for DURATION seconds, against one brevanto-signal node; requests and the node's
// CPU per device-minute, before and after held polls, on SQLite and on PostgreSQL. Then the memory
// of HELD polls held open at once.
//
//   before  the node answers every poll at once (--hold 0); each device polls, waits 3 s, polls
//   after   the node holds polls (default 25 s); each device polls with "wait": 25 and asks again
//           as soon as it is answered
//
// The devices are one Node process here, each with a keep-alive connection of its own, started
// spread over 25 s (one held poll), and counted after that. CPU is the node's user + system time
// (/proc). Memory: the node's RSS with HELD polls held against its RSS with the same accounts
// registered and none held.
//
// Environment: DEVICES (2000), DURATION (60), HELD (10000), STORES (sqlite,pg).
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { postgresMissing, startPostgres } from '../../tests/lib/postgres.mjs';
import { startSignalServer } from '../../tests/lib/signal-server.mjs';
import { cpuSeconds, rssBytes } from '../proc.mjs';

const devices = Number(process.env.DEVICES || 2000);
const seconds = Number(process.env.DURATION || 60);
const heldPolls = Number(process.env.HELD || 10000);
const stores = (process.env.STORES || 'sqlite,pg').split(',');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The devices start spread over this long (one held poll's time), and counting begins after it.
const spread = 25_000;

function poster(url, agent) {
  const u = new URL(url);
  return (body) => new Promise((resolve, reject) => {
    const req = http.request({ host: u.hostname, port: u.port, path: u.pathname, method: 'POST', agent,
      headers: { 'Content-Type': 'application/json' } }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { text += d; });
      res.on('end', () => { try { resolve(JSON.parse(text)); } catch { reject(new Error(text)); } });
    });
    req.on('error', reject);
    req.end(JSON.stringify(body));
  });
}

async function registerAll(url, n) {
  const post = poster(url, new http.Agent({ keepAlive: true, maxSockets: 32 }));
  const out = [];
  for (let i = 0; i < n; i += 200) {
    out.push(...await Promise.all(Array.from({ length: Math.min(200, n - i) }, async (_, k) => {
      const secret = `idle-${i + k}-${'x'.repeat(24)}`;
      const r = await post({ a: 'register', id: '', secret, name: `Dispositivo ${i + k}` });
      return { id: r.id, secret };
    })));
  }
  return out;
}

// Each device polls as the program does until `until`; returns the number of requests made from
// `from` on (the steady state, after the spread start).
async function idle(url, accounts, held, from, until) {
  let requests = 0;
  await Promise.all(accounts.map(async (a, i) => {
    const post = poster(url, new http.Agent({ keepAlive: true, maxSockets: 1 }));
    await sleep((i / accounts.length) * spread);
    while (Date.now() < until) {
      if (Date.now() >= from) requests++;
      const r = await post({ a: 'poll', id: a.id, secret: a.secret, ...(held ? { wait: 25 } : {}) }).catch(() => null);
      if (!(held && r?.wait)) await sleep(3000);
    }
  }));
  return requests;
}

async function measure(store, mode, db) {
  const server = await startSignalServer({ db, registerLimit: 0,
    args: ['--max-conns', '30000', '--max-conns-per-address', '30000', ...(mode === 'before' ? ['--hold', '0'] : [])] });
  try {
    const accounts = await registerAll(server.url, devices);
    const start = Date.now() + spread;  // the starts spread over one hold, so polls are even
    const running = idle(server.url, accounts, mode === 'after', start, start + seconds * 1000);
    await sleep(start - Date.now());
    const cpu0 = cpuSeconds(server.pid);
    const t0 = Date.now();
    await sleep(seconds * 1000);
    const cpu1 = cpuSeconds(server.pid);
    const minutes = (Date.now() - t0) / 60000;
    const requests = await running;
    return { store, mode, perDeviceMinute: requests / devices / (seconds / 60), cpuMsPerDeviceMinute: (cpu1 - cpu0) * 1000 / devices / minutes };
  } finally {
    await server.stop();
  }
}

async function memory(db) {
  const server = await startSignalServer({ db, registerLimit: 0, args: ['--max-conns', '30000', '--max-conns-per-address', '30000'] });
  try {
    const accounts = await registerAll(server.url, heldPolls);
    await sleep(2000);
    const before = rssBytes(server.pid);
    const agents = accounts.map(() => new http.Agent({ keepAlive: true, maxSockets: 1 }));
    const pending = accounts.map((a, i) => poster(server.url, agents[i])({ a: 'poll', ...a, wait: 25 }).catch(() => null));
    await sleep(8000);
    const during = rssBytes(server.pid);
    await Promise.all(pending);
    for (const a of agents) a.destroy();
    return { before, during };
  } finally {
    await server.stop();
  }
}

async function main() {
  console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
  const rows = [];
  let pg = null;
  try {
    for (const store of stores) {
      if (store === 'pg') {
        const missing = postgresMissing();
        if (missing) { console.log(`pg: skipped (${missing})`); continue; }
        pg = await startPostgres();
      }
      for (const mode of ['before', 'after']) rows.push(await measure(store, mode, store === 'pg' ? pg.url : undefined));
    }
    console.log(`\n${devices} idle devices, ${seconds} s; per device-minute`);
    console.log(`  ${''.padEnd(16)}${'requests'.padStart(10)}${'CPU ms'.padStart(10)}`);
    for (const r of rows) console.log(`  ${`${r.store} ${r.mode}`.padEnd(16)}${r.perDeviceMinute.toFixed(2).padStart(10)}${r.cpuMsPerDeviceMinute.toFixed(2).padStart(10)}`);
    for (const store of stores) {
      const [b, a] = ['before', 'after'].map((m) => rows.find((r) => r.store === store && r.mode === m));
      if (b && a) console.log(`  ${`${store} after/before`.padEnd(16)}${(a.perDeviceMinute / b.perDeviceMinute).toFixed(3).padStart(10)}${(a.cpuMsPerDeviceMinute / b.cpuMsPerDeviceMinute).toFixed(3).padStart(10)}`);
    }
    const m = await memory(stores.includes('sqlite') ? undefined : pg?.url);
    console.log(`\n${heldPolls} polls held at once: RSS ${(m.before / 1048576).toFixed(0)} MiB before, ${(m.during / 1048576).toFixed(0)} MiB while held: ${((m.during - m.before) / heldPolls / 1024).toFixed(1)} KiB a held poll`);
  } finally {
    await pg?.stop();
  }
  console.log(`uptime: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
}

await main();
