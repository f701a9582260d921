// The settings and first-run setup endpoints.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync, mkdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { binary, startProgram, tempDir, sleep, waitFor } from '../lib/program.mjs';

// A home of its own, so that installation and autostart touch only the test's folders.
function desktopEnv() {
  const root = tempDir();
  return {
    root,
    env: {
      HOME: root,
      XDG_CONFIG_HOME: path.join(root, 'config'),
      XDG_DATA_HOME: path.join(root, 'data'),
      XDG_DESKTOP_DIR: path.join(root, 'Desktop'),
    },
  };
}

test('the name is trimmed and must be 1 to 60 bytes', async () => {
  const p = await startProgram();
  const page = p.events();
  const first = await page.nextState();
  const cases = [
    { name: '   ', expect: first.name },
    { name: 'a'.repeat(61), expect: first.name },
    { name: 'ç'.repeat(31), expect: first.name },
    { name: 'ç'.repeat(30), expect: 'ç'.repeat(30) },
    { name: '  Recepção  ', expect: 'Recepção' },
  ];
  for (const c of cases) {
    assert.deepEqual(await p.post('settings', { name: c.name }), { ok: true });
    const s = await page.nextState();  // every call saves and broadcasts, applied or not
    assert.equal(s.name, c.expect, JSON.stringify(c.name));
    assert.equal(p.config().name, c.expect);
  }
  await p.post('settings', { background: false });
  assert.equal((await page.nextState()).background, false);
  page.close();
  await p.stop();
});

test('autostart follows the settings', async () => {
  const d = desktopEnv();
  const p = await startProgram({ env: d.env });
  const page = p.events();
  assert.equal((await page.nextState()).autostart, false);
  await p.post('settings', { autostart: true });
  assert.equal((await page.nextState()).autostart, true);
  const entry = readFileSync(path.join(d.env.XDG_CONFIG_HOME, 'autostart', 'BrevantoRemote.desktop'), 'utf8');
  assert.match(entry, /^Exec=".*BrevantoRemote-Cliente" --background$/m);
  await p.post('settings', { autostart: false });
  assert.equal((await page.nextState()).autostart, false);
  page.close();
  await p.stop();
});

test('setup installs a copy, makes the shortcut when asked, and finishes setup', async () => {
  const d = desktopEnv();
  const p = await startProgram({ env: d.env });
  const page = p.events();
  assert.equal((await page.nextState()).setup, true);
  assert.deepEqual(await p.post('setup', { shortcut: true, autostart: true }), { ok: true });
  const s = await page.nextState();
  assert.equal(s.setup, false);
  assert.equal(s.autostart, true);
  const installed = path.join(d.env.XDG_DATA_HOME, 'Brevanto Remote', 'BrevantoRemote-Cliente');
  assert.ok(existsSync(installed));
  const shortcut = readFileSync(path.join(d.env.XDG_DESKTOP_DIR, 'Acesso Remoto.desktop'), 'utf8');
  assert.match(shortcut, new RegExp(`^Exec="${installed}"$`, 'm'));
  const icon = /^Icon=(.*\/BrevantoRemote\/icone-[0-9a-f]{8}\.png)$/m.exec(shortcut)[1];
  assert.deepEqual(readFileSync(icon), readFileSync(path.join(path.dirname(new URL(import.meta.url).pathname), '../../ui/icon.png')));
  assert.equal(p.config().setupVer, 3);
  assert.equal(p.config().setupDone, true);
  page.close();
  await p.stop();
});

test('setup without shortcut or autostart leaves both alone', async () => {
  const d = desktopEnv();
  const p = await startProgram({ env: d.env });
  assert.deepEqual(await p.post('setup', { shortcut: false, autostart: false }), { ok: true });
  assert.equal(existsSync(path.join(d.env.XDG_DESKTOP_DIR, 'Acesso Remoto.desktop')), false);
  assert.equal(existsSync(path.join(d.env.XDG_CONFIG_HOME, 'autostart', 'BrevantoRemote.desktop')), false);
  assert.equal(p.config().setupDone, true);
  await p.stop();
});

test('a failed setup reports the error, logs it, and shows setup done 8 s later', { timeout: 30000 }, async () => {
  const d = desktopEnv();
  writeFileSync(d.env.XDG_DESKTOP_DIR, 'not a folder');
  const p = await startProgram({ env: d.env });
  const page = p.events();
  await page.nextState();
  const r = await p.post('setup', { shortcut: true, autostart: false });
  assert.equal(r.ok, false);
  assert.match(r.error, /^atalho não criado: /);
  assert.equal(p.log().split('\n').filter((l) => / instalação: atalho não criado: /.test(l)).length, 1);
  const t0 = Date.now();
  const s = await page.nextState(() => true, 12000);
  assert.equal(s.setup, false);
  assert.ok(Date.now() - t0 > 7000, 'the state came about 8 s later');
  page.close();
  await p.stop();
});

