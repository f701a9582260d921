// The Windows edition for a user whose profile folder, and the folder the program was started
// from, carry accents, as many Brazilian users' do: Wine makes the profile "C:\users\José Açaí"
// for that user name, and the .exe runs from "C:\Programas José Açaí" with servidor.txt beside
// it. No SLV_HOME: the data folder is the one the program finds in that profile. It registers
// through the server servidor.txt names, a second start hands over to the first, setup installs
// a copy that ends in ".exe", and the installed copy started after a quit keeps the identity.
//
//   BUILD_DIR=build/default WIN_BUILD_DIR=build/windows node --test tests/e2e/windows-profile.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { wineMissing } from '../lib/wine.mjs';

const missing = wineMissing();
const user = 'José Açaí';

if (missing) test('Windows edition for an accented profile under Wine', { skip: missing }, () => {});
else await accentedProfile();

async function accentedProfile() {
  const { startSignalServer } = await import('../lib/signal-server.mjs');
  const { startXvfb } = await import('../lib/xvfb.mjs');
  const { startProgram } = await import('../lib/program.mjs');
  const { standIn, winePrefix, windowsExe } = await import('../lib/wine.mjs');
  const run = promisify(execFile);

  // Wine makes no windows without a display, and the program lives in its tray window's loop.
  let xvfb, server, wine, programs = [];
  before(async () => {
    xvfb = await startXvfb();
    server = await startSignalServer();
    wine = await winePrefix({ user });
  });
  after(async () => {
    for (const p of programs) await p.stop();
    await wine?.stop();
    await server?.stop();
    await xvfb?.stop();
  });

  test('data folder, servidor.txt, one instance, setup and the identity in a profile named "José Açaí"', { timeout: 300_000 }, async (t) => {
    const step = (what) => t.diagnostic(`${new Date().toISOString()} ${what}`);
    const folder = path.join(wine.prefix, 'drive_c', `Programas ${user}`);
    mkdirSync(folder, { recursive: true });
    const exe = path.join(folder, 'BrevantoRemote-Cliente.exe');
    copyFileSync(windowsExe(), exe);
    writeFileSync(path.join(folder, 'servidor.txt'), `${server.url}\r\n`);
    assert.ok(existsSync(wine.profile), `Wine made no profile folder ${wine.profile}`);

    // What the program finds through AppData; the test waits on its runtime.json there.
    const dataDir = path.join(wine.profile, 'AppData', 'Roaming', 'BrevantoRemote');
    // No SLV_HOME and no SLV_SERVER: the program's own places decide.
    const wineEnv = { ...wine.env, DISPLAY: xvfb.display, SLV_HOME: '', SLV_SERVER: '' };
    const start = (file, env = {}) => startProgram({ exe: file, home: dataDir, wrap: ['wine'], env: { ...wineEnv, ...env } })
      .then((p) => (programs.push(p), p));
    t.after(() => t.diagnostic(`log.txt:\n${existsSync(path.join(dataDir, 'log.txt')) ? readFileSync(path.join(dataDir, 'log.txt'), 'utf8') : '(none)'}`));

    step('first start');
    const first = await start(exe);
    const events = first.events();
    await events.ready;
    const { id } = await events.nextState((s) => s.id && s.online, 60_000);
    for (const f of ['config.json', 'log.txt', 'runtime.json']) assert.ok(existsSync(path.join(dataDir, f)), f);
    assert.equal(first.config().id, id);
    // Nothing made under a misread name of the profile ("JosÃ© AÃ§aÃ­").
    assert.deepEqual(readdirSync(path.dirname(wine.profile)).sort(), ['Public', user].sort());

    step('second start');
    // A second start finds the first through runtime.json in the same folder and ends.
    const runtime = readFileSync(path.join(dataDir, 'runtime.json'), 'utf8');
    const second = spawn('wine', [exe, '--background'], { env: { ...process.env, ...wineEnv }, stdio: 'ignore' });
    const [status] = await once(second, 'exit');
    assert.equal(status, 0);
    assert.equal(readFileSync(path.join(dataDir, 'runtime.json'), 'utf8'), runtime);
    assert.equal((await first.get('/api/ping')).status, 200);

    step('setup');
    // Wine has no PowerShell: a stand-in in its place records the shortcut the program asks for.
    const powershell = standIn(wine, 'C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe');
    assert.deepEqual(await first.post('setup', { autostart: true, shortcut: true }), { ok: true });
    const installed = path.join(wine.profile, 'AppData', 'Local', 'Programs', 'Brevanto Remote', 'BrevantoRemote-Cliente.exe');
    assert.deepEqual(readFileSync(installed), readFileSync(exe));
    const made = powershell();
    assert.equal(made.length, 1);
    const script = made[0].at(-1);
    const winInstalled = `C:\\users\\${user}\\AppData\\Local\\Programs\\Brevanto Remote\\BrevantoRemote-Cliente.exe`;
    assert.ok(script.includes(`CreateShortcut('C:\\users\\${user}\\Desktop\\Acesso Remoto.lnk')`), script);
    assert.ok(script.includes(`$s.TargetPath='${winInstalled}'`), script);
    const { stdout } = await run('wine', ['reg', 'query', 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run', '/v', 'BrevantoRemote'],
      { env: { ...process.env, ...wine.env } });
    assert.match(stdout, /\\Brevanto Remote\\BrevantoRemote-Cliente\.exe" --background/);

    step('quit, then the installed copy');
    events.close();
    assert.deepEqual(await first.post('quit'), { ok: true });
    await first.exited;
    // servidor.txt stays beside the first copy: the installed one is pointed at the server.
    const again = await start(installed, { SLV_SERVER: server.url });
    const againEvents = again.events();
    await againEvents.ready;
    assert.equal((await againEvents.nextState((s) => s.id && s.online, 60_000)).id, id);
    againEvents.close();
  });
}
