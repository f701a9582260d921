// Files over a live host session: the real client program on an Xvfb display, the real signalling
// server, and headless Chromium as the viewer, which sends files on its "file" channel as the page
// does and reads the host's answers on "control". Everything inside a loopback-only network.
//
//   BUILD_DIR=build/default node --test tests/e2e/file-transfer.test.mjs
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { copyFiles, fileUri } from '../lib/copy-files.mjs';
import { hostBench } from '../lib/host-bench.mjs';
import { loopbackOnly } from '../lib/netns.mjs';
import { tempDir, waitFor } from '../lib/program.mjs';
import { openViewer } from '../lib/rtc-viewer.mjs';
import { grantAccess } from '../lib/technician.mjs';

if (loopbackOnly(import.meta.url, { mounts: true })) await fileTransferTests();

async function fileTransferTests() {
  const bench = hostBench();

  // A program whose desktop is a folder of the test's own; with `diskSize`, a filesystem of that
  // size mounted there (the test runs in a mount namespace of its own).
  async function session({ files = true, env = {}, diskSize } = {}) {
    const desktop = path.join(tempDir(), 'Desktop');
    if (diskSize) {
      mkdirSync(desktop);
      const mount = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${diskSize}`, 'tmpfs', desktop], { encoding: 'utf8' });
      assert.equal(mount.status, 0, mount.stderr);
    }
    const { prog, events, id } = await bench.startHost({ env: { ...bench.xvfb.env, XDG_DESKTOP_DIR: desktop, ...env } });
    const tech = await bench.technician();
    await grantAccess(prog, events, tech, id, { files, admin: false });
    const viewer = await openViewer(bench.browser);
    bench.cleanups.push(() => viewer.close().catch(() => {}));
    await tech.send(id, { type: 'offer', sdp: viewer.offer });
    await viewer.applyAnswer((await tech.next('answer', { from: id })).msg.sdp);
    await viewer.waitOpen(['control', 'file']);
    await events.nextState((s) => s.hosted.some((h) => h.peer === tech.id), 10_000);
    return { prog, events, tech, id, viewer, received: path.join(desktop, 'Acesso Remoto - Recebidos') };
  }

  const outcome = (viewer, id) => viewer.nextControl((m) => m.t === 'file' && m.id === id, { timeout: 15_000 });

  async function push(viewer, id, name, parts) {
    await viewer.send('file', { t: 'begin', id, name, size: parts.join('').length });
    for (const p of parts) await viewer.sendBinary('file', p);
    await viewer.send('file', { t: 'end', id });
    return (await outcome(viewer, id)).msg;
  }

  describe('files to and from the host', () => {
    it('stores each sent file under a new name and lists it for the local user', async () => {
      const { viewer, events, tech, received } = await session();
      const big = 'x'.repeat(16384);
      assert.deepEqual(await push(viewer, 'u1', 'foto.jpg', [big, 'fim']),
        { t: 'file', id: 'u1', path: path.join(received, 'foto.jpg') });
      assert.deepEqual(await push(viewer, 'u2', 'C:\\fotos\\foto.jpg', ['2']),
        { t: 'file', id: 'u2', path: path.join(received, 'foto (1).jpg') });
      assert.deepEqual(await push(viewer, 'u3', '../vazio', []),
        { t: 'file', id: 'u3', path: path.join(received, 'vazio') });
      assert.equal(readFileSync(path.join(received, 'foto.jpg'), 'utf8'), big + 'fim');
      assert.equal(readFileSync(path.join(received, 'vazio'), 'utf8'), '');
      const st = await events.nextState((s) => s.hosted.find((h) => h.peer === tech.id)?.transfers.length === 3, 10_000);
      assert.deepEqual(st.hosted.find((h) => h.peer === tech.id).transfers, [
        { name: 'foto.jpg', size: 16387, direction: 'in', ok: true },
        { name: 'foto (1).jpg', size: 1, direction: 'in', ok: true },
        { name: 'vazio', size: 0, direction: 'in', ok: true },
      ]);
    });

    it('abandons a file begun again, ignores a foreign end or cancel, deletes a cancelled file and one left open at the end', async () => {
      const { prog, events, viewer, tech, received } = await session();
      await viewer.send('file', { t: 'begin', id: 'v1', name: 'a.txt', size: 9 });
      await viewer.sendBinary('file', 'parte');
      await viewer.send('file', { t: 'begin', id: 'v2', name: 'b.txt', size: 1 });
      assert.deepEqual((await outcome(viewer, 'v1')).msg, { t: 'file', id: 'v1', error: 'Envio interrompido.' });
      await viewer.sendBinary('file', 'b');
      await viewer.send('file', { t: 'end', id: 'outro' });
      await viewer.send('file', { t: 'cancel', id: 'outro' });
      await viewer.sendBinary('file', 'b');
      await waitFor(() => existsSync(path.join(received, 'b.txt')) && readFileSync(path.join(received, 'b.txt'), 'utf8') === 'bb',
        { what: 'b.txt still open after a foreign end and cancel' });
      assert.deepEqual(readdirSync(received), ['b.txt']);
      // Cancelled: deleted, nothing answered (the viewer has given up on it), and the local user's
      // list says who stopped it.
      await viewer.send('file', { t: 'cancel', id: 'v2' });
      await waitFor(() => !existsSync(path.join(received, 'b.txt')), { what: 'the cancelled file deleted' });
      const st = await events.nextState((s) => s.hosted.find((h) => h.peer === tech.id)?.transfers.length === 2, 10_000);
      assert.deepEqual(st.hosted.find((h) => h.peer === tech.id).transfers.at(-1),
        { name: 'b.txt', size: 2, direction: 'in', ok: false, cancelled: true });
      await viewer.send('file', { t: 'begin', id: 'v3', name: 'c.txt', size: 5 });
      await viewer.sendBinary('file', 'c');
      await waitFor(() => existsSync(path.join(received, 'c.txt')) && statSync(path.join(received, 'c.txt')).size === 1,
        { what: 'c.txt begun' });
      await prog.post('end', { peer: tech.id });
      await waitFor(() => readdirSync(received).length === 0, { what: 'the unfinished file deleted' });
    });

    it('deletes a file left half-way when its viewer vanished and the same technician comes back', async () => {
      const { prog, events, tech, id, viewer, received } = await session();
      const half = path.join(received, 'metade.bin');
      await viewer.send('file', { t: 'begin', id: 'h1', name: 'metade.bin', size: 100_000 });
      await viewer.sendBinary('file', 'x'.repeat(16384));
      await waitFor(() => existsSync(half) && statSync(half).size === 16384, { what: 'half the file written' });
      await viewer.close();  // a closed tab: no "bye"
      // The host notices the silence, and gives the connection 12 s to come back. The technician
      // is back before that: the new offer ends the old session, and its half file with it, before
      // the answer goes out.
      await waitFor(() => prog.log().includes(`sessão ${tech.id} disconnected`), { timeout: 30_000, what: 'disconnected' });
      await grantAccess(prog, events, tech, id, { files: true, admin: false });
      const again = await openViewer(bench.browser);
      bench.cleanups.push(() => again.close().catch(() => {}));
      await tech.send(id, { type: 'offer', sdp: again.offer });
      await tech.next('answer', { from: id });
      assert.equal(existsSync(half), false);
    });

    it('ends a file the disk cannot hold with the system\'s text, deletes it, and takes the next', async () => {
      const { viewer, received } = await session({ diskSize: '64k' });
      const reply = await push(viewer, 'd1', 'grande.bin', Array(16).fill('x'.repeat(16384)));
      assert.deepEqual(reply, { t: 'file', id: 'd1', error: 'Não foi possível gravar o arquivo: No space left on device' });
      assert.deepEqual(readdirSync(received), []);
      assert.deepEqual(await push(viewer, 'd2', 'pequeno.txt', ['ok']), { t: 'file', id: 'd2', path: path.join(received, 'pequeno.txt') });
      assert.equal(readFileSync(path.join(received, 'pequeno.txt'), 'utf8'), 'ok');
    });

    it('refuses files and pulls without the permission', async () => {
      const { viewer, received } = await session({ files: false });
      assert.deepEqual(await push(viewer, 'w1', 'a.txt', ['a']),
        { t: 'file', id: 'w1', error: 'O cliente não permitiu o envio de arquivos.' });
      await viewer.send('control', { t: 'pull' });
      await viewer.nextControl((m) => m.t === 'msg' && m.text === 'O cliente não permitiu a transferência de arquivos.');
      assert.equal(existsSync(received), false);
    });

    it('opens the received-files folder on "openrecv" only with the permission', async () => {
      // An xdg-open of the test's own, first on PATH, that notes each folder it was asked to open.
      const bin = tempDir();
      const opened = path.join(bin, 'abertos.txt');
      writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
      chmodSync(path.join(bin, 'xdg-open'), 0o755);
      const env = { PATH: `${bin}:${process.env.PATH}` };
      const refused = await session({ files: false, env });
      await refused.viewer.send('control', { t: 'openrecv' }, { t: 'pull' });
      // The pull's refusal comes after openrecv was handled: the control channel is served in order.
      await refused.viewer.nextControl((m) => m.t === 'msg');
      assert.equal(existsSync(refused.received), false);
      const { viewer, received } = await session({ env });
      await viewer.send('control', { t: 'openrecv' });
      await waitFor(() => existsSync(opened) && readFileSync(opened, 'utf8') === `${received}\n`, { what: 'xdg-open of the folder' });
    });

    it('pulls copied files and folders, without following links out of a copied folder; a read error aborts one file', async () => {
      const { viewer, events, tech } = await session();
      const src = tempDir();
      mkdirSync(path.join(src, 'Docs', 'sub'), { recursive: true });
      writeFileSync(path.join(src, 'Docs', 'a.txt'), 'a'.repeat(20000));
      writeFileSync(path.join(src, 'Docs', 'sub', 'b.txt'), 'b');
      writeFileSync(path.join(src, 'segredo.txt'), 's');
      symlinkSync(path.join(src, 'segredo.txt'), path.join(src, 'Docs', 'link.txt'));
      writeFileSync(path.join(src, 'solto vazio.txt'), '');
      // The file manager's copy: a file, one that opens but cannot be read (the host's own memory at
      // address 0), a folder, and a path that is gone.
      const copied = await copyFiles(bench.xvfb.display,
        [path.join(src, 'solto vazio.txt'), 'file:///proc/self/mem', path.join(src, 'Docs'), 'file:///nao/existe']);
      try {
        await viewer.send('control', { t: 'pull' });
        await waitFor(async () => (await viewer.other()).some((m) => m.text?.includes('"done"')), { timeout: 20_000, what: 'done' });
      } finally {
        copied.stop();  // the later tests need an empty clipboard
      }
      const got = (await viewer.other()).filter((m) => m.label === 'file').map((m) => (m.text ? JSON.parse(m.text) : m.bytes));
      assert.deepEqual(got, [
        { t: 'begin', id: 'p0', name: 'solto vazio.txt', size: 0, n: 1, of: 4 },
        { t: 'end', id: 'p0' },
        { t: 'begin', id: 'p1', name: 'mem', size: 0, n: 2, of: 4 },
        { t: 'abort', id: 'p1' },
        { t: 'begin', id: 'p2', name: 'Docs/a.txt', size: 20000, n: 3, of: 4 },
        16384, 3616,
        { t: 'end', id: 'p2' },
        { t: 'begin', id: 'p3', name: 'Docs/sub/b.txt', size: 1, n: 4, of: 4 },
        1,
        { t: 'end', id: 'p3' },
        { t: 'done', count: 3, failed: 1 },
      ]);
      const st = await events.nextState((s) => s.hosted.find((h) => h.peer === tech.id)?.transfers.length === 4, 10_000);
      assert.deepEqual(st.hosted.find((h) => h.peer === tech.id).transfers, [
        { name: 'solto vazio.txt', size: 0, direction: 'out', ok: true },
        { name: 'mem', size: 0, direction: 'out', ok: false },
        { name: 'Docs/a.txt', size: 20000, direction: 'out', ok: true },
        { name: 'Docs/sub/b.txt', size: 1, direction: 'out', ok: true },
      ]);
    });

    it('pulls a list that xclip put on the clipboard, asking only for the target it offers', async () => {
      const { viewer } = await session();
      const src = tempDir();
      writeFileSync(path.join(src, 'nota.txt'), 'nota');
      // xclip answers whatever target it is asked for with its one text.
      const env = { ...process.env, DISPLAY: bench.xvfb.display };
      const xclip = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'text/uri-list'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
      xclip.stdin.end(`${fileUri(path.join(src, 'nota.txt'))}\n`);
      try {
        await waitFor(() => spawnSync('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { env, encoding: 'utf8' })
          .stdout?.includes('text/uri-list'), { what: 'xclip owning the clipboard' });
        await viewer.send('control', { t: 'pull' });
        await waitFor(async () => (await viewer.other()).some((m) => m.text?.includes('"done"')), { timeout: 20_000, what: 'done' });
      } finally {
        const gone = new Promise((resolve) => xclip.once('exit', resolve));
        xclip.kill();  // the later tests need an empty clipboard
        await gone;
      }
      const got = (await viewer.other()).filter((m) => m.label === 'file').map((m) => (m.text ? JSON.parse(m.text) : m.bytes));
      assert.deepEqual(got, [
        { t: 'begin', id: 'p0', name: 'nota.txt', size: 4, n: 1, of: 1 }, 4, { t: 'end', id: 'p0' }, { t: 'done', count: 1, failed: 0 },
      ]);
    });

    it('tells the technician when nothing was copied', async () => {
      const { viewer } = await session();
      await viewer.send('control', { t: 'pull' });
      await viewer.nextControl((m) => m.t === 'msg' &&
        m.text === 'Nada copiado no computador remoto. Selecione os arquivos nele, pressione Ctrl+C e tente de novo.');
    });
  });
}
