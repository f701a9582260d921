// The Debian packages as an operator meets them: scripts/package builds them from the build
// folder, lintian finds nothing to say, they install with dpkg -i, the installed server answers a
// registration, and systemd accepts its service unit. Installing needs root; the packages are
// purged again at the end.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { repoRoot } from '../lib/browser.mjs';
import { buildDir } from '../lib/program.mjs';
import { post, startSignalServer } from '../lib/signal-server.mjs';

const packages = ['brevanto-remote-cliente', 'brevanto-remote-suporte', 'brevanto-signal'];
const run = (cmd, args) => spawnSync(cmd, args, { encoding: 'utf8', cwd: repoRoot, maxBuffer: 1 << 24 });

describe('Debian packages', () => {
  let debs;
  before(() => {
    const built = run(path.join(repoRoot, 'scripts', 'package'), []);
    assert.equal(built.status, 0, built.stdout + built.stderr);
    const dir = path.join(buildDir, 'packaging');
    debs = readdirSync(dir).filter((f) => f.endsWith('.deb')).sort().map((f) => path.join(dir, f));
  });

  it('builds the three packages, which lintian finds nothing to say about', () => {
    assert.deepEqual(debs.map((d) => path.basename(d).split('_')[0]), packages);
    const lint = run('lintian', ['--pedantic', '--display-experimental', ...debs]);
    const tags = lint.stdout.split('\n').filter((l) => /^[EWIPX]: /.test(l));
    assert.deepEqual(tags, [], lint.stdout + lint.stderr);
    assert.equal(lint.status, 0, lint.stderr);
    // What the program starts: without yad an unseen access request is refused after 60 s.
    for (const deb of debs.filter((d) => path.basename(d).startsWith('brevanto-remote-'))) {
      const field = (f) => run('dpkg-deb', ['-f', deb, f]).stdout.trim();
      assert.match(field('Depends'), /(^|, )yad(,|$)/, deb);
      assert.match(field('Depends'), /(^|, )pkexec(,|$)/, deb);
      assert.match(field('Depends'), /(^|, )xdg-utils(,|$)/, deb);
      assert.match(field('Recommends'), /chromium/, deb);
      // The Wayland host: libpipewire linked (found by dpkg-shlibdeps), the desktop's PipeWire
      // service recommended.
      assert.match(field('Depends'), /(^|, )libpipewire-0\.3-0( |,|$)/, deb);
      assert.match(field('Recommends'), /(^|, )pipewire(,|$)/, deb);
    }
  });

  describe('installed', { skip: process.getuid() !== 0 && 'installing packages needs root' }, () => {
    before(() => {
      const installed = run('dpkg', ['-i', ...debs]);
      assert.equal(installed.status, 0, installed.stdout + installed.stderr);
    });
    after(() => run('dpkg', ['--purge', ...packages]));

    it('puts each file where the desktop and the system look for it', () => {
      const listed = (p) => run('dpkg', ['-L', p]).stdout.split('\n');
      for (const [pkg, files] of [
        ['brevanto-remote-cliente', ['/usr/bin/BrevantoRemote-Cliente', '/usr/share/applications/brevanto-remote-cliente.desktop',
          '/usr/share/icons/hicolor/256x256/apps/brevanto-remote-cliente.png']],
        ['brevanto-remote-suporte', ['/usr/bin/BrevantoRemote-Suporte', '/usr/share/applications/brevanto-remote-suporte.desktop']],
        ['brevanto-signal', ['/usr/bin/brevanto-signal', '/lib/systemd/system/brevanto-signal.service',
          '/etc/default/brevanto-signal', '/usr/share/doc/brevanto-signal/README.md']],
      ]) for (const f of files) assert.ok(listed(pkg).includes(f), `${pkg}: ${f}`);
      const desktop = run('desktop-file-validate', ['/usr/share/applications/brevanto-remote-cliente.desktop',
        '/usr/share/applications/brevanto-remote-suporte.desktop']);
      assert.equal(desktop.status, 0, desktop.stdout + desktop.stderr);
    });

    it('the installed server answers a registration', async () => {
      const server = await startSignalServer({ bin: '/usr/bin/brevanto-signal' });
      try {
        const { body } = await post(server.url, { a: 'register', id: '', secret: 'c'.repeat(64), name: 'Pacote' });
        assert.equal(body.ok, true, JSON.stringify(body));
        assert.match(body.id, /^\d{9}$/);
      } finally {
        await server.stop();
      }
    });

    it('systemd accepts the service unit, and it is well confined', () => {
      const unit = '/lib/systemd/system/brevanto-signal.service';
      const verify = run('systemd-analyze', ['verify', unit]);
      assert.equal(verify.status, 0, verify.stdout + verify.stderr);
      assert.equal(verify.stderr.trim(), '');
      const security = run('systemd-analyze', ['security', '--offline=true', unit]);
      const level = Number(/Overall exposure level for \S+: ([\d.]+)/.exec(security.stdout)?.[1]);
      assert.ok(level <= 2, security.stdout);
    });
  });
});
