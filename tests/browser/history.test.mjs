// The history view against the real program: reached from the home view of both editions, it
// lists the events of the program's history file newest first in the reader's local time, filters
// them by device, and exports what it shows as CSV.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, openPage, startIsolated } from '../lib/browser.mjs';

// 2027-01-15 08:00:00 UTC and a minute and two later: 05:00, 05:01 and 05:02 in São Paulo.
const T0 = 1800000000;
const A = '123456789', B = '223456789';
const fixture = [
  { time: T0, peer: A, name: 'Loja, "Centro"', kind: 'sessionStart', files: true, admin: false },
  { time: T0 + 60, peer: A, name: 'Loja, "Centro"', kind: 'fileSent', file: '=relatório\nfinal.pdf', size: 2048, ok: true },
  { time: T0 + 120, peer: B, name: 'Caixa', kind: 'sessionStart', files: false, admin: false },
];

describe('history view', () => {
  let browser;
  const cleanup = [];
  before(async () => {
    // The reader's time zone is the browser's.
    browser = await launchBrowser({ env: { ...process.env, TZ: 'America/Sao_Paulo' } });
  });
  after(async () => {
    for (const c of cleanup.reverse()) await c();
    await browser?.close();
  });

  async function pageOf(edition) {
    const prog = await startIsolated({ edition });
    cleanup.push(() => prog.stop());
    await prog.post('setup', {});
    const page = await openPage(browser, prog, { edition });
    cleanup.push(() => page.context().close());
    await page.locator('#historyBtn').waitFor({ state: 'visible' });
    return { prog, page };
  }
  const rows = (page) => page.locator('#historyRows tr').evaluateAll((trs) =>
    trs.map((tr) => [...tr.cells].map((td) => td.textContent)));

  it('support edition: newest first in local time, filtered by device, exported as shown', async () => {
    const { prog, page } = await pageOf('suporte');
    writeFileSync(path.join(prog.home, 'historico-suporte.jsonl'),
      fixture.map((e) => JSON.stringify(e) + '\n').join('') + '{"time":1,"peer":"12');
    await page.click('#historyBtn');
    assert.equal(await page.locator('#home').isVisible(), false);
    await page.waitForFunction(() => document.querySelectorAll('#historyRows tr').length === 3);
    const all = await rows(page);
    assert.deepEqual(all.map((r) => r.slice(1)), [
      ['Caixa · 223 456 789', 'Sessão iniciada', 'Permissões: nenhuma'],
      ['Loja, "Centro" · 123 456 789', 'Arquivo enviado', '=relatório\nfinal.pdf · 2,0 KB · concluído'],
      ['Loja, "Centro" · 123 456 789', 'Sessão iniciada', 'Permissões: arquivos'],
    ]);
    assert.match(all[0][0], /^15\/01\/2027,? 05:02:00$/);

    const options = await page.locator('#historyFilter option').evaluateAll((os) => os.map((o) => [o.value, o.textContent]));
    assert.deepEqual(options, [['', 'Todos os dispositivos'], [B, 'Caixa · 223 456 789'], [A, 'Loja, "Centro" · 123 456 789']]);
    await page.selectOption('#historyFilter', A);
    assert.deepEqual((await rows(page)).map((r) => r[2]), ['Arquivo enviado', 'Sessão iniciada']);

    const download = page.waitForEvent('download');
    await page.click('#historyExport');
    const saved = await (await download).path();
    assert.equal(readFileSync(saved, 'utf8'),
      '\uFEFFData e hora,ID,Nome,Evento,Arquivo,Tamanho (bytes),Resultado,Permissões\r\n' +
      '2027-01-15 05:01:00,123456789,"Loja, ""Centro""",Arquivo enviado,"\'=relatório\nfinal.pdf",2048,concluído,\r\n' +
      '2027-01-15 05:00:00,123456789,"Loja, ""Centro""",Sessão iniciada,,,,arquivos\r\n');

    await page.click('#historyBack');
    assert.equal(await page.locator('#home').isVisible(), true);
    assert.equal(await page.locator('#historyView').isVisible(), false);
    assert.deepEqual(page.errors, []);
  });

  it('an event the program adds while the view is open goes on top at once, the list not asked for again', async () => {
    const { prog, page } = await pageOf('suporte');
    writeFileSync(path.join(prog.home, 'historico-suporte.jsonl'), JSON.stringify(fixture[0]) + '\n');
    await page.click('#historyBtn');
    await page.waitForFunction(() => document.querySelectorAll('#historyRows tr').length === 1);
    const listings = [];
    page.on('request', (r) => { if (r.url().endsWith('/api/history')) listings.push(r.postData()); });
    for (const kind of ['recordingStarted', 'recordingStopped']) {
      assert.equal((await prog.post('history', { op: 'add', peer: B, name: 'Caixa', kind })).ok, true);
    }
    await page.waitForFunction(() => document.querySelectorAll('#historyRows tr').length === 3);
    assert.deepEqual((await rows(page)).map((r) => r.slice(1, 3)), [
      ['Caixa · 223 456 789', 'Gravação parada'], ['Caixa · 223 456 789', 'Gravação iniciada'],
      ['Loja, "Centro" · 123 456 789', 'Sessão iniciada'],
    ]);
    assert.deepEqual(listings, []);
    // Leaving and coming back lists them from the file, the same.
    await page.click('#historyBack');
    await page.click('#historyBtn');
    await page.waitForFunction(() => document.querySelectorAll('#historyRows tr').length === 3);
    assert.equal(listings.length, 1);
    assert.deepEqual((await rows(page)).map((r) => r[2]), ['Gravação parada', 'Gravação iniciada', 'Sessão iniciada']);
    assert.deepEqual(page.errors, []);
  });

  it('client edition: the view opens, and says when nothing happened yet', async () => {
    const { page } = await pageOf('cliente');
    await page.click('#historyBtn');
    await page.locator('#historyEmpty').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#historyEmpty').textContent(), 'Nenhum evento registrado ainda.');
    assert.equal(await page.locator('#historyTable').isVisible(), false);
    assert.deepEqual(page.errors, []);
  });
});
