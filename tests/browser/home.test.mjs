// The home view of both editions against the real program and the real signalling server.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startSignalServer } from '../lib/signal-server.mjs';
import { artifactDir, launchBrowser, openPage, startIsolated, fmtId } from '../lib/browser.mjs';

const text = (page, id) => page.locator(`#${id}`).textContent();
const visible = (page, id) => page.locator(`#${id}`).isVisible();
const registered = (page) => page.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 20000 });

describe('home view', () => {
  let server, browser;
  const cleanup = [];
  before(async () => {
    server = await startSignalServer();
    browser = await launchBrowser();
  });
  after(async () => {
    for (const c of cleanup.reverse()) await c();
    await browser?.close();
    await server?.stop();
  });

  async function pageOf(edition, opts = {}) {
    const prog = await startIsolated({ edition, server: opts.server ?? server.url });
    cleanup.push(() => prog.stop());
    const page = await openPage(browser, prog, { edition, ...opts });
    cleanup.push(() => page.context().close());
    return { prog, page };
  }

  it('client edition: full logo, no connect card, devices or tabs, and its hint', async () => {
    const { prog, page } = await pageOf('cliente');
    await registered(page);
    const id = prog.config().id;
    assert.match(id, /^[1-9]\d{8}$/);
    assert.equal(await page.title(), 'Acesso Remoto');
    assert.equal(await page.locator('html').getAttribute('lang'), 'pt-BR');
    assert.equal(await text(page, 'myId'), fmtId(id));
    assert.equal(await page.locator('#brand').getAttribute('src'), 'logo.png');
    assert.equal(await page.locator('#brand').getAttribute('class'), 'brand brand--full');
    assert.equal(await page.locator('#brand').getAttribute('alt'), 'Brevanto');
    assert.equal(await text(page, 'edition'), 'Cliente');
    assert.equal(await text(page, 'hint'), 'Informe este ID ao técnico de suporte. Você vai precisar aceitar o acesso.');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Pronto para receber acesso');
    assert.equal(await page.locator('#status').getAttribute('class'), 'sv-status sv-status--online');
    for (const hidden of ['connectCard', 'devicesSection', 'tabs', 'hostedBanner', 'sessions', 'promptOverlay'])
      assert.equal(await visible(page, hidden), false, hidden);
    assert.equal(await page.locator('#copyBtn').isEnabled(), true);
    assert.match(await text(page, 'versionLine'), /^Versão \S+( · rodando como administrador)?$/);
    assert.equal(await page.locator('#myName').inputValue(), prog.config().name);
    // A fresh configuration has first-run setup pending.
    assert.equal(await visible(page, 'setupOverlay'), true);
    assert.deepEqual(page.errors, []);
  });

  it('support edition: mark, connect card, empty device list and the home tab', async () => {
    const { page } = await pageOf('suporte');
    await registered(page);
    assert.equal(await page.locator('#brand').getAttribute('src'), 'mark.png');
    assert.equal(await page.locator('#brand').getAttribute('class'), 'brand');
    assert.equal(await text(page, 'edition'), 'Suporte');
    assert.equal(await text(page, 'hint'), 'Outro técnico pode acessar este computador com este ID. Você vai precisar aceitar.');
    for (const shown of ['connectCard', 'devicesSection', 'tabs']) assert.equal(await visible(page, shown), true, shown);
    assert.equal(await page.locator('#remoteId').getAttribute('placeholder'), '000 000 000');
    assert.deepEqual(await page.locator('#tabs .tab').allTextContents(), ['Início']);
    assert.equal(await page.locator('#tabs .tab').getAttribute('aria-current'), 'page');
    assert.equal(await text(page, 'devices'), 'Os computadores que você acessar aparecem aqui.');
    assert.deepEqual(page.errors, []);
  });

  it('without a signalling server: offline, no identity, nothing to copy', async () => {
    const { page } = await pageOf('cliente', { server: 'http://127.0.0.1:9/remote/api.php' });
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Sem conexão com o servidor');
    assert.equal(await page.locator('#status').getAttribute('class'), 'sv-status sv-status--offline');
    assert.equal(await text(page, 'myId'), '— — —');
    assert.equal(await page.locator('#copyBtn').isDisabled(), true);
  });

  it('without a signalling server the support edition cannot connect, and says so by the field', async () => {
    const { page } = await pageOf('suporte', { server: 'http://127.0.0.1:9/remote/api.php' });
    await page.locator('#offlineNote').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#connectBtn').isDisabled(), true);
    await page.screenshot({ path: path.join(artifactDir(), 'tech-home-no-server.png') });
  });

  it('shows a broken event stream in the status line', async () => {
    const { prog, page } = await pageOf('cliente');
    await registered(page);
    await prog.stop();
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Programa fechado ou reiniciando…');
    assert.equal(await page.locator('#status').getAttribute('class'), 'sv-status sv-status--offline');
  });

  it('copies the bare nine digits and says so for 1.5 s', async () => {
    const { prog, page } = await pageOf('cliente', { permissions: ['clipboard-read', 'clipboard-write'] });
    await registered(page);
    await page.evaluate(() => { document.getElementById('setupOverlay').hidden = true; });
    // Every text the button takes, with when: a busy machine may let the 1.5 s pass before a
    // single look at the button would come.
    await page.evaluate(() => {
      const button = document.getElementById('copyBtn');
      window.shown = [];
      new MutationObserver(() => window.shown.push([button.textContent, performance.now()]))
        .observe(button, { childList: true, characterData: true, subtree: true });
    });
    await page.click('#copyBtn');
    await page.waitForFunction(() => window.shown.length >= 2, null, { timeout: 10_000 });
    const shown = await page.evaluate(() => window.shown);
    assert.deepEqual(shown.map(([t]) => t), ['Copiado', 'Copiar ID']);
    assert.ok(shown[1][1] - shown[0][1] >= 1450, `"Copiado" for ${shown[1][1] - shown[0][1]} ms`);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), prog.config().id);
  });

  it('formats identities and turns any failure of a request into ok false, error "local"', async () => {
    const { page } = await pageOf('cliente');
    // The page's script is modules, not globals: the test imports the two it calls.
    const got = await page.evaluate(async () => {
      const [{ fmtId }, { post }] = await Promise.all([import('./texts.js'), import('./api.js')]);
      return {
        ids: ['123456789', '12345678', '1234567890', '12a3', '', undefined, null, '123 456 789']
          .map((v) => [String(v), fmtId(v)]),
        unknown: await post('nada'),          // 404 with a text body
      };
    });
    assert.deepEqual(got.ids, [
      ['123456789', '123 456 789'], ['12345678', '123 456 78'], ['1234567890', '123 456 789 0'], ['12a3', '123'],
      ['', ''], ['undefined', ''], ['null', ''], ['123 456 789', '123 456 789'],
    ]);
    assert.deepEqual(got.unknown, { ok: false, error: 'local' });
  });
});
