// Settings and first-run setup from the page, against the real program.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, nextPost, openPage, startIsolated } from '../lib/browser.mjs';
import { tempDir } from '../lib/program.mjs';

describe('settings and setup', () => {
  let browser;
  const cleanup = [];
  before(async () => { browser = await launchBrowser(); });
  after(async () => {
    for (const c of cleanup.reverse()) await c();
    await browser?.close();
  });

  async function pageOf(opts = {}) {
    const prog = await startIsolated({ edition: 'cliente', ...opts });
    cleanup.push(() => prog.stop());
    const page = await openPage(browser, prog);
    cleanup.push(() => page.context().close());
    await page.waitForFunction(() => document.getElementById('versionLine').textContent !== '');
    return { prog, page };
  }

  const finishSetup = async (prog, page) => {
    await prog.post('setup', { shortcut: false, autostart: false });
    await page.locator('#setupOverlay').waitFor({ state: 'hidden' });
  };

  it('each box posts its one key, the name only when committed, and the next state shows what was kept', async () => {
    const { prog, page } = await pageOf();
    await finishSetup(prog, page);
    const cases = [
      { act: () => page.click('label:has(#optBackground)'), body: { background: false }, config: (c) => c.background === false },
      { act: () => page.click('label:has(#optAutostart)'), body: { autostart: true }, box: '#optAutostart', checked: true },
      { act: () => page.click('label:has(#optAutostart)'), body: { autostart: false }, box: '#optAutostart', checked: false },
      { act: () => page.fill('#myName', 'Balcão 2').then(() => page.press('#myName', 'Enter')), body: { name: 'Balcão 2' },
        config: (c) => c.name === 'Balcão 2' },
    ];
    for (const c of cases) {
      const posted = nextPost(page, 'settings');
      await c.act();
      assert.deepEqual(await posted, c.body);
      if (c.config) await assertEventually(() => c.config(prog.config()));
      if (c.box) await page.waitForFunction(([sel, on]) => document.querySelector(sel).checked === on, [c.box, c.checked]);
    }
    // Typing alone posts nothing: the name goes out on change (Enter or leaving the field).
    let typedPosts = 0;
    page.on('request', (r) => { if (r.url().endsWith('/api/settings')) typedPosts++; });
    await page.focus('#myName');
    await page.keyboard.type('xyz');
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(typedPosts, 0);
  });

  it('does not overwrite the name while the field has the focus', async () => {
    const { prog, page } = await pageOf();
    await page.focus('#myName');
    await page.fill('#myName', 'meio digitado');
    // Another page changes the name while the user is typing; the box shows that its state arrived.
    await prog.post('settings', { name: 'Outro nome' });
    await prog.post('settings', { background: false });
    await page.waitForFunction(() => !document.getElementById('optBackground').checked);
    assert.equal(await page.inputValue('#myName'), 'meio digitado');
    // Once the field is left (its change posts the typed name), states fill it again.
    // The typed name must reach the program before the next change, or it would land after it.
    const typed = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/api/settings'));
    await page.locator('#myName').blur();
    await typed;
    await prog.post('settings', { name: 'De fora' });
    await page.waitForFunction(() => document.getElementById('myName').value === 'De fora');
  });

  it('"Instalar" posts both boxes and the overlay leaves once setup is done', async () => {
    const { prog, page } = await pageOf();
    assert.equal(await page.locator('#setupOverlay').isVisible(), true);
    await page.click('label:has(#setupShortcut)');   // untick the shortcut
    await page.click('label:has(#setupAutostart)');  // tick autostart
    const posted = nextPost(page, 'setup');
    await page.click('#setupOk');
    assert.deepEqual(await posted, { shortcut: false, autostart: true });
    await page.locator('#setupOverlay').waitFor({ state: 'hidden' });
    assert.equal(prog.config().setupDone, true);
    assert.equal(await page.locator('#optAutostart').isChecked(), true);
  });

  it('a failed installation says why and the page goes on; setup closes 8 s later', async () => {
    const { prog, page } = await pageOf(brokenDesktop());
    await page.click('#setupOk');
    await page.waitForFunction(() => document.getElementById('setupMsg').textContent !== '');
    assert.match(await page.textContent('#setupMsg'),
      /^Não foi possível concluir: atalho não criado: .+\. O programa continua funcionando a partir deste arquivo\.$/);
    assert.equal(await page.locator('#setupOk').isEnabled(), true);
    assert.equal(await page.locator('#setupOverlay').isVisible(), true);
    await page.locator('#setupOverlay').waitFor({ state: 'hidden', timeout: 15000 });
    assert.equal(prog.config().setupDone, true);
  });
});

// A desktop folder that is a file: the shortcut, and so the installation, fails.
function brokenDesktop() {
  const file = path.join(tempDir('acesso-desktop-'), 'Desktop');
  writeFileSync(file, 'not a folder');
  return { env: { XDG_DESKTOP_DIR: file } };
}

async function assertEventually(check, timeout = 15000) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) assert.fail('condition never held');
    await new Promise((r) => setTimeout(r, 50));
  }
}
