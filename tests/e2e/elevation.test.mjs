// The elevated restart end to end: a host session asks for it over its control channel, the
// program starts itself again through pkexec and hands over to the new process, which serves the
// same interface address and lets the same technician back in without asking.
//
// The program runs as an ordinary user whatever runs the tests (root on CI): in a user namespace
// of its own, as nobody. pkexec is a stand-in on PATH, since a test cannot answer polkit's prompt:
// one that declines, as a dismissed prompt does, and one that runs its command with a clean
// environment as pkexec does, though as the same user rather than root.
//
//   BUILD_DIR=build/default node --test tests/e2e/elevation.test.mjs
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { hostBench } from '../lib/host-bench.mjs';
import { loopbackOnly } from '../lib/netns.mjs';
import { Program, binary, readRuntime, tempDir, waitFor } from '../lib/program.mjs';
import { openViewer } from '../lib/rtc-viewer.mjs';
import { grantAccess } from '../lib/technician.mjs';

if (loopbackOnly(import.meta.url)) await elevationTests();

async function elevationTests() {
  const asUser = ['unshare', '--user', '--map-user=65534', '--map-group=65534', '--'];
  const waiting = 'Aguardando o cliente confirmar na tela do Windows…';
  const bench = hostBench();
  const { cleanups, technician } = bench;

  // A folder with a pkexec that runs `body`; its arguments are kept in "args" beside it.
  function standIn(body) {
    const dir = tempDir('pkexec-');
    writeFileSync(path.join(dir, 'pkexec'), `#!/bin/sh\nprintf '%s\\0' "$@" > "$(dirname "$0")/args"\n${body}\n`);
    chmodSync(path.join(dir, 'pkexec'), 0o755);
    return dir;
  }
  const refusing = () => standIn('exit 126');
  const allowing = () => standIn('exec env -i PATH=/usr/bin:/bin HOME=/nonexistent "$@"');

  async function startHost(pkexecDir) {
    const xauth = path.join(tempDir(), 'Xauthority');
    const env = { ...bench.xvfb.env, XAUTHORITY: xauth, PATH: `${pkexecDir}:${process.env.PATH}` };
    return { ...await bench.startHost({ env, wrap: asUser }), xauth };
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
    it('declined at the prompt: the technician is told and the session goes on', async () => {
      const host = await startHost(refusing());
      assert.equal(host.state.elevated, false);
      const { viewer } = await connect(host.prog, host.events, host.id, await technician(), { files: true });
      const replies = await ask(viewer, { t: 'elevate' }, (m) => m.text === 'O cliente não confirmou a elevação.');
      assert.deepEqual(replies, [{ t: 'msg', text: waiting }, { t: 'msg', text: 'O cliente não confirmou a elevação.' }]);
      assert.deepEqual(await ask(viewer, { t: 'block', on: false }, (m) => m.t === 'blocked'), [{ t: 'blocked', on: false }]);
      assert.match(host.prog.log(), /elevação: a elevação foi recusada \(126\)/);
      assert.deepEqual(readRuntime(host.prog.home), { Port: host.prog.port, Token: host.prog.token });
    });

    it('allowed: the new process serves the same address and takes the technician back without asking', async () => {
      const pkexec = allowing();
      const host = await startHost(pkexec);
      const { prog } = host;
      const tech = await technician();
      const { viewer } = await connect(prog, host.events, host.id, tech, { files: false });
      const replies = await ask(viewer, { t: 'elevate' }, (m) => m.t === 'restarting');
      assert.deepEqual(replies, [{ t: 'msg', text: waiting }, { t: 'restarting' }]);
      assert.equal(await prog.exited, 0);

      // What pkexec was asked to run: env with the program's display, folders and settings, then
      // the program with the four arguments in their order.
      const argv = readFileSync(path.join(pkexec, 'args'), 'utf8').split('\0').slice(0, -1);
      assert.equal(argv[0], 'env');
      const vars = argv.slice(1, -5);
      for (const v of [`DISPLAY=${bench.xvfb.display}`, `XAUTHORITY=${host.xauth}`, `SLV_HOME=${prog.home}`,
        `SLV_SERVER=${bench.server.url}`, 'SLV_ICE=']) assert.ok(vars.includes(v), `${v} in ${vars}`);
      assert.deepEqual(argv.slice(-5), [binary('cliente'), `--elevated-for=${tech.id}`, '--elevated-files=false',
        `--port=${prog.port}`, `--token=${prog.token}`]);

      // The restarted program: same port, same token, same identity, no window of its own.
      const rt = await waitFor(() => readRuntime(prog.home), { what: 'the new runtime.json', timeout: 30_000 });
      assert.deepEqual(rt, { Port: prog.port, Token: prog.token });
      const next = new Program(null, prog.home, rt.Port, rt.Token, null);
      cleanups.push(() => next.get('/api/quit').catch(() => {}));
      const events = next.events();
      await events.ready;
      cleanups.push(() => events.close());
      const st = await events.nextState((s) => s.id && s.online, 15_000);
      assert.equal(st.id, host.id);

      // The technician asks again, as the viewer does on "restarting": accepted at once, with the
      // rights it had, and without a prompt on this side.
      await tech.send(host.id, { type: 'request' });
      const accept = await tech.next('accept', { from: host.id });
      assert.deepEqual(accept.msg, { type: 'accept', files: false, admin: true });
      const look = next.events();
      await look.ready;
      assert.equal((await look.nextState()).prompt, null);
      look.close();
      const again = await offer(tech, host.id, accept);
      assert.deepEqual(await ask(again.viewer, { t: 'block', on: false }, (m) => m.t === 'blocked'), [{ t: 'blocked', on: false }]);
      await events.nextState((s) => s.hosted.some((h) => h.peer === tech.id && h.admin === true && h.files === false));
    });
  });
}
