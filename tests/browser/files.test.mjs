// File transfer from a connected viewer whose client allows files: the menu's file entries and what
// they send, files sent by the chooser, a paste and a drop arriving byte for byte in the client's
// received-files folder, pulled files saved by the technician's program, and the client's list of
// moved files. Runs like session.test.mjs: the client edition on an Xvfb
// display, everything inside a loopback-only network.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { loopbackOnly } from '../lib/netns.mjs';

if (loopbackOnly(import.meta.url, { title: 'file transfer, inside a network namespace with loopback only' })) await fileTests();

// The bytes of a test file.
const pattern = (n, seed) => new Uint8Array(n).map((_, i) => (i * 7 + seed) % 256);

async function fileTests() {
  const { artifactDir, nextPost } = await import('../lib/browser.mjs');
  const { startConnectedPages } = await import('../lib/connected-pages.mjs');
  const { tempDir, waitFor } = await import('../lib/program.mjs');
  const { copyFiles } = await import('../lib/copy-files.mjs');

  describe('file transfer', () => {
    let pages, xvfb, client, tech, viewer, clientPage, received, mine;
    before(async () => {
      pages = await startConnectedPages({ files: true });
      ({ xvfb, client, tech, viewer, clientPage } = pages);
      received = path.join(path.dirname(client.home), 'Desktop', 'Acesso Remoto - Recebidos');
      mine = path.join(path.dirname(tech.home), 'Desktop', 'Acesso Remoto - Recebidos');
    });
    after(() => pages?.stop());

    const toast = () => viewer.locator('.session:not([hidden]) .toast').textContent();
    const toastReads = (text, timeout) => viewer.waitForFunction((text) =>
      document.querySelector('.session:not([hidden]) .toast').textContent === text, text, { timeout });
    const choose = async (text) => {
      await viewer.click('#menuBtn');
      await viewer.click(`#menu button:has-text("${text}")`);
    };
    const summary = (n) => (n === 1 ? '1 arquivo enviado' : n + ' arquivos enviados') +
      ' para a pasta "Acesso Remoto - Recebidos" na área de trabalho remota.';

    it('the file entries are enabled and send what they stand for', async () => {
      await viewer.click('#menuBtn');
      const entries = await viewer.locator('#menu button').evaluateAll((bs) => bs.slice(0, 4).map((b) => [b.textContent, !b.disabled]));
      assert.deepEqual(entries, [['Enviar arquivo…', true], ['Abrir pasta de recebidos no remoto', true],
        ['Baixar arquivos copiados no remoto', true], ['Abrir minha pasta de recebidos', true]]);
      assert.equal(await viewer.locator('#menu .menu__note', { hasText: 'transferência de arquivos' }).count(), 0);
      await viewer.keyboard.press('Escape');

      await viewer.evaluate(() => window.sent.splice(0));
      await choose('Abrir pasta de recebidos no remoto');
      await choose('Baixar arquivos copiados no remoto');
      assert.deepEqual(await viewer.evaluate(() => window.sent.splice(0)), [{ t: 'openrecv' }, { t: 'pull' }]);
      const own = nextPost(viewer, 'openrecv');
      await choose('Abrir minha pasta de recebidos');
      assert.deepEqual(await own, {});
    });

    it('sends chosen, pasted and dropped files, which arrive byte for byte', async () => {
      // Chosen: one file large enough for the channel's buffer to fill, and an empty one.
      const big = pattern(6 * 1048576 + 123, 1);
      const chooser = viewer.waitForEvent('filechooser');
      await choose('Enviar arquivo…');
      await (await chooser).setFiles([
        { name: 'grande.bin', mimeType: 'application/octet-stream', buffer: Buffer.from(big) },
        { name: 'vazio.txt', mimeType: 'text/plain', buffer: Buffer.alloc(0) },
      ]);
      await toastReads(summary(2), 60_000);
      assert.deepEqual(readFileSync(path.join(received, 'grande.bin')), Buffer.from(big));
      assert.equal(readFileSync(path.join(received, 'vazio.txt')).length, 0);

      // Pasted and dropped: the same name twice is kept twice. Dragging over the picture says where
      // the files go.
      const v = viewer.locator('.session:not([hidden]) .viewer');
      await v.evaluate((el) => {
        const data = new DataTransfer();
        data.items.add(new File(['x'], 'x.txt'));
        el.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
      });
      assert.equal(await v.evaluate((e) => getComputedStyle(e, '::after').content), '"Solte para enviar ao computador remoto"');
      for (const [kind, seed] of [['paste', 2], ['drop', 3]]) {
        await v.evaluate((el, [kind, bytes]) => {
          const data = new DataTransfer();
          data.items.add(new File([new Uint8Array(bytes)], 'nota.txt'));
          const event = kind === 'paste'
            ? new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true })
            : new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true });
          el.dispatchEvent(event);
        }, [kind, [...pattern(40000, seed)]]);
        await toastReads(summary(1), 20_000);
        await viewer.evaluate(() => tabs.currentSession().status(''));
      }
      assert.deepEqual(readFileSync(path.join(received, 'nota.txt')), Buffer.from(pattern(40000, 2)));
      assert.deepEqual(readFileSync(path.join(received, 'nota (1).txt')), Buffer.from(pattern(40000, 3)));
      assert.deepEqual([...viewer.errors, ...clientPage.errors], []);
    });

    it('a pull with nothing copied on the client says so', async () => {
      await viewer.evaluate(() => tabs.currentSession().status(''));
      await choose('Baixar arquivos copiados no remoto');
      await toastReads('Nada copiado no computador remoto. Selecione os arquivos nele, pressione Ctrl+C e tente de novo.', 10_000);
    });

    // The pulled side's messages are fed to the session as the file channel would deliver them, for
    // the cases a real copy cannot make (an abort); the saving is the program's.
    it('hands pulled files to the local program, folders kept, in batches, and sums up after the last save', async () => {
      const big = pattern(5 * 1048576 + 7, 4);
      await viewer.evaluate(async (size) => {
        const s = tabs.currentSession();
        // The pull the menu starts, without asking the client: what comes is fed here.
        (await import('./download.js')).startPull(s);
        const text = (m) => s.onFileMsg(JSON.stringify(m));
        const bytes = new Uint8Array(size).map((_, i) => (i * 7 + 4) % 256);  // pattern(size, 4)
        text({ t: 'begin', id: 'p0', name: 'Docs/sub/grande.bin', size: bytes.length, n: 1, of: 3 });
        for (let i = 0; i < bytes.length; i += 16384) s.onFileMsg(bytes.slice(i, i + 16384).buffer);
        text({ t: 'end', id: 'p0' });
        text({ t: 'begin', id: 'p1', name: '../vazio.txt', size: 0, n: 2, of: 3 });
        text({ t: 'end', id: 'p1' });
        text({ t: 'begin', id: 'p2', name: 'parcial.txt', size: 100, n: 3, of: 3 });
        s.onFileMsg(new Uint8Array(50).buffer);
        text({ t: 'abort', id: 'p2' });
        text({ t: 'done', count: 2, failed: 1 });
      }, big.length);
      await toastReads('2 arquivos salvos em "Acesso Remoto - Recebidos" na sua área de trabalho (1 com falha).', 20_000);
      assert.deepEqual(readFileSync(path.join(mine, 'Docs', 'sub', 'grande.bin')), Buffer.from(big));
      assert.equal(readFileSync(path.join(mine, 'vazio.txt')).length, 0);
      assert.equal(existsSync(path.join(mine, 'parcial.txt')), false, 'an aborted file is not kept');
    });

    it('the client\'s card lists the files the session moved', async () => {
      const lines = clientPage.locator('#hostedBanner .banner__files li');
      await clientPage.waitForFunction(() => document.querySelectorAll('#hostedBanner .banner__files li').length === 4,
        null, { timeout: 10_000 });
      assert.deepEqual(await lines.allTextContents(), [
        'nota (1).txt · 39,1 KB · do técnico · concluído',
        'nota.txt · 39,1 KB · do técnico · concluído',
        'vazio.txt · 0 B · do técnico · concluído',
        'grande.bin · 6,0 MB · do técnico · concluído',
      ]);
    });

    it('keeps the client\'s card inside a 440 px window with a 200-character file name, newest files first', async () => {
      const name = 'Relatório financeiro ' + 'x'.repeat(175) + '.pdf';
      await viewer.locator('.session:not([hidden]) .viewer').evaluate((el, name) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(10)], 'antes.txt'));
        data.items.add(new File([new Uint8Array(10)], name));
        el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, name);
      await clientPage.setViewportSize({ width: 440, height: 680 });
      const first = clientPage.locator('#hostedBanner .banner__files li').first();
      await first.filter({ hasText: name }).waitFor({ timeout: 20_000 });
      const wide = await clientPage.evaluate(() => [document.documentElement.scrollWidth,
        ...[...document.querySelectorAll('#hostedBanner p, #hostedBanner li')].map((e) => Math.ceil(e.getBoundingClientRect().right))]);
      assert.ok(wide.every((right) => right <= 440), `right edges ${wide}`);
      assert.equal(await clientPage.locator('#hostedBanner .banner__more').textContent(), 'e mais 1 arquivo');
      await clientPage.screenshot({ path: path.join(artifactDir(), 'client-card-long-name-440.png') });
    });

    it('pulls a folder tree and a file copied on the client, byte for byte; a second pull numbers the copies', async () => {
      const src = tempDir();
      const tree = {
        'Projeto/a.bin': pattern(300000, 5),
        'Projeto/sub/b.txt': Buffer.from('b'),
        'Projeto/sub/vazio': new Uint8Array(0),
        'solto.bin': pattern(3 * 1048576 + 11, 6),
      };
      for (const [rel, bytes] of Object.entries(tree)) {
        mkdirSync(path.dirname(path.join(src, rel)), { recursive: true });
        writeFileSync(path.join(src, rel), bytes);
      }
      const copied = await copyFiles(xvfb.display, [path.join(src, 'Projeto'), path.join(src, 'solto.bin')]);
      try {
        for (const again of [false, true]) {
          await viewer.evaluate(() => tabs.currentSession().status(''));
          await choose('Baixar arquivos copiados no remoto');
          await toastReads('4 arquivos salvos em "Acesso Remoto - Recebidos" na sua área de trabalho.', 60_000);
          for (const [rel, bytes] of Object.entries(tree)) {
            const saved = again ? rel.replace(/(\.[^./]*)?$/, (ext) => ' (1)' + ext) : rel;
            assert.deepEqual(readFileSync(path.join(mine, saved)), Buffer.from(bytes), saved);
          }
        }
      } finally {
        copied.stop();
      }
      assert.deepEqual([...viewer.errors, ...clientPage.errors], []);
    });

    it('cancels an upload under way from the home view: nothing of it stays on the client, and the next file goes', async () => {
      // The file's first slice goes at once; the rest is read only once the test lets it, so the
      // cancel comes midway whatever the machine's speed.
      await viewer.evaluate(() => {
        const real = new File([new Uint8Array(4 * 262144)], 'meio.bin');
        window.gate = new Promise((resolve) => { window.release = resolve; });
        const held = { name: real.name, size: real.size, stream: () => real.stream(),
          slice: (a, b) => ({ arrayBuffer: async () => { if (a > 0) await window.gate; return real.slice(a, b).arrayBuffer(); } }) };
        tabs.currentSession().sendFiles([held]);
      });
      const partial = path.join(received, 'meio.bin');
      await waitFor(() => existsSync(partial) && statSync(partial).size === 262144, { what: 'the first slice on the client' });
      await viewer.click('.tab:has-text("Início")');
      const line = viewer.locator('#transfers .transfer');
      await line.waitFor({ state: 'visible' });
      assert.equal(await line.locator('.transfer__who').textContent(), await viewer.evaluate(() => [...tabs.sessions.values()][0].label()));
      assert.equal(await line.locator('.transfer__text').textContent(), 'Enviando meio.bin… 25% de 1,0 MB');
      await viewer.screenshot({ path: path.join(artifactDir(), 'tech-transfer-from-home.png') });
      await line.locator('button:has-text("Cancelar")').click();
      await viewer.waitForFunction(() => document.querySelector('.session .toast').textContent === 'Envio cancelado.');
      await waitFor(() => !existsSync(partial), { what: 'the partial file deleted on the client' });
      assert.equal(await viewer.locator('#transfers').isHidden(), true);
      await viewer.evaluate(() => window.release());
      const cancelled = 'meio.bin · 256,0 KB · do técnico · cancelado pelo técnico';
      await clientPage.waitForFunction((line) => document.querySelector('#hostedBanner .banner__files li')?.textContent === line,
        cancelled, { timeout: 10_000 });

      await viewer.click('.tab:not(:has-text("Início"))');
      await viewer.evaluate(() => tabs.currentSession().sendFiles([new File(['depois'], 'depois.txt')]));
      await toastReads(summary(1), 20_000);
      assert.equal(readFileSync(path.join(received, 'depois.txt'), 'utf8'), 'depois');
      assert.equal(existsSync(partial), false, 'the cancelled file never comes back');
    });

    it('cancels a pull under way: the remote computer stops, and nothing of the file stays here', async () => {
      const src = tempDir();
      const big = path.join(src, 'grande.iso');
      // Sparse, so that it costs no disk on the client; far too large to be over before the cancel.
      writeFileSync(big, '');
      truncateSync(big, 2 * 1024 ** 3);
      const copied = await copyFiles(xvfb.display, [big]);
      try {
        await viewer.evaluate(() => tabs.currentSession().status(''));
        await choose('Baixar arquivos copiados no remoto');
        const line = viewer.locator('.session:not([hidden]) .viewer > .transfer');
        // Pulled again at once, while the first pull's last messages may still be on their way:
        // the second one is neither lost nor mixed with the first.
        for (const again of [false, true]) {
          if (again) await choose('Baixar arquivos copiados no remoto');
          await line.filter({ hasText: 'Baixando grande.iso…' }).waitFor({ timeout: 20_000 });
          if (!again) await viewer.screenshot({ path: path.join(artifactDir(), 'tech-transfer-in-viewer.png') });
          await line.locator('button:has-text("Cancelar")').click();
        }
        // Once every save request has been answered, the second cancel's last among them.
        await viewer.evaluate(() => tabs.currentSession().save);
        assert.equal(await toast(), 'Recebimento cancelado.');
        assert.deepEqual(readdirSync(mine).filter((n) => n.startsWith('grande')), []);
        await clientPage.waitForFunction(() => /^grande\.iso · [\d,]+ [KMG]?B · para o técnico · cancelado pelo técnico$/
          .test(document.querySelector('#hostedBanner .banner__files li')?.textContent), null, { timeout: 10_000 });
        assert.equal(await line.count(), 0);
      } finally {
        copied.stop();
      }
      assert.deepEqual([...viewer.errors, ...clientPage.errors], []);
    });
  });
}
