// config.json after a kill -9 in the middle of saving: always one whole record, the last one saved
// or the one being saved, and a start after it reads that record.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { buildDir, startProgram, tempDir } from '../lib/program.mjs';

const readConfig = (home) => readFileSync(path.join(home, 'config.json'), 'utf8');

// The record config-writer saves as number n (tests/e2e/config-writer/main.cpp).
function writerRecord(n) {
  const devices = [];
  for (let d = 0; d < n % 7; d++) devices.push({ id: String(100000000 + d), name: `aparelho ${d}`, last: n });
  return { id: '123456789', secret: 'a'.repeat(64), name: `gravação ${n}`, background: true, setupDone: false, setupVer: n, devices };
}

test('1000 kills while config.json is being saved leave the last record saved or the next, whole', async () => {
  const home = tempDir('config-crash-');
  // config-writer forks each writer and kills it itself: a fork costs far less than a start.
  const writer = spawn(path.join(buildDir, 'bin', 'config-writer'), [home, '1000'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let stderr = '';
  writer.stdout.setEncoding('utf8');  // a character split between two reads stays whole
  writer.stdout.on('data', (d) => (out += d));
  writer.stderr.on('data', (d) => (stderr += d));
  const [code] = await once(writer, 'close');
  assert.equal(code, 0, stderr);
  const rounds = out.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  assert.equal(rounds.length, 1000);
  let last = 0;  // config-writer saves record 0 before the first round
  for (const [round, { first, acked, file }] of rounds.entries()) {
    let cfg;
    assert.doesNotThrow(() => (cfg = JSON.parse(file)), `round ${round}: config.json is not whole: ${JSON.stringify(file)}`);
    const n = cfg.setupVer;
    // Nothing saved yet: the old record or the first one in flight; else the last saved or the next.
    const allowed = acked === 0 ? [last, first] : [acked, acked + 1];
    assert.ok(allowed.includes(n), `round ${round}: record ${n}, expected one of ${allowed}`);
    assert.equal(file, JSON.stringify(writerRecord(n), null, 2), `round ${round}`);
    last = n;
  }
  // The program starts on what the last kill left, keeps that record and saves it in full.
  const prog = await startProgram({ home });
  try {
    const page = prog.events();
    assert.equal((await page.nextState()).name, `gravação ${last}`);
    page.close();
    assert.deepEqual(prog.config(), writerRecord(last));
  } finally {
    await prog.stop();
  }
});

test('the program killed during a burst of settings changes starts again with the last name it saved or the next', async () => {
  const home = tempDir('config-crash-');
  let expected;  // the name the next start must show: whatever the last kill left in config.json
  for (let round = 0; round < 15; round++) {
    const prog = await startProgram({ home });
    const page = prog.events();
    const first = await page.nextState();
    page.close();
    if (expected !== undefined) assert.equal(first.name, expected, `round ${round}`);

    const sent = [];
    let acked = first.name;
    let stopped = false;
    const burst = (async () => {
      for (let k = 0; !stopped; k++) {
        const name = `nome ${round}.${k}`;
        sent.push(name);
        const r = await prog.post('settings', { name }).catch(() => null);
        if (r?.ok !== true) break;  // the program is gone
        acked = name;
      }
    })();
    // The burst has sent at least one change before the kill; the kill may land inside any save.
    await new Promise((r) => setTimeout(r, 20 + Math.random() * 150));
    await prog.stop();
    stopped = true;
    await burst;

    const cfg = JSON.parse(readConfig(home));
    assert.deepEqual(Object.keys(cfg), ['id', 'secret', 'name', 'background', 'setupDone', 'setupVer', 'devices']);
    assert.match(cfg.secret, /^[0-9a-f]{64}$/);
    const inFlight = sent[sent.indexOf(acked) + 1];
    assert.ok(cfg.name === acked || cfg.name === inFlight, `round ${round}: "${cfg.name}", saved "${acked}", next "${inFlight}"`);
    expected = cfg.name;
  }
});
