// A private PostgreSQL server for tests: its own data folder made by initdb, listening only on a
// Unix socket in that folder (no TCP port), trust authentication for one role. When the tests run
// as root, the server runs as the `postgres` user that Debian's package creates (PostgreSQL refuses
// to run as root). The binaries come from Debian's postgresql-15.
import { execFile, execFileSync } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const binDir = '/usr/lib/postgresql/15/bin';

function serverUser() {
  if (process.getuid() !== 0) return null;
  try {
    const uid = Number(execFileSync('id', ['-u', 'postgres'], { encoding: 'utf8' }).trim());
    const gid = Number(execFileSync('id', ['-g', 'postgres'], { encoding: 'utf8' }).trim());
    return { name: 'postgres', uid, gid };
  } catch {
    return undefined;
  }
}

// Why PostgreSQL tests cannot run here, or null when they can.
export function postgresMissing() {
  for (const tool of ['initdb', 'pg_ctl', 'postgres', 'psql']) {
    const file = tool === 'psql' ? '/usr/bin/psql' : path.join(binDir, tool);
    if (!existsSync(file)) return `${file} não existe: instale postgresql-15 (scripts/install-deps)`;
  }
  if (serverUser() === undefined) return 'o usuário postgres não existe: instale postgresql-15 (scripts/install-deps)';
  return null;
}

// Returns {url, socketDir, stop(), stopServer(), startServer(), sql(text)}. url is the libpq
// address brevanto-signal takes with --db.
export async function startPostgres() {
  const user = serverUser();
  const dir = mkdtempSync(path.join(os.tmpdir(), 'brevanto-pg-'));
  const data = path.join(dir, 'data');
  if (user) chownSync(dir, user.uid, user.gid);
  chmodSync(dir, 0o755);
  const as = (tool, args) => (user
    ? run('runuser', ['-u', user.name, '--', path.join(binDir, tool), ...args], { cwd: dir })
    : run(path.join(binDir, tool), args, { cwd: dir }));

  const role = 'brevanto';
  const log = path.join(dir, 'server.log');
  const options = `-k ${dir} -c listen_addresses= -c fsync=off -c full_page_writes=off -c max_connections=200`;
  const pgCtl = (action) => as('pg_ctl', ['-D', data, '-l', log, '-o', options, '-w', '-t', '60',
    ...(action === 'stop' ? ['-m', 'fast'] : []), action]);
  const pg = {
    url: `postgresql:///postgres?host=${encodeURIComponent(dir)}&user=${role}`,
    socketDir: dir,
    log: () => (existsSync(log) ? readFileSync(log, 'utf8') : ''),
    startServer: () => pgCtl('start'),
    stopServer: () => pgCtl('stop'),
    // Runs SQL through psql and returns its unaligned output.
    async sql(text, database = 'postgres') {
      const { stdout } = await run('/usr/bin/psql', ['-h', dir, '-U', role, '-d', database, '-X', '-A', '-t', '-v', 'ON_ERROR_STOP=1', '-c', text]);
      return stdout.trim();
    },
    async stop() {
      await pgCtl('stop').catch(() => {});
      rmSync(dir, { recursive: true, force: true });
    },
  };
  try {
    await as('initdb', ['-D', data, '-A', 'trust', '-U', role, '-E', 'UTF8', '--locale=C', '--no-sync']);
    await pg.startServer();
  } catch (e) {
    const detail = `${e.stderr ?? ''}${pg.log()}`;
    await pg.stop();
    throw new Error(`PostgreSQL não iniciou: ${e.message}\n${detail}`);
  }
  return pg;
}
