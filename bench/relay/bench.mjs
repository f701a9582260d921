// A file pushed through the TURN relay against the same file pushed directly, in one run (see
// run, which starts this inside a network namespace of its own).
//
// The networks of the relay's test (tests/lib/relay-world.mjs): the host computer (the client
// edition on a private Xvfb) and the technician (the support edition, its page in Chromium) each
// reach only a third network, where coturn and brevanto-signal run.
//   direct  that network routes between the other two (IP forwarding on, a default route into it
//           on both sides) and the signalling server hands out no relay: the session's pair is
//           host to host, over the same links.
//   relay   no routing, the relay's credentials handed out: every byte goes through coturn.
// Each round pushes the same file from the technician's page through its file chooser, timed from
// the page handing it to the session to the summary the page shows after the host's answer (the
// file written and closed there). The figure of a mode is its median round.
//
// Environment: SIZE_MIB (32), ROUNDS (3).
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { candidatePair, hostGateway, startRelayWorld, technicianGateway } from '../../tests/lib/relay-world.mjs';
import { tempDir } from '../../tests/lib/program.mjs';
import { markSession, pageSeconds } from '../session-marks.mjs';

const size = Number(process.env.SIZE_MIB || 32) * 1048576;
const rounds = Number(process.env.ROUNDS || 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

async function push(viewer, file) {
  await viewer.evaluate(() => { marks.length = 0; });
  const chooser = viewer.waitForEvent('filechooser');
  await viewer.click('#menuBtn');
  await viewer.click('#menu button:has-text("Enviar arquivo…")');
  await (await chooser).setFiles([file]);
  return (await pageSeconds(viewer, await viewer.evaluate(() => texts.sentSummary(1, 0)), { timeout: 600_000 })).seconds;
}

const dir = tempDir('bench-relay-');
const file = path.join(dir, 'arquivo.bin');
writeFileSync(file, randomBytes(size));
const world = await startRelayWorld({ screen: { width: 800, height: 600 } });
const results = [];
try {
  console.log(`load average before: ${load()}`);
  console.log(`${rounds} pushes of ${size / 1048576} MiB per mode`);
  for (const mode of ['direct', 'relay']) {
    const routed = mode === 'direct';
    await world.network.relay.sh(`sysctl -qw net.ipv4.ip_forward=${routed ? 1 : 0}`);
    const route = routed ? 'add' : 'del';
    await world.network.host.sh(`ip route ${route} default via ${hostGateway}`);
    execFileSync('ip', ['route', route, 'default', 'via', technicianGateway]);  // this process's network
    const { viewer, received } = await world.connect({ relay: !routed });
    await viewer.locator('.session:not([hidden]) canvas').waitFor({ state: 'visible', timeout: 90_000 });
    const pair = await candidatePair(viewer);
    await markSession(viewer);
    const seconds = [];
    for (let i = 0; i < rounds; i++) {
      seconds.push(await push(viewer, file));
      const got = path.join(received, path.basename(file));
      if (statSync(got).size !== size) throw new Error(`${mode}: the host received ${statSync(got).size} bytes`);
      rmSync(got);
    }
    await world.closeSessions();
    const s = median(seconds);
    results.push({ mode, pair: `${pair.local}/${pair.remote}`, seconds: s, rate: size / 1048576 / s });
    console.log(`${mode}: pair ${pair.local}/${pair.remote}, rounds ${seconds.map((x) => x.toFixed(2)).join(' ')} s`);
  }
  console.log(`load average after: ${load()}`);
  console.log('\nmode     pair (local/remote)  median_s  MiB/s');
  for (const r of results) console.log(`${r.mode.padEnd(8)} ${r.pair.padEnd(20)} ${r.seconds.toFixed(2).padStart(8)} ${r.rate.toFixed(1).padStart(6)}`);
  console.log(`relay/direct: ${(results[1].rate / results[0].rate).toFixed(2)}`);
} finally {
  await world.stop();
  rmSync(dir, { recursive: true, force: true });
}
