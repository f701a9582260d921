// The access prompt on the controlled computer's page. The request comes from a real support edition
// through the real signalling server; its event stream shows the answer the technician receives.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startSignalServer } from '../lib/signal-server.mjs';
import { launchBrowser, nextPost, openPage, startIsolated, fmtId } from '../lib/browser.mjs';
import { waitFor } from '../lib/program.mjs';
import { grantedBy } from '../lib/technician.mjs';

describe('access prompt', () => {
  let server, browser, client, tech, techEvents, page, clientId, techId;
  before(async () => {
    server = await startSignalServer();
    browser = await launchBrowser();
    client = await startIsolated({ edition: 'cliente', server: server.url });
    tech = await startIsolated({ edition: 'suporte', server: server.url });
    techEvents = tech.events();
    clientId = await waitFor(() => client.config().id, { what: 'client identity', timeout: 20000 });
    techId = await waitFor(() => tech.config().id, { what: 'technician identity', timeout: 20000 });
    page = await openPage(browser, client);
    await page.waitForFunction(() => /\d/.test(document.getElementById('myId').textContent));
  });
  after(async () => {
    techEvents?.close();
    await browser?.close();
    await client?.stop();
    await tech?.stop();
    await server?.stop();
  });

  const ask = () => tech.post('signal', { to: clientId, msg: { type: 'request' } });
  const answerSeen = () => techEvents.next((f) => f.data?.kind === 'signal', 15000).then((f) => f.data);
  const boxes = () => page.evaluate(() => ['promptFiles', 'promptAdmin'].map((id) => document.getElementById(id).checked));

  it('shows the request over setup, marks it seen, keeps the ticks and hides at once when answered', async () => {
    assert.equal(await page.locator('#setupOverlay').isVisible(), true);
    const seen = nextPost(page, 'seen');
    assert.deepEqual(await ask(), { ok: true });
    await page.locator('#promptOverlay').waitFor({ state: 'visible', timeout: 15000 });
    assert.equal(await page.locator('#setupOverlay').isVisible(), false);
    assert.equal(await page.textContent('.sv-prompt__title >> nth=0'), 'Permitir acesso remoto?');
    assert.equal(await page.textContent('#promptWho'), tech.config().name);
    assert.equal(await page.textContent('#promptId'), `ID ${fmtId(techId)} quer controlar este computador`);
    assert.equal(await page.textContent('.sv-prompt__warn'), 'Só aceite se você pediu ajuda a esta pessoa.');
    // The time left, counted down: "Responda em 60 s" or a little less, then lower a second later.
    const left = async () => Number((await page.textContent('#promptLeft')).match(/^Responda em (\d+) s$/)?.[1]);
    const first = await left();
    assert.ok(first > 50 && first <= 60, `${first} s`);
    await page.waitForFunction((n) => document.getElementById('promptLeft').textContent === `Responda em ${n} s`, first - 1);
    assert.deepEqual(await boxes(), [true, true]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'promptNo');
    const { reqId } = await seen;
    assert.match(reqId, /^[0-9a-f]{16}$/);

    await page.click('label:has(#promptFiles)');
    // A new state with the same request (here: a setting changed elsewhere) leaves the dialog alone.
    await client.post('settings', { background: false });
    await page.waitForFunction(() => !document.getElementById('optBackground').checked);
    assert.deepEqual(await boxes(), [false, true]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'promptFiles');

    const posted = nextPost(page, 'prompt');
    const hiddenAtOnce = await page.evaluate(() => {
      document.getElementById('promptYes').click();
      return document.getElementById('promptOverlay').hidden;
    });
    assert.equal(hiddenAtOnce, true);
    assert.deepEqual(await posted, { reqId, accept: true, files: false, admin: true });
    const answer = await answerSeen();
    assert.equal(answer.from, clientId);
    assert.deepEqual(grantedBy(answer.msg), { type: 'accept', files: false, admin: true });
    // With the prompt gone, setup (still pending) comes back.
    await page.locator('#setupOverlay').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#promptOverlay').isVisible(), false);
  });

  it('refuses with the reason, and a new request ticks both boxes again', async () => {
    await ask();
    await page.locator('#promptOverlay').waitFor({ state: 'visible', timeout: 15000 });
    await page.click('label:has(#promptAdmin)');
    assert.deepEqual(await boxes(), [true, false]);
    await page.click('#promptNo');
    assert.deepEqual((await answerSeen()).msg, { type: 'reject', reason: 'O acesso foi recusado.' });

    const seen = nextPost(page, 'seen');
    await ask();
    const { reqId } = await seen;
    await page.locator('#promptOverlay').waitFor({ state: 'visible', timeout: 15000 });
    assert.deepEqual(await boxes(), [true, true]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'promptNo');
    const posted = nextPost(page, 'prompt');
    await page.click('#promptYes');
    assert.deepEqual(await posted, { reqId, accept: true, files: true, admin: true });
    assert.deepEqual(grantedBy((await answerSeen()).msg), { type: 'accept', files: true, admin: true });
    assert.deepEqual(page.errors, []);
  });
});
