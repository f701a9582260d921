// The elevated restart end to end: a host session asks for it over its control channel, the
// program starts the packaged copy of itself through pkexec and hands over to the new process,
// which serves the same interface address and lets the same technician back in without asking.
//
// The program runs as an ordinary user (nobody) in a user namespace that also maps root
// (tests/lib/userns.mjs), so that root-owned files are root's there too. pkexec is a stand-in on
// PATH, since a test cannot answer polkit's prompt: one that declines, as a dismissed prompt does,
// and one that runs its command as root (through a set-user-ID copy of env) with a clean
// environment, keeping the display as the package's polkit action does and naming the user in
// PKEXEC_UID. The packaged copy is a root-owned copy of the build's program in a folder of its own
// ($SLV_PACKAGED_DIR stands for /usr/bin).
//
//   BUILD_DIR=build/default node --test tests/e2e/elevation.test.mjs
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, chownSync, copyFileSync, existsSync, lchownSync, lstatSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { watchCommandLines } from '../lib/cmdlines.mjs';
import { hostBench } from '../lib/host-bench.mjs';
import { loopbackOnly } from '../lib/netns.mjs';
import { Program, binary, readRuntime, tempDir, waitFor } from '../lib/program.mjs';
import { openViewer } from '../lib/rtc-viewer.mjs';
import { grantAccess, grantedBy } from '../lib/technician.mjs';
import { asUserBesideRoot, user } from '../lib/userns.mjs';

if (loopbackOnly(import.meta.url)) await elevationTests();

