// brevanto-signal killed with SIGKILL in the middle of registrations, renames, polls and sends: its
// SQLite database passes SQLite's own check, and every registration it answered survives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { post, startSignalServer } from '../lib/signal-server.mjs';

const rounds = 25;
const workers = 8;

const integrity = (db) => execFileSync('sqlite3', [db, 'PRAGMA integrity_check'], { encoding: 'utf8' }).trim();

test('every answered registration survives kill -9 and the database stays sound', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'signal-crash-'));
  const db = path.join(dir, 'contas.db');
  const acked = [];  // {id, secret} of every registration the server answered, over all rounds
  try {
    for (let round = 0; round < rounds; round++) {
      const server = await startSignalServer({ db, registerLimit: 1_000_000 });
      // What the previous round's server answered is all there after its kill.
      for (const a of acked.slice(-200)) {
        const r = (await post(server.url, { a: 'register', id: a.id, secret: a.secret, name: a.name })).body;
        assert.deepEqual(r, { ok: true, id: a.id }, `round ${round}: ${a.id} lost`);
      }

      let stop = false;
      const worker = async (w) => {
        for (let k = 0; !stop; k++) {
          const secret = `${round}-${w}-${k}-`.padEnd(64, 'f');
          const name = `Máquina ${round}.${w}.${k}`;
          const reply = await post(server.url, { a: 'register', id: '', secret, name }).catch(() => null);
          if (reply?.body?.ok !== true) return;  // the server is gone
          const mine = { id: reply.body.id, secret, name };
          acked.push(mine);
          // A rename (an update of the row), a poll to be online, a send to someone registered before.
          const peer = acked[Math.floor(Math.random() * acked.length)];
          const calls = [
            { a: 'register', id: mine.id, secret, name: `${name} (renomeada)` },
            { a: 'poll', id: mine.id, secret },
            { a: 'send', id: mine.id, secret, to: peer.id, msg: 'b2k=' },
          ];
          for (const body of calls) if (!(await post(server.url, body).catch(() => null))) return;
        }
      };
      const burst = Promise.all(Array.from({ length: workers }, (_, w) => worker(w)));
      await new Promise((r) => setTimeout(r, 50 + Math.random() * 300));
      await server.crash();
      await server.stop();  // its temporary folder; the database is elsewhere
      stop = true;
      await burst;
      assert.equal(integrity(db), 'ok', `round ${round}`);
    }
    // At the end, every registration of every round, from a last server.
    const server = await startSignalServer({ db, registerLimit: 1_000_000 });
    try {
      for (const a of acked) {
        assert.deepEqual((await post(server.url, { a: 'poll', id: a.id, secret: a.secret })).body.ok, true, `${a.id} lost`);
      }
    } finally {
      await server.stop();
    }
    assert.ok(acked.length >= rounds, `only ${acked.length} registrations answered`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
