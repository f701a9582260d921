// A signalling service as an operator runs it on several machines: a private PostgreSQL, two
// brevanto-signal nodes on it, and nginx balancing between them. Returns {pg, nodes, lb, stop()}.
import { startNginx } from './nginx.mjs';
import { startPostgres } from './postgres.mjs';
import { startSignalServer } from './signal-server.mjs';

export async function startSignalCluster() {
  const c = { nodes: [] };
  c.stop = async () => {
    await c.lb?.stop();
    await Promise.all(c.nodes.map((n) => n.stop()));
    await c.pg?.stop();
  };
  try {
    c.pg = await startPostgres();
    // Both nodes start at once on an empty database: one creates the schema, the other waits.
    c.nodes = await Promise.all([startSignalServer({ db: c.pg.url }), startSignalServer({ db: c.pg.url })]);
    c.lb = await startNginx(c.nodes.map((n) => n.port));
  } catch (e) {
    await c.stop();
    throw e;
  }
  return c;
}