async function elevationTests() {
  const waiting = 'Aguardando o cliente confirmar na tela do computador…';
  const needsPackage = 'A elevação exige o programa instalado pelo pacote do sistema.';
  const bench = hostBench();
  const { cleanups, technician } = bench;

  // A folder only root can change, with what `fill` puts in it.
  function rootFolder(prefix, fill = () => {}) {
    const dir = tempDir(prefix);
    chmodSync(dir, 0o755);
    fill(dir);
    return dir;
  }
  const exeName = path.basename(binary('cliente'));
  // The packaged program: root's copy of the build's, 0755.
  const packageInto = (dir) => {
    copyFileSync(binary('cliente'), path.join(dir, exeName));
    chmodSync(path.join(dir, exeName), 0o755);
  };
  const rootEnv = rootFolder('root-env-', (dir) => {
    copyFileSync('/usr/bin/env', path.join(dir, 'env'));
    chmodSync(path.join(dir, 'env'), 0o4755);
  });

  // A folder with a pkexec that runs `body`; its arguments are kept in "args" beside it.
  function standIn(body) {
    const dir = tempDir('pkexec-');
    writeFileSync(path.join(dir, 'pkexec'), `#!/bin/sh\nprintf '%s\\0' "$@" > "$(dirname "$0")/args"\n${body}\n`);
    chmodSync(path.join(dir, 'pkexec'), 0o755);
    chownSync(dir, user, user);
    return dir;
  }
  const refusing = () => standIn('exit 126');
  // Wholly root, as pkexec makes its program: the set-user-ID env alone leaves the real user, and
  // GTK refuses to start in such a process.
  const allowing = () => standIn(`exec ${rootEnv}/env -i PATH=/usr/bin:/bin HOME=/nonexistent DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" PKEXEC_UID="$(id -u)" setpriv --reuid=0 --regid=0 --clear-groups -- "$@"`);
  // The client's history, oldest first, as [kind, outcome] (the outcome where the kind has one).
  const history = async (prog) => (await prog.post('history')).events.reverse().map((e) => 'ok' in e ? [e.kind, e.ok] : [e.kind]);
  const pkexecArgs = (dir) => existsSync(path.join(dir, 'args')) ? readFileSync(path.join(dir, 'args'), 'utf8').split('\0').slice(0, -1) : null;

  async function startHost(pkexecDir, packaged) {
    const xauth = path.join(tempDir(), 'Xauthority');
    const home = tempDir();
    chownSync(home, user, user);
    const env = { ...bench.xvfb.env, XAUTHORITY: xauth, PATH: `${pkexecDir}:${process.env.PATH}`, SLV_PACKAGED_DIR: packaged };
    return { ...await bench.startHost({ env, home, wrap: asUserBesideRoot() }), xauth };
  }

  async function connect(prog, events, id, tech, { files }) {
    const accept = await grantAccess(prog, events, tech, id, { files, admin: true });
    return offer(tech, id, accept);
  }

  async function offer(tech, id, accept) {
    const viewer = await openViewer(bench.browser, { labels: ['control'] });
    cleanups.push(() => viewer.close().catch(() => {}));
    await tech.send(id, { type: 'offer', sdp: viewer.offer });
    const answer = await tech.next('answer', { from: id });
    await viewer.applyAnswer(answer.msg.sdp);
    await viewer.waitOpen(['control']);
    return { viewer, accept };
  }

  // The control messages that answer `msg`, up to the one `last` recognises.
  async function ask(viewer, msg, last) {
    const from = (await viewer.control()).length;
    await viewer.send('control', msg);
    await viewer.nextControl(last, { from, timeout: 20_000 });
    return (await viewer.control()).slice(from).map((m) => m.msg).filter((m) => m.t !== 'size');
  }

  describe('elevation', () => {
    it('only the packaged program, root\'s alone and of this version, is run; declined at the prompt the session goes on', async () => {
      const pkexec = refusing();
      const packaged = rootFolder('pacote-');
      const host = await startHost(pkexec, packaged);
      assert.equal(host.state.elevated, false);
      const { viewer } = await connect(host.prog, host.events, host.id, await technician(), { files: true });
      const exe = path.join(packaged, exeName);
      const cases = [
        // [what, how the packaged folder is made]
        ['no packaged copy', () => {}],
        ['a copy the user owns, as the installed copy in their folders', () => { packageInto(packaged); chownSync(exe, user, user); }],
        ['a root-owned copy the group may write', () => { packageInto(packaged); chmodSync(exe, 0o775); }],
        ['a root-owned program of another version', () => { copyFileSync('/usr/bin/true', exe); chmodSync(exe, 0o755); }],
        ['a root-owned copy in a folder the user owns', () => { packageInto(packaged); chownSync(packaged, user, user); }],
      ];
      for (const [what, make] of cases) {
        rmSync(exe, { force: true });
        chownSync(packaged, 0, 0);
        make();
        assert.deepEqual(await ask(viewer, { t: 'elevate' }, (m) => m.t === 'msg'), [{ t: 'msg', text: needsPackage }], what);
        assert.equal(pkexecArgs(pkexec), null, `${what}: pkexec not started`);
      }

      rmSync(exe, { force: true });
      chownSync(packaged, 0, 0);
      packageInto(packaged);
      const replies = await ask(viewer, { t: 'elevate' }, (m) => m.text === 'O cliente não confirmou a elevação.');
      assert.deepEqual(replies, [{ t: 'msg', text: waiting, keep: true }, { t: 'msg', text: 'O cliente não confirmou a elevação.' }]);
      assert.equal(pkexecArgs(pkexec)[0], exe);
      assert.deepEqual(await ask(viewer, { t: 'block', on: false }, (m) => m.t === 'blocked'), [{ t: 'blocked', on: false }]);
      assert.match(host.prog.log(), /elevação: a elevação foi recusada \(126\)/);
      // Only the restart that was asked for is history; the refusals before it never reached pkexec.
      assert.deepEqual(await history(host.prog), [['sessionStart'], ['elevation', false]]);
      assert.deepEqual(readRuntime(host.prog.home), { Port: host.prog.port, Token: host.prog.token });
    });

    it('allowed: the new process, root, serves the same address and takes the technician back without asking; the token on no command line, no link followed', async () => {
      const pkexec = allowing();
      const packaged = rootFolder('pacote-', packageInto);
      const host = await startHost(pkexec, packaged);
      const { prog } = host;
      const tech = await technician();
      const { viewer } = await connect(prog, host.events, host.id, tech, { files: false });

      // A process of the user's links the files root will write in their data folder to files of
      // root's: each must stay as it is.
      const targets = rootFolder('alvos-');
      const planted = ['log.txt', 'config.json.tmp'].map((name) => {
        const target = path.join(targets, name);
        writeFileSync(target, 'intacto\n', { mode: 0o644 });
        rmSync(path.join(prog.home, name), { force: true });
        symlinkSync(target, path.join(prog.home, name));
        lchownSync(path.join(prog.home, name), user, user);
        return target;
      });

      const lines = watchCommandLines();
      const replies = await ask(viewer, { t: 'elevate' }, (m) => m.t === 'restarting');
      assert.deepEqual(replies, [{ t: 'msg', text: waiting, keep: true }, { t: 'restarting' }]);
      assert.equal(await prog.exited, 0);

      // What pkexec was asked to run: the packaged program by its own path, with the four
      // arguments in their order, the token not among them.
      assert.deepEqual(pkexecArgs(pkexec), [path.join(packaged, exeName), `--elevated-for=${tech.id}`, '--elevated-files=false',
        `--port=${prog.port}`, '--token=-']);

      // The restarted program: same port, same token, same identity, no window of its own, root.
      const rt = await waitFor(() => readRuntime(prog.home), { what: 'the new runtime.json', timeout: 30_000 });
      assert.deepEqual(rt, { Port: prog.port, Token: prog.token });
      const next = new Program(null, prog.home, rt.Port, rt.Token, null);
      cleanups.push(() => next.get('/api/quit').catch(() => {}));
      const events = next.events();
      await events.ready;
      cleanups.push(() => events.close());
      const st = await events.nextState((s) => s.id && s.online, 15_000);
      assert.equal(st.id, host.id);
      assert.equal(st.elevated, true);
      assert.deepEqual((await lines.stop()).filter((l) => l.includes(prog.token)), [], 'no command line held the token');

      for (const target of planted) {
        const t = statSync(target);
        assert.deepEqual([readFileSync(target, 'utf8'), t.uid, t.mode & 0o7777], ['intacto\n', 0, 0o644], target);
      }
      for (const name of ['log.txt', 'config.json']) {
        const f = lstatSync(path.join(prog.home, name));
        assert.deepEqual([f.isFile(), f.uid], [true, user], `${name}: the program's own, the user's`);
      }

      // The technician asks again, as the viewer does on "restarting": accepted at once, with the
      // rights it had, and without a prompt on this side.
      await tech.send(host.id, { type: 'request' });
      const accept = await tech.next('accept', { from: host.id });
      assert.deepEqual(grantedBy(accept.msg), { type: 'accept', files: false, admin: true });
      const look = next.events();
      await look.ready;
      assert.equal((await look.nextState()).prompt, null);
      look.close();
      const again = await offer(tech, host.id, accept);
      assert.deepEqual(await ask(again.viewer, { t: 'block', on: false }, (m) => m.t === 'blocked'), [{ t: 'blocked', on: false }]);
      await events.nextState((s) => s.hosted.some((h) => h.peer === tech.id && h.admin === true && h.files === false));
      // One history across the restart, still the user's file: the first process recorded the
      // confirmed elevation and its end, the restarted one its own session.
      assert.deepEqual(await history(next), [['sessionStart'], ['elevation', true], ['sessionEnd'], ['sessionStart']]);
      assert.equal(lstatSync(path.join(prog.home, 'historico-cliente.jsonl')).uid, user);
    });
  });
}