test('seen and end with nothing that matches answer ok and change nothing', async () => {
  const p = await startProgram();
  assert.deepEqual(await p.post('seen', { reqId: 'nada' }), { ok: true });
  assert.deepEqual(await p.post('end', { peer: '123456789' }), { ok: true });
  assert.deepEqual(await p.post('prompt', { reqId: 'nada', accept: true }), { ok: true });
  await p.stop();
});

// What a start finds of an earlier installation, and what it leaves after its upkeep.
test('each start after setup refreshes the installed copy and moves an older layout to the current one', async () => {
  const program = readFileSync(binary('cliente'));
  const cases = [
    { what: 'before setup nothing is installed', cfg: { setupDone: false, setupVer: 0 }, installed: null, after: { setupVer: 0 } },
    { what: 'an older installed copy is replaced', cfg: { setupDone: true, setupVer: 3 }, copy: 'antiga', installed: 'running', after: { setupVer: 3 } },
    { what: 'layout 2 with the former shortcut: it is replaced by the current one',
      cfg: { setupDone: true, setupVer: 2 }, desktop: ['Brevanto Remote.desktop'], installed: 'running', shortcut: true, after: { setupVer: 3 } },
    { what: 'layout 2 with neither shortcut: only the layout changes',
      cfg: { setupDone: true, setupVer: 2 }, desktop: [], installed: 'running', shortcut: false, after: { setupVer: 3 } },
    { what: 'layout 2 with an autostart entry: it is pointed at the installed copy',
      cfg: { setupDone: true, setupVer: 2 }, autostart: 'Exec="/em/outro/lugar" --background\n', installed: 'running', after: { setupVer: 3 } },
    { what: 'a copy that cannot be written is logged', cfg: { setupDone: true, setupVer: 3 }, blocked: true, after: { setupVer: 3 }, log: /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d atualização da cópia instalada: .+$/m },
  ];
  await Promise.all(cases.map(async (c) => {
    const d = desktopEnv();
    const home = tempDir();
    writeFileSync(path.join(home, 'config.json'), JSON.stringify({ background: true, ...c.cfg }));
    const installed = path.join(d.env.XDG_DATA_HOME, 'Brevanto Remote', 'BrevantoRemote-Cliente');
    mkdirSync(path.dirname(installed), { recursive: true });
    if (c.copy) writeFileSync(installed, c.copy);
    if (c.blocked) mkdirSync(installed);
    mkdirSync(d.env.XDG_DESKTOP_DIR, { recursive: true });
    for (const f of c.desktop ?? []) writeFileSync(path.join(d.env.XDG_DESKTOP_DIR, f), '[Desktop Entry]\n');
    const autostart = path.join(d.env.XDG_CONFIG_HOME, 'autostart', 'BrevantoRemote.desktop');
    if (c.autostart) {
      mkdirSync(path.dirname(autostart), { recursive: true });
      writeFileSync(autostart, c.autostart);
    }
    const p = await startProgram({ home, env: d.env });
    if (c.log) await waitFor(() => c.log.test(p.log()), { what: `${c.what}: the log line`, timeout: 60000 });
    // The program is tens of megabytes, written and flushed to disk by several starts at once: its
    // size is compared first, and the copy may take a while.
    const copied = () => existsSync(installed) && statSync(installed).size === program.length && readFileSync(installed).equals(program);
    if (c.installed) await waitFor(copied, { what: `${c.what}: the copy`, timeout: 60000, every: 200 });
    if (c.after.setupVer === 3 && c.cfg.setupVer === 2) await waitFor(() => p.config().setupVer === 3, { what: `${c.what}: the layout`, timeout: 60000 });
    else await sleep(1000);  // the upkeep has nothing to show for itself: give it time to do wrong
    assert.equal(p.config().setupVer, c.after.setupVer, c.what);
    if (!c.installed && !c.blocked) assert.equal(existsSync(installed), false, c.what);
    if ('shortcut' in c) {
      assert.equal(existsSync(path.join(d.env.XDG_DESKTOP_DIR, 'Brevanto Remote.desktop')), false, c.what);
      const current = path.join(d.env.XDG_DESKTOP_DIR, 'Acesso Remoto.desktop');
      assert.equal(existsSync(current), c.shortcut, c.what);
      if (c.shortcut) assert.match(readFileSync(current, 'utf8'), new RegExp(`^Exec="${installed}"$`, 'm'), c.what);
    }
    if (c.autostart) assert.equal(readFileSync(autostart, 'utf8').split('\n').find((l) => l.startsWith('Exec=')), `Exec="${installed}" --background`, c.what);
    await p.stop();
  }));
});
