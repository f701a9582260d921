// The menu (home tab, a session tab not yet connected, the client edition, quitting) and the support
// edition's recent devices, against the real programs and brevanto-signal. The menu of a connected
// session is in tests/browser/session.test.mjs.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startSignalServer } from '../lib/signal-server.mjs';
import { asked, launchBrowser, nextPost, openPage, startIsolated, fmtId } from '../lib/browser.mjs';
import { waitFor } from '../lib/program.mjs';

// The open menu as [text, enabled] pairs, with notes as [text, "note"] and rules as "—".
const menuEntries = (page) => page.evaluate(() => [...document.getElementById('menu').children].map((e) =>
  e.tagName === 'HR' ? '—' : e.tagName === 'P' ? [e.textContent, 'note'] : [e.textContent, !e.disabled]));
const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.textContent);

describe('menu and recent devices', () => {
  let server, browser, tech, client, page, clientId;
  const cleanup = [];
  before(async () => {
    server = await startSignalServer();
    browser = await launchBrowser();
    tech = await startIsolated({ edition: 'suporte', server: server.url });
    client = await startIsolated({ edition: 'cliente', server: server.url });
    clientId = await waitFor(() => client.config().id, { what: 'client identity', timeout: 20000 });
    await tech.post('setup', {});
    page = await openPage(browser, tech, { edition: 'suporte' });
    await page.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent));
  });
  after(async () => {
    for (const c of cleanup.reverse()) await c();
    await browser?.close();
    await tech?.stop();
    await client?.stop();
    await server?.stop();
  });

  it('on the home tab holds only "Sair do programa", and closes by Escape or a click outside', async () => {
    await page.click('#menuBtn');
    assert.deepEqual(await menuEntries(page), [['Sair do programa', true]]);
    assert.equal(await page.getAttribute('#menuBtn', 'aria-expanded'), 'true');
    assert.equal(await focused(page), 'Sair do programa');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#menu').isVisible(), false);
    assert.equal(await page.getAttribute('#menuBtn', 'aria-expanded'), 'false');
    assert.equal(await focused(page), 'menuBtn');
    await page.click('#menuBtn');
    await page.mouse.click(300, 500);
    assert.equal(await page.locator('#menu').isVisible(), false);
  });

  it('for a session not yet connected: only the always-enabled entries, arrows skip the rest and wrap', async () => {
    await page.fill('#remoteId', clientId);
    await page.click('#connectBtn');
    await page.locator('#tabs .tabwrap').waitFor();  // opened once the server took the request
    await page.click('#menuBtn');
    assert.deepEqual(await menuEntries(page), [
      ['Enviar arquivo…', false], ['Abrir pasta de recebidos no remoto', false],
      ['Baixar arquivos copiados no remoto', false], ['Abrir minha pasta de recebidos', true], '—',
      ['Pedir administrador', false], ['Bloquear entradas do usuário', false], ['Tela cheia', false], ['Copiar texto do computador remoto', false], ['Gravar sessão', false],
      '—', ['Encerrar sessão', true], '—', ['Sair do programa', true],
    ]);
    assert.equal(await page.getAttribute('#menu button:has-text("Encerrar sessão")', 'class'), 'danger');
    const walk = [];
    walk.push(await focused(page));
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp']) {
      await page.keyboard.press(key);
      walk.push(await focused(page));
    }
    assert.deepEqual(walk, ['Abrir minha pasta de recebidos', 'Encerrar sessão', 'Sair do programa',
      'Abrir minha pasta de recebidos', 'Sair do programa', 'Encerrar sessão']);
    // Choosing closes the menu and runs the entry: this one ends the session.
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#menu').isVisible(), false);
    assert.deepEqual(await page.locator('#tabs .tab').allTextContents(), ['Início']);
    assert.equal(await page.locator('#home').isVisible(), true);
  });

  it('lists devices with their presence, opens and connects from a row', async () => {
    const offlineId = '200000002';
    await tech.post('devices', { op: 'touch', id: offlineId, name: 'Um nome bem comprido para caber na linha da lista de dispositivos' });
    await new Promise((r) => setTimeout(r, 1100));  // a later second: the newest comes first
    await tech.post('devices', { op: 'touch', id: clientId, name: 'Recepção' });
    // The presence refresh (every 5 s while a page is open) finds the unknown identity offline.
    const row = (id) => page.locator('.sv-device', { has: page.locator('.sv-device__id', { hasText: fmtId(id) }) });
    await row(offlineId).locator('.sv-status--offline').waitFor({ timeout: 15000 });
    const rowTexts = (id) => row(id).evaluate((r) => ({
      name: r.querySelector('.sv-device__name').textContent,
      tooltip: r.querySelector('.sv-device__name').title,
      id: r.querySelector('.sv-device__id').textContent,
      status: r.querySelector('.sv-status').textContent,
      button: r.querySelector('.sv-btn').textContent,
      disabled: r.querySelector('.sv-btn').disabled,
      remove: r.querySelector('.link').getAttribute('aria-label'),
      active: r.classList.contains('sv-device--active'),
    }));
    assert.deepEqual(await page.locator('.sv-device__id').allTextContents(),
      [fmtId(clientId) + ' · agora há pouco', fmtId(offlineId) + ' · agora há pouco'], 'newest first, with the last access');
    await row(clientId).locator('.sv-status--online').waitFor();
    assert.deepEqual(await rowTexts(clientId), {
      name: 'Recepção', tooltip: 'Clique duas vezes para renomear', id: fmtId(clientId) + ' · agora há pouco', status: 'Online',
      button: 'Conectar', disabled: false, remove: 'Remover Recepção da lista', active: false,
    });
    const far = await rowTexts(offlineId);
    assert.deepEqual([far.status, far.button, far.disabled], ['Offline', 'Conectar', true]);
    await page.setViewportSize({ width: 600, height: 800 });
    const cut = await row(offlineId).locator('.sv-device__name').evaluate((n) =>
      [getComputedStyle(n).textOverflow, n.scrollWidth > n.clientWidth]);
    assert.deepEqual(cut, ['ellipsis', true], 'a long name ends in an ellipsis');
    await page.setViewportSize({ width: 1180, height: 800 });

    const request = nextPost(page, 'signal');
    await row(clientId).locator('.sv-btn').click();
    assert.deepEqual(asked(await request), { to: clientId, msg: { type: 'request' } });
    assert.deepEqual(await page.locator('#tabs .tab').allTextContents(), ['Início', 'Recepção'], 'the device name labels the tab');
    await page.click('#tabs .tab:has-text("Início")');
    const open = await rowTexts(clientId);
    assert.deepEqual([open.status, open.button, open.disabled, open.active], ['Conectado', 'Abrir', false, true]);
    await row(clientId).locator('.sv-btn').click();
    assert.equal(await page.locator('#tabs .tab--current').textContent(), 'Recepção');
    await page.click('.tab__close');
  });

  it('renames by double click: Enter commits, Escape and blanks keep the old name, states wait for the edit', async () => {
    const name = page.locator('.sv-device__name').first();
    const rename = async (keys, finish) => {
      await name.dblclick();
      assert.equal(await name.getAttribute('contenteditable'), 'true');
      assert.equal(await page.evaluate(() => getSelection().toString()), await name.textContent(), 'all text selected');
      const posted = nextPost(page, 'devices');
      await page.keyboard.type(keys);
      await page.keyboard.press(finish);
      return posted;
    };
    // The first rename reaches the program only after the second edit, so no state redraws the row
    // in between: the same row is edited twice, as on a busy machine.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/api/devices', async (route) => { await held; await route.continue(); }, { times: 1 });
    assert.deepEqual(await rename('Caixa', 'Enter'), { op: 'rename', id: clientId, name: 'Caixa' });
    assert.equal(await name.textContent(), 'Caixa');
    assert.deepEqual(await rename('Outra', 'Escape'), { op: 'rename', id: clientId, name: 'Caixa' });
    assert.equal(await name.textContent(), 'Caixa');
    release();
    assert.deepEqual(await rename('   ', 'Enter'), { op: 'rename', id: clientId, name: 'Caixa' });
    assert.equal(tech.config().devices.find((d) => d.id === clientId).name, 'Caixa');

    // A state that arrives mid-edit (a device added elsewhere) leaves the list as it is.
    await name.dblclick();
    await page.keyboard.type('Meio');
    await tech.post('devices', { op: 'touch', id: '300000003', name: 'Novo' });
    await page.waitForTimeout(500);
    assert.equal(await page.locator('.sv-device').count(), 2);
    assert.equal(await name.textContent(), 'Meio');
    const posted = nextPost(page, 'devices');
    await page.keyboard.press('Enter');
    assert.deepEqual(await posted, { op: 'rename', id: clientId, name: 'Meio' });
    await page.waitForFunction(() => document.querySelectorAll('.sv-device').length === 3);
  });

  it('renames with the pencil too', async () => {
    const row = page.locator('.sv-device').first();
    await row.locator('button[aria-label="Renomear"]').click();
    assert.equal(await row.locator('.sv-device__name').getAttribute('contenteditable'), 'true');
    const posted = nextPost(page, 'devices');
    await page.keyboard.press('Escape');
    assert.equal((await posted).op, 'rename');
  });

  it('removes a device from the list, unless undone within 5 s', async () => {
    const remove = page.locator('.link[aria-label="Remover Novo da lista"]');
    const removed = page.locator('.sv-device--removed');
    await remove.click();
    assert.equal(await removed.locator('.sv-device__main').textContent(), 'Novo removido da lista.');
    let early = false;
    const watch = (r) => { if (r.url().endsWith('/api/devices')) early = true; };
    page.on('request', watch);
    await removed.locator('button:has-text("Desfazer")').click();
    await remove.waitFor();
    page.off('request', watch);
    assert.equal(early, false, 'nothing posted for a removal undone');
    const posted = nextPost(page, 'devices');
    await remove.click();
    assert.deepEqual(await posted, { op: 'delete', id: '300000003' });
    await page.waitForFunction(() => document.querySelectorAll('.sv-device').length === 2);
    assert.equal(tech.config().devices.some((d) => d.id === '300000003'), false);
    assert.deepEqual(page.errors, []);
  });

  it('client edition: the menu is "Sair do programa" alone, which ends the program and clears the page', async () => {
    const prog = await startIsolated({ edition: 'cliente' });
    cleanup.push(() => prog.stop());
    await prog.post('setup', {});
    const p = await openPage(browser, prog);
    cleanup.push(() => p.context().close());
    await p.waitForFunction(() => document.getElementById('versionLine').textContent !== '');
    await p.click('#menuBtn');
    assert.deepEqual(await menuEntries(p), [['Sair do programa', true]]);
    await p.click('#menu button');
    await p.waitForFunction(() => document.body.textContent === 'Programa encerrado. Pode fechar esta janela.');
    assert.equal(await p.locator('body > p.empty').count(), 1);
    assert.equal(await prog.exited, 0);
    assert.deepEqual(p.errors, []);
  });
});
