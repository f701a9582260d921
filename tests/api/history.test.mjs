// The history of both editions: one real session between the client edition (on an Xvfb display)
// and the support edition's page leaves each kind of event once on each side, under the other
// side's identity and name; the history endpoint takes only well-formed events from the support
// edition's page; and a run killed in the middle of a line loses that line alone. Runs inside a
// loopback-only network, like the browser tests with a connection.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { loopbackOnly } from '../lib/netns.mjs';

if (loopbackOnly(import.meta.url, { title: 'history, inside a network namespace with loopback only' })) await historyTests();

async function historyTests() {
  const { startConnectedPages } = await import('../lib/connected-pages.mjs');
  const { startProgram, tempDir, waitFor } = await import('../lib/program.mjs');
  const { copyFiles } = await import('../lib/copy-files.mjs');

  // Newest first, as the endpoint lists them.
  const history = async (prog) => (await prog.post('history')).events;
  const kinds = (events) => events.map((e) => e.kind).reverse();
  const supportFile = (prog) => path.join(prog.home, 'historico-suporte.jsonl');

  describe('history', () => {
    let pages;
    before(async () => { pages = await startConnectedPages({ files: true }); });
    after(() => pages?.stop());

    it('a session leaves each kind of event once on each side, under the other side', async () => {
      const { xvfb, client, tech, viewer, clientId } = pages;
      const toastReads = (text, timeout = 20_000) => viewer.waitForFunction((text) =>
        document.querySelector('.session:not([hidden]) .toast').textContent === text, text, { timeout });
      const choose = async (text) => {
        await viewer.click('#menuBtn');
        await viewer.click(`#menu button:has-text("${text}")`);
      };

      const chooser = viewer.waitForEvent('filechooser');
      await choose('Enviar arquivo…');
      await (await chooser).setFiles([{ name: 'nota, "final".txt', mimeType: 'text/plain', buffer: Buffer.from('olá') }]);
      await toastReads('1 arquivo enviado para a pasta "Acesso Remoto - Recebidos" na área de trabalho remota.');

      const copied = path.join(tempDir('copiado-'), 'copiado.txt');
      writeFileSync(copied, 'abcde');
      const copier = await copyFiles(xvfb.display, [copied]);
      try {
        await choose('Baixar arquivos copiados no remoto');
        await toastReads('1 arquivo salvo em "Acesso Remoto - Recebidos" na sua área de trabalho.');
      } finally {
        copier.stop();
      }

      // The program under test runs as root, so the menu's entry is off ("Administrador ativo"):
      // the request goes as the entry would send it, and the remote side says it already is.
      await viewer.evaluate(() => tabs.currentSession().askAdmin());
      await toastReads('O programa já está rodando como administrador.');
      await choose('Bloquear entradas do usuário');
      await toastReads('Teclado e mouse do cliente bloqueados.');
      await choose('Desbloquear entradas do usuário');
      await toastReads('Teclado e mouse do cliente liberados.');
      await choose('Encerrar sessão');

      const clientSide = await waitFor(async () => {
        const events = await history(client);
        return events[0]?.kind === 'sessionEnd' && events;
      }, { what: 'the client\'s end of session' });
      const techSide = await waitFor(async () => {
        const events = await history(tech);
        return events[0]?.kind === 'sessionEnd' && events;
      }, { what: 'the technician\'s end of session' });

      // The client's elevation is recorded where its restart is asked for (tests/e2e/elevation);
      // here it already runs as administrator and nothing restarts.
      assert.deepEqual(kinds(clientSide),
        ['sessionStart', 'fileReceived', 'filePulled', 'inputBlocked', 'inputReleased', 'sessionEnd']);
      assert.deepEqual(kinds(techSide),
        ['sessionStart', 'fileSent', 'filePulled', 'elevation', 'inputBlocked', 'inputReleased', 'sessionEnd']);

      const techId = tech.config().id;
      for (const e of clientSide) assert.deepEqual([e.peer, e.name], [techId, tech.config().name], e.kind);
      for (const e of techSide) assert.deepEqual([e.peer, e.name], [clientId, client.config().name], e.kind);
      const now = Date.now() / 1000;
      for (const e of [...clientSide, ...techSide]) assert.ok(Number.isInteger(e.time) && Math.abs(e.time - now) < 300, e.kind);

      const of = (events, kind) => {
        const { time, peer, name, kind: k, ...fields } = events.find((e) => e.kind === kind);
        return fields;
      };
      const sent = { file: 'nota, "final".txt', size: 4, ok: true };
      // The client keeps the name the file was saved under, made safe for Windows.
      const received = { ...sent, file: 'nota, _final_.txt' };
      const pulled = { file: 'copiado.txt', size: 5, ok: true };
      assert.deepEqual(of(clientSide, 'sessionStart'), { files: true, admin: true });
      assert.deepEqual(of(clientSide, 'fileReceived'), received);
      assert.deepEqual(of(clientSide, 'filePulled'), pulled);
      assert.deepEqual(of(techSide, 'sessionStart'), { files: true, admin: true });
      assert.deepEqual(of(techSide, 'fileSent'), sent);
      assert.deepEqual(of(techSide, 'filePulled'), pulled);
      assert.deepEqual(of(techSide, 'elevation'), {});
    });
  });

  it('the page\'s events are taken only well formed, and only by the support edition', async () => {
    const tech = await startProgram({ edition: 'suporte' });
    const client = await startProgram({ edition: 'cliente' });
    try {
      const device = { op: 'add', peer: '123456789', name: '  Loja  ' };
      const cases = [
        // [body, taken]
        [{ ...device, kind: 'recordingStarted' }, true],
        [{ ...device, kind: 'fileSent', file: 'a.txt', size: 0, ok: false }, true],
        [{ ...device, kind: 'fileSent', file: 'b.txt', size: 5, ok: false, cancelled: true }, true],
        [{ ...device, kind: 'fileSent', file: 'a.txt', size: -1, ok: true }, false],
        [{ ...device, kind: 'fileSent', file: 'a.txt', size: 1.5, ok: true }, false],
        [{ ...device, kind: 'fileSent', file: 'a.txt', size: 1, ok: 'sim' }, false],
        [{ ...device, kind: 'fileSent', file: '', size: 1, ok: true }, false],
        [{ ...device, kind: 'fileSent', file: 'x'.repeat(1025), size: 1, ok: true }, false],
        [{ ...device, kind: 'fileReceived', file: 'a.txt', size: 1, ok: true }, false],  // the host's own
        [{ ...device, kind: 'sessionStart', files: 'yes' }, true],  // a wrong type counts as false
        [{ ...device, kind: 'nada' }, false],
        [{ ...device, peer: '023456789', kind: 'sessionEnd' }, false],
        [{ ...device, peer: 123456789, kind: 'sessionEnd' }, false],
      ];
      for (const [body, taken] of cases) {
        assert.deepEqual(await tech.post('history', body), { ok: taken }, JSON.stringify(body));
        assert.deepEqual(await client.post('history', body), { ok: false }, JSON.stringify(body));
      }
      const events = await history(tech);
      assert.deepEqual(kinds(events), ['recordingStarted', 'fileSent', 'fileSent', 'sessionStart']);
      // A cancel is kept as such; a plain failure carries no such key.
      assert.deepEqual(events.filter((e) => e.kind === 'fileSent').map((e) => [e.file, e.cancelled]),
        [['b.txt', true], ['a.txt', undefined]]);
      assert.equal(events[0].name, 'Loja');
      assert.deepEqual([events[0].files, events[0].admin], [false, false]);
      assert.deepEqual(await history(client), []);
    } finally {
      await tech.stop();
      await client.stop();
    }
  });

  it('a run killed in the middle of a line loses that line alone', async () => {
    let tech = await startProgram({ edition: 'suporte' });
    const add = (kind) => tech.post('history', { op: 'add', peer: '123456789', name: 'Loja', kind });
    try {
      await add('sessionStart');
      await add('sessionEnd');
      tech.child.kill('SIGKILL');
      await tech.exited;
      // What a process killed while it wrote its line leaves behind.
      appendFileSync(supportFile(tech), '{"time":1700000000,"peer":"1234567');
      tech = await startProgram({ edition: 'suporte', home: tech.home });
      assert.deepEqual(kinds(await history(tech)), ['sessionStart', 'sessionEnd']);
      await add('inputBlocked');
      assert.deepEqual(kinds(await history(tech)), ['sessionStart', 'sessionEnd', 'inputBlocked']);
      // The torn line stays in the file, on its own, and takes nothing with it.
      const lines = readFileSync(supportFile(tech), 'utf8').split('\n');
      assert.equal(lines.length, 5);
      assert.equal(lines[2], '{"time":1700000000,"peer":"1234567');
    } finally {
      await tech.stop();
    }
  });
}
