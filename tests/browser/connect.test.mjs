// Connecting from the support edition's page: the identity field, the session tabs and the access
// request's texts, against the real program, a real controlled program and brevanto-signal.
// (The connection itself needs a loopback-only network: tests/browser/session.test.mjs.)
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { post as signalPost, startSignalServer } from '../lib/signal-server.mjs';
import { asked, launchBrowser, nextPost, openPage, startIsolated, fmtId } from '../lib/browser.mjs';
import { waitFor } from '../lib/program.mjs';

describe('connecting', () => {
  let server, browser, tech, client, clientEvents, page, techId, clientId;
  before(async () => {
    server = await startSignalServer();
    browser = await launchBrowser();
    tech = await startIsolated({ edition: 'suporte', server: server.url });
    client = await startIsolated({ edition: 'cliente', server: server.url });
    clientEvents = client.events();
    techId = await waitFor(() => tech.config().id, { what: 'technician identity', timeout: 20000 });
    clientId = await waitFor(() => client.config().id, { what: 'client identity', timeout: 20000 });
    await tech.post('setup', {});
    page = await openPage(browser, tech, { edition: 'suporte' });
    await page.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent));
  });
  after(async () => {
    clientEvents?.close();
    await browser?.close();
    await tech?.stop();
    await client?.stop();
    await server?.stop();
  });

  const tabs = () => page.locator('#tabs .tab').allTextContents();
  const waitText = (text) => page.waitForFunction((t) => [...document.querySelectorAll('.session:not([hidden]) .wait p')]
    .some((p) => p.textContent === t), text, { timeout: 20000 });
  const currentTab = () => page.locator('#tabs .tab--current').textContent();

  it('keeps the field to grouped digits and refuses what is not another computer\'s identity', async () => {
    const typed = [
      ['12a3b', '123'],
      ['123456789012', '123 456 789'],
      ['0 1 2-3 4 5', '012 345'],
    ];
    for (const [value, shown] of typed) {
      await page.fill('#remoteId', value);
      assert.equal(await page.inputValue('#remoteId'), shown, value);
    }
    const refused = [
      ['12345678', '123 456 78', 'O ID tem 9 dígitos.'],
      ['012345678', '012 345 678', 'O ID tem 9 dígitos.'],
      [techId, fmtId(techId), 'Este é o ID deste computador.'],
    ];
    for (const [value, shown, message] of refused) {
      await page.fill('#remoteId', value);
      await page.press('#remoteId', 'Enter');
      assert.equal(await page.textContent('#connectMsg'), message, value);
      assert.equal(await page.inputValue('#remoteId'), shown, 'the field keeps what was typed');
    }
    assert.deepEqual(await tabs(), ['Início']);
  });

  it('opens a tab that asks for access, learns the name, shows the refusal and asks again', async () => {
    await page.fill('#remoteId', fmtId(clientId));
    const request = nextPost(page, 'signal');
    await page.click('#connectBtn');
    assert.deepEqual(asked(await request), { to: clientId, msg: { type: 'request' } });
    // The tab opens once the server has taken the request.
    await page.locator('#tabs .tab--current', { hasText: fmtId(clientId) }).waitFor();
    assert.equal(await page.textContent('#connectMsg'), '');
    assert.equal(await page.inputValue('#remoteId'), '');
    assert.deepEqual(await tabs(), ['Início', fmtId(clientId)]);
    assert.equal(await currentTab(), fmtId(clientId));
    assert.equal(await page.locator('#home').isVisible(), false);
    await waitText(`Aguardando ${fmtId(clientId)} aceitar o acesso…`);
    assert.equal(await page.textContent('.session:not([hidden]) .wait'), `Aguardando ${fmtId(clientId)} aceitar o acesso…Cancelar`,
      'the waiting text and the button that withdraws the request');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'viewer');
    assert.equal(await page.locator('.session:not([hidden]) .viewer').getAttribute('aria-label'), `Tela de ${fmtId(clientId)}`);

    const { prompt } = await clientEvents.nextState((s) => s.prompt?.from === techId, 15000);
    await client.post('prompt', { reqId: prompt.reqId, accept: false });
    await waitText('O acesso foi recusado.');
    const clientName = client.config().name;
    assert.deepEqual(await tabs(), ['Início', clientName], 'the name comes with the reply');
    assert.equal(await page.locator('.tabwrap .tab').getAttribute('title'), clientName);
    assert.equal(await page.locator('.tab__close').getAttribute('aria-label'), `Encerrar sessão com ${clientName}`);
    assert.equal(await page.locator('.tab__dot').getAttribute('class'), 'tab__dot');

    await page.click('.session:not([hidden]) .wait button:has-text("Tentar de novo")');
    await waitText(`Aguardando ${clientName} aceitar o acesso…`);
    const again = await clientEvents.nextState((s) => s.prompt?.from === techId && s.prompt.reqId !== prompt.reqId, 15000);
    await client.post('prompt', { reqId: again.prompt.reqId, accept: false });
    await waitText('O acesso foi recusado.');
  });

  it('switches between tabs, connects to an open session only by switching, and closes a tab', async () => {
    const clientName = client.config().name;
    await page.click('#tabs .tab:has-text("Início")');
    assert.equal(await page.locator('#home').isVisible(), true);
    assert.equal(await page.locator('#sessions').isVisible(), false);
    assert.equal(await currentTab(), 'Início');

    let posted = 0;
    const count = (r) => { if (r.url().endsWith('/api/signal')) posted++; };
    page.on('request', count);
    await page.fill('#remoteId', clientId);
    await page.click('#connectBtn');
    assert.equal(await currentTab(), clientName);
    assert.deepEqual(await tabs(), ['Início', clientName]);
    await page.waitForTimeout(300);
    page.off('request', count);
    assert.equal(posted, 0, 'no second request for a session already open');

    const capture = nextPost(page, 'capture');
    await page.click('.tab__close');
    assert.deepEqual(await capture, { on: false });
    assert.deepEqual(await tabs(), ['Início']);
    assert.equal(await page.locator('.session').count(), 0);
    assert.equal(await page.locator('#home').isVisible(), true);
  });

  it('withdraws a waiting request: the client\'s prompt closes and says the technician cancelled', async () => {
    await page.fill('#remoteId', fmtId(clientId));
    await page.click('#connectBtn');
    const { prompt } = await clientEvents.nextState((s) => s.prompt?.from === techId, 15000);
    assert.ok(prompt.left > 0);
    const withdrawn = nextPost(page, 'signal');
    await page.click('.session:not([hidden]) .wait button:has-text("Cancelar")');
    assert.deepEqual(await withdrawn, { to: clientId, msg: { type: 'cancel' } });
    assert.deepEqual(await tabs(), ['Início']);
    const closed = await clientEvents.nextState((s) => !s.prompt, 15000);
    assert.equal(closed.alert, 'O técnico cancelou o pedido.');
  });

  it('tells an identity nobody has, beside the field, from one that is offline, in a tab', async () => {
    const secret = randomBytes(32).toString('hex');
    const silent = (await signalPost(server.url, { a: 'register', id: '', secret, name: 'Calado' })).body.id;
    await page.fill('#remoteId', silent);
    await page.click('#connectBtn');
    await waitText('O computador remoto está offline.');
    assert.equal(await page.locator('.session:not([hidden]) .wait .sv-btn--accent').textContent(), 'Tentar de novo');
    await page.click('#tabs .tab--current + .tab__close');

    const typo = fmtId(nobody(new Set([techId, clientId, silent])));
    await page.fill('#remoteId', typo);
    await page.click('#connectBtn');
    await page.waitForFunction(() => document.getElementById('connectMsg').textContent === 'Não existe computador com este ID.');
    assert.equal(await page.inputValue('#remoteId'), typo, 'what was typed stays, to be mended');
    assert.equal(await page.locator('#home').isVisible(), true);
    assert.deepEqual(await tabs(), ['Início']);
    assert.deepEqual(page.errors, []);
  });

  it('names a tab as the computer calls itself, unless the technician renamed it', async () => {
    const clientName = client.config().name;
    const cases = [
      // [the list's change, the name it then shows, the tab's name once the computer answered]
      [{ op: 'touch', name: 'Nome antigo' }, 'Nome antigo', clientName],
      [{ op: 'rename', name: 'Caixa' }, 'Caixa', 'Caixa'],
    ];
    for (const [change, listed, named] of cases) {
      await tech.post('devices', { id: clientId, ...change });
      const row = page.locator('#devices .sv-device', { hasText: fmtId(clientId) });
      await row.locator('.sv-device__name', { hasText: listed }).waitFor();
      await row.locator('button:has-text("Conectar")').click();
      await waitText(`Aguardando ${listed} aceitar o acesso…`);
      const { prompt } = await clientEvents.nextState((s) => s.prompt?.from === techId, 15000);
      await client.post('prompt', { reqId: prompt.reqId, accept: false });
      await waitText('O acesso foi recusado.');
      assert.deepEqual(await tabs(), ['Início', named], listed);
      await page.click('#tabs .tab--current + .tab__close');
    }
  });
});

// An identity that no account holds (the server only hands out those it created).
function nobody(taken) {
  for (;;) {
    const id = String(100000000 + Math.floor(Math.random() * 899999999));
    if (!taken.has(id)) return id;
  }
}
