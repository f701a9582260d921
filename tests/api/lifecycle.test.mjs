// Start-up and shutdown from outside: flags, single instance, stale runtime files, token and port
// hand-over, quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { writeFileSync, readFileSync, existsSync, statSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { startXvfb } from '../lib/xvfb.mjs';
import { binary, deadServer, readRuntime, runProgram, sleep, startProgram, tempDir, waitFor } from '../lib/program.mjs';


function listen(handler) {
  return new Promise((resolve) => {
    const srv = http.createServer(handler).listen(0, '127.0.0.1', () => resolve(srv));
  });
}

test('a flag the program does not define, or a bad value, ends it with usage and status 2', async () => {
  for (const args of [['--nope'], ['--port=abc'], ['-background=talvez'], ['--help'], ['-h']]) {
    const home = tempDir();
    const r = await runProgram(home, args);
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, /inicia sem abrir a janela/);
    assert.equal(existsSync(path.join(home, 'config.json')), false, 'nothing else happened');
  }
});

test('a new data folder gets a complete configuration with private modes', async () => {
  const home = path.join(tempDir(), 'não', 'existe');
  const p = await startProgram({ home });
  const cfg = p.config();
  assert.deepEqual(Object.keys(cfg), ['id', 'secret', 'name', 'background', 'setupDone', 'setupVer', 'devices']);
  assert.match(cfg.secret, /^[0-9a-f]{64}$/);
  assert.equal(cfg.id, '');
  assert.equal(cfg.background, true);
  assert.equal(cfg.devices, null);
  assert.equal(statSync(home).mode & 0o777, 0o700);
  for (const f of ['config.json', 'runtime.json', 'log.txt']) assert.equal(statSync(path.join(home, f)).mode & 0o777, 0o600, f);
  assert.equal(readFileSync(path.join(home, 'runtime.json'), 'utf8'), `{"Port":${p.port},"Token":"${p.token}"}`);
  assert.match(p.token, /^[0-9a-f]{48}$/);
  await p.stop();
});

test('a second start hands over to the running instance and leaves its files alone', async () => {
  const p = await startProgram();
  await sleep(300);
  const runtime = readFileSync(path.join(p.home, 'runtime.json'), 'utf8');
  const log = p.log();
  for (const args of [[], ['--background']]) {
    const r = await runProgram(p.home, args);
    assert.equal(r.status, 0, args.join(' '));
  }
  assert.equal(readFileSync(path.join(p.home, 'runtime.json'), 'utf8'), runtime);
  assert.equal(p.log(), log);
  await p.stop();
});

test('the probe asks for the window unless this is an elevated relaunch', async () => {
  const seen = [];
  const srv = await listen((req, res) => { seen.push(req.url); res.statusCode = 500; res.end('x'); });
  const home = tempDir();
  writeFileSync(path.join(home, 'runtime.json'), JSON.stringify({ Port: srv.address().port, Token: 'tok' }));
  // Any HTTP answer, whatever its status, counts as a running instance.
  assert.equal((await runProgram(home, ['--background'])).status, 0);
  assert.deepEqual(seen, ['/tok/api/ping?open=1']);
  assert.equal(existsSync(path.join(home, 'log.txt')), false);

  // An elevated relaunch waits up to 8 s for the old instance to stop answering, then gives up.
  seen.length = 0;
  const t0 = Date.now();
  assert.equal((await runProgram(home, ['--elevated-for=123456789'])).status, 0);
  const took = Date.now() - t0;
  assert.ok(took >= 7800 && took < 11000, `gave up after ${took} ms`);
  assert.ok(seen.length > 10);
  assert.ok(seen.every((u) => u === '/tok/api/ping'));
  srv.close();
});

test('a stale runtime.json does not stop the start', async () => {
  const home = tempDir();
  const probe = net.createServer().listen(0, '127.0.0.1');
  await new Promise((r) => probe.on('listening', r));
  const deadPort = probe.address().port;
  probe.close();
  writeFileSync(path.join(home, 'runtime.json'), JSON.stringify({ Port: deadPort, Token: 'x'.repeat(48) }));
  const p = await startProgram({ home });
  assert.notEqual(readRuntime(home).Token, 'x'.repeat(48));
  await p.stop();
});

test('the token flag is used from 32 characters; a taken port falls back to a free one', async () => {
  const blocker = net.createServer().listen(0, '127.0.0.1');
  await new Promise((r) => blocker.on('listening', r));
  const taken = blocker.address().port;
  const cases = [
    { token: 'a'.repeat(31), used: false },
    { token: 'b'.repeat(32), used: true },
  ];
  for (const c of cases) {
    const p = await startProgram({ args: [`--token=${c.token}`, `--port=${taken}`] });
    assert.equal(p.token === c.token, c.used, c.token);
    if (!c.used) assert.match(p.token, /^[0-9a-f]{48}$/);
    assert.notEqual(p.port, taken);
    assert.equal(readRuntime(p.home).Port, p.port);
    await p.stop();
  }
  blocker.close();
});

