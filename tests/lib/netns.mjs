// WebRTC tests run inside a private network namespace that holds only loopback, so no test packet
// can reach any address but 127.0.0.1 / ::1. A test file calls `loopbackOnly(import.meta.url)`:
// run from outside, it registers one test that starts the same file again inside `unshare --net`
// and reports that run's result; inside, it returns true and the file defines its real tests.
// With `mounts`, the run also gets a mount namespace of its own, so it can mount a small
// filesystem (a disk that fills up) that nothing outside sees.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const flag = 'LOOPBACK_NETNS';

export function loopbackOnly(fileUrl, { title = 'inside a network namespace with loopback only', timeout = 600_000, mounts = false } = {}) {
  if (process.env[flag] === '1') return true;
  const file = fileURLToPath(fileUrl);
  test(title, { timeout }, async () => {
    const env = { ...process.env, [flag]: '1' };
    delete env.NODE_TEST_CONTEXT;  // the inner run reports on its own, in plain text
    const userns = process.getuid() === 0 ? [] : ['--map-root-user'];
    const child = spawn('unshare', ['--net', ...(mounts ? ['--mount'] : []), ...userns, '--', 'sh', '-c',
      'ip link set lo up && exec "$0" --test-reporter=spec "$1"', process.execPath, file],
    { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => { output += d; process.stderr.write(d); });
    child.stderr.on('data', (d) => { output += d; process.stderr.write(d); });
    const status = await new Promise((resolve) => child.on('close', resolve));
    assert.equal(status, 0, `the run inside the namespace failed:\n${output}`);
  });
  return false;
}
