// The Windows edition's interface window under Wine, against a stand-in for Edge that behaves as
// Chromium does: its window names itself with an identity of its own at once and takes the page's
// title a moment later, while another window of that title, from another process, lies above it.
// The program must take the window of the browser it started as its own, not the other one: a
// second start then brings that window to the front. Wine reads back no application identity and
// passes no icon to another process's window, so the choice is seen through the raise.
//
//   BUILD_DIR=build/default WIN_BUILD_DIR=build/windows node --test tests/e2e/windows-window.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { wineMissing } from '../lib/wine.mjs';

const missing = wineMissing();

if (missing) test('Windows edition\'s window under Wine', { skip: missing }, () => {});
else await windowTests();

async function windowTests() {
  const { startXvfb } = await import('../lib/xvfb.mjs');
  const { waitFor } = await import('../lib/program.mjs');
  const { browserStandIn, startWindowsProgram, windowsPath, windowsExe, winePrefix } = await import('../lib/wine.mjs');

  let xvfb, wine, client;
  before(async () => {
    xvfb = await startXvfb({ screen: '1024x768x24' });
    wine = await winePrefix();
  });
  after(async () => {
    await client?.stop();
    await wine?.stop();
    await xvfb?.stop();
  });

  test('the started browser\'s window is the program\'s, not another of its title: a second start raises it', { timeout: 300_000 }, async (t) => {
    const noted = browserStandIn(wine);
    const env = { DISPLAY: xvfb.display };
    t.after(() => t.diagnostic(`browser: ${noted('browser')}\ndecoy: ${noted('decoy')}\nlog.txt:\n${client?.log()}`));
    client = await startWindowsProgram({ wine, args: [], window: true, env });
    await waitFor(() => noted('browser').length && noted('decoy').includes('active'),
      { what: 'the browser\'s window below the other one, which is active', timeout: 60_000 });
    assert.match(noted('browser')[0], /^pid \d+$/);

    // A page of it open, the next start raises the program's window instead of opening another.
    const events = client.events();
    await events.ready;
    const count = (role) => noted(role).filter((l) => l === 'active').length;
    // The program notes the window it took; a raise before it has taken one would go elsewhere.
    await waitFor(() => /identidade da janela: Brevanto\.AcessoRemoto\./.test(client.log()),
      { what: 'the window branded', timeout: 20_000 });
    const before = { browser: count('browser'), decoy: count('decoy') };
    const second = spawn('wine', [windowsExe()], {
      env: { ...process.env, ...wine.env, ...env, SLV_HOME: windowsPath(client.home), SLV_SERVER: '' },
      stdio: 'ignore',
    });
    assert.equal((await once(second, 'exit'))[0], 0);
    // Raised, the other window (in front until then) would be activated anew or stay as it is.
    await waitFor(() => count('browser') > before.browser, { what: 'the browser\'s window activated', timeout: 20_000 });
    assert.equal(count('decoy'), before.decoy, 'the other window is not raised');
    assert.equal(noted('browser').filter((l) => l.startsWith('pid')).length, 1, 'no second browser started');
    events.close();
  });
}