test('quit answers first, then the program ends and removes runtime.json', async () => {
  for (const method of ['POST', 'GET']) {
    const p = await startProgram();
    const r = await p.request(method, '/api/quit', { headers: { Origin: p.origin }, body: method === 'POST' ? '{}' : undefined });
    assert.deepEqual(r.json, { ok: true }, method);
    assert.equal(await p.exited, 0, method);
    assert.equal(existsSync(path.join(p.home, 'runtime.json')), false, method);
  }
});

test('a stop signal goes through quit: status 0 and runtime.json removed, even with a second signal during quit', async () => {
  const cases = [['SIGINT'], ['SIGTERM'], ['SIGHUP'], ['SIGTERM', 'SIGINT', 'SIGHUP', 'SIGTERM']];
  await Promise.all(cases.map(async (signals) => {
    const p = await startProgram();
    for (const sig of signals) p.child.kill(sig);
    assert.equal(await p.exited, 0, signals.join(' '));
    assert.equal(existsSync(path.join(p.home, 'runtime.json')), false, signals.join(' '));
  }));
});

test('a stop signal while start-up waits for another instance ends the start and leaves that instance\'s file', async () => {
  // An elevated relaunch probes the old instance for up to 8 s; a signal at its first probe ends it.
  let child;
  const srv = await listen((req, res) => { child?.kill('SIGTERM'); res.end('x'); });
  const home = tempDir();
  const runtime = JSON.stringify({ Port: srv.address().port, Token: 'tok' });
  writeFileSync(path.join(home, 'runtime.json'), runtime);
  child = spawn(binary('cliente'), ['--elevated-for=123456789'], { env: { ...process.env, SLV_HOME: home, SLV_SERVER: deadServer } });
  const t0 = Date.now();
  const [status] = await once(child, 'exit');
  assert.equal(status, 0);
  assert.ok(Date.now() - t0 < 6000, `ended after ${Date.now() - t0} ms, not at the end of the 8 s wait`);
  assert.equal(readFileSync(path.join(home, 'runtime.json'), 'utf8'), runtime);
  srv.close();
});

test('losing the X server is logged and ends the program through quit', async () => {
  const x = await startXvfb();
  const p = await startProgram({ env: x.env });
  await x.stop();
  assert.equal(await p.exited, 0);
  assert.match(p.log(), /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d conexão com o servidor X perdida$/m);
  assert.equal(existsSync(path.join(p.home, 'runtime.json')), false);
});

test('with background on, closing the last page never ends the program', async () => {
  const p = await startProgram();
  const page = p.events();
  await page.nextState();
  await sleep(1500);
  page.close();
  const r = await Promise.race([p.exited, sleep(8000).then(() => 'alive')]);
  assert.equal(r, 'alive');
  await p.stop();
});

test('a former installation\'s configuration is migrated once into a new data folder', async () => {
  // Without SLV_HOME the data folder lives under XDG_CONFIG_HOME.
  const xdg = tempDir();
  const former = path.join(xdg, 'SolvendarRemote');
  const cfg = '{"id":"123456789","secret":"abc","name":"Antigo","background":false,"devices":[{"id":"223456789","name":"B","last":5}]}';
  spawnSync('mkdir', ['-p', former]);
  writeFileSync(path.join(former, 'config.json'), cfg);
  const child = spawn(binary('cliente'), ['--background'], { env: { ...process.env, SLV_HOME: '', XDG_CONFIG_HOME: xdg, SLV_SERVER: deadServer } });
  try {
    // The port file is written once the configuration is loaded, migrated or not.
    await waitFor(() => existsSync(path.join(xdg, 'BrevantoRemote', 'runtime.json')), { what: 'the program started', timeout: 30_000 });
    const migrated = JSON.parse(readFileSync(path.join(xdg, 'BrevantoRemote', 'config.json'), 'utf8'));
    assert.equal(migrated.id, '123456789');
    assert.equal(migrated.secret, 'abc');
    assert.equal(migrated.background, false);
    assert.deepEqual(migrated.devices, [{ id: '223456789', name: 'B', last: 5 }]);
    assert.equal(readFileSync(path.join(former, 'config.json'), 'utf8'), cfg);
  } finally {
    child.kill('SIGKILL');
  }
});
