// The two editions on a signalling service of two brevanto-signal nodes sharing one PostgreSQL,
// behind nginx: each program's requests land on either node, and a session is still set up and
// used. Then one node is killed with SIGKILL and the client's program keeps its identity and takes
// a second session through the node left. Real PostgreSQL, nginx, nodes, programs, Chromium and
// Xvfb, inside a loopback-only network; skipped, with the reason, when a package is missing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackOnly } from '../lib/netns.mjs';
import { nginxMissing } from '../lib/nginx.mjs';
import { postgresMissing } from '../lib/postgres.mjs';

const missing = postgresMissing() ?? nginxMissing();

if (missing) test('session through two signalling nodes', { skip: missing }, () => {});
else if (loopbackOnly(import.meta.url, { title: 'session through two signalling nodes, inside a network namespace with loopback only' })) await clusterSession();

async function clusterSession() {
  const { startSignalCluster } = await import('../lib/signal-cluster.mjs');
  const { startConnectedPages } = await import('../lib/connected-pages.mjs');

  describe('two signalling nodes behind nginx', () => {
    let cluster, nodes, lb, pages;
    before(async () => {
      cluster = await startSignalCluster();
      ({ nodes, lb } = cluster);
    });
    after(async () => {
      await pages?.stop();
      await cluster?.stop();
    });

    test('the technician connects and sees the screen; after a node dies the next session works too', { timeout: 300_000 }, async () => {
      pages = await startConnectedPages({ server: lb });
      const { viewer, clientPage, client, clientId } = pages;
      const canvas = '.session:not([hidden]) canvas';
      await clientPage.locator('#hostedBanner').waitFor({ state: 'visible', timeout: 30_000 });
      // The screen stream runs: the canvas took the remote screen's size.
      await viewer.waitForFunction((sel) => document.querySelector(sel)?.width === 800, canvas, { timeout: 30_000 });

      await nodes[0].crash();
      await viewer.evaluate(() => tabs.currentSession().end());
      await clientPage.locator('#hostedBanner').waitFor({ state: 'hidden', timeout: 30_000 });
      await viewer.fill('#remoteId', clientId);
      await viewer.click('#connectBtn');
      await clientPage.locator('#promptOverlay').waitFor({ state: 'visible', timeout: 30_000 });
      await clientPage.click('#promptYes');
      await viewer.locator(canvas).waitFor({ state: 'visible', timeout: 60_000 });
      await clientPage.locator('#hostedBanner').waitFor({ state: 'visible', timeout: 30_000 });
      assert.equal(client.config().id, clientId, 'the identity stays');
    });
  });
}
