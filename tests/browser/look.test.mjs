// The look's rules that a change of style can break unnoticed: the hidden rule, keyboard-only focus
// rings, the narrow and wide layouts, faded disabled controls. Screenshots of both editions go to
// test-artifacts/ for a person to look at.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { randomBytes } from 'node:crypto';
import { post as signalPost, startSignalServer } from '../lib/signal-server.mjs';
import { artifactDir, launchBrowser, openPage, startIsolated } from '../lib/browser.mjs';

const outline = (page, selector) => page.locator(selector).evaluate((e) => {
  const s = getComputedStyle(e);
  return s.outlineStyle === 'none' ? 'none' : `${s.outlineWidth} ${s.outlineStyle} ${s.outlineColor} ${s.outlineOffset}`;
});
const box = (page, selector) => page.locator(selector).boundingBox();

describe('look', () => {
  let server, browser, pages = {};
  const cleanup = [];
  before(async () => {
    server = await startSignalServer();
    browser = await launchBrowser();
    for (const edition of ['cliente', 'suporte']) {
      const prog = await startIsolated({ edition, server: server.url });
      cleanup.push(() => prog.stop());
      await prog.post('setup', {});
      const page = await openPage(browser, prog, { edition });
      cleanup.push(() => page.context().close());
      await page.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent), null, { timeout: 20000 });
      pages[edition] = page;
    }
  });
  after(async () => {
    for (const c of cleanup.reverse()) await c();
    await browser?.close();
    await server?.stop();
  });

  it('names no Windows on Linux, in any text of either edition, dialogs included', async () => {
    for (const page of Object.values(pages)) {
      const text = await page.evaluate(() => document.body.textContent);
      assert.doesNotMatch(text, /Windows/);
      assert.match(text, /Iniciar com o sistema/);
    }
  });

  it('never displays a hidden element, whatever layout its classes give it', async () => {
    const page = pages.cliente;
    const shown = await page.evaluate(() => ['connectCard', 'devicesSection', 'tabs', 'hostedBanner', 'promptOverlay']
      .map((id) => [id, getComputedStyle(document.getElementById(id)).display]));
    assert.deepEqual(shown, shown.map(([id]) => [id, 'none']));
  });

  it('draws focus rings for the keyboard only: outside controls, inside tabs', async () => {
    const page = pages.suporte;
    await page.click('#connectBtn');  // a mouse focus
    assert.equal(await page.evaluate(() => document.activeElement.id), 'connectBtn');
    assert.equal(await outline(page, '#connectBtn'), 'none');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'copyBtn');
    assert.equal(await outline(page, '#copyBtn'), '2px solid rgb(77, 184, 240) 2px');
    await page.focus('#remoteId');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'menuBtn');
    assert.equal(await outline(page, '#menuBtn'), '2px solid rgb(77, 184, 240) -2px');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Início');
    assert.equal(await outline(page, '#tabs .tab'), '2px solid rgb(77, 184, 240) -2px');
  });

  it('stacks the connect and identity cards in a narrow window and sets them side by side in a wide one', async () => {
    const page = pages.suporte;
    // Side by side once each card can have 280 px: 2 × 280 + 16 gap + 2 × 24 padding = 624.
    const cases = [[1180, 'side by side'], [640, 'side by side'], [600, 'stacked'], [440, 'stacked']];
    for (const [width, layout] of cases) {
      await page.setViewportSize({ width, height: 800 });
      const a = await box(page, '#connectCard');
      const b = await box(page, '#connectCard + .sv-card');
      assert.equal(a.y === b.y && b.x > a.x ? 'side by side' : b.y > a.y ? 'stacked' : 'other', layout, `${width} px`);
    }
    await page.setViewportSize({ width: 1180, height: 800 });
  });

  it('fades disabled buttons with an ordinary cursor, and disabled menu entries do not highlight', async () => {
    const page = pages.suporte;
    const look = (selector) => page.locator(selector).evaluate((e) => {
      const s = getComputedStyle(e);
      return [s.opacity, s.cursor, s.backgroundColor];
    });
    // A tab for a computer that is offline: its session entries are there, disabled.
    const secret = randomBytes(32).toString('hex');
    const silent = (await signalPost(server.url, { a: 'register', id: '', secret, name: 'Calado' })).body.id;
    await page.fill('#remoteId', silent);
    await page.click('#connectBtn');
    await page.locator('.session:not([hidden]) .wait button:has-text("Tentar de novo")').waitFor();
    await page.click('#menuBtn');
    const disabled = '#menu button:has-text("Tela cheia")';
    const before = await look(disabled);
    await page.hover(disabled);
    assert.deepEqual(await look(disabled), before);
    assert.deepEqual(before.slice(0, 2), ['0.6', 'default']);
    await page.keyboard.press('Escape');
    await page.click('.tab__close');

    const off = await startIsolated({ edition: 'cliente' });  // no server: no identity to copy
    cleanup.push(() => off.stop());
    await off.post('setup', {});
    const p = await openPage(browser, off);
    cleanup.push(() => p.context().close());
    await p.waitForFunction(() => document.getElementById('versionLine').textContent !== '');
    assert.deepEqual((await p.locator('#copyBtn').evaluate((e) => [e.disabled, getComputedStyle(e).opacity, getComputedStyle(e).cursor])),
      [true, '0.45', 'default']);
  });

  it('leaves screenshots of both editions for a person to look at', async () => {
    const dir = artifactDir();
    for (const [edition, page] of Object.entries(pages))
      await page.screenshot({ path: path.join(dir, `home-${edition}.png`) });
    assert.deepEqual([...pages.cliente.errors, ...pages.suporte.errors], []);
  });
});
