// The set-up every file of host-side tests shares: a private Xvfb, the real signalling server and a
// headless Chromium for viewers, started before the file's tests and stopped after them. Tests add
// what they start to `cleanups`, which runs first, the last added first. Call it inside the
// loopback-only namespace (tests/lib/netns.mjs), at the top level of the file's tests.
import { after, before } from 'node:test';
import { startProgram } from './program.mjs';
import { viewerChromiumArgs } from './rtc-viewer.mjs';
import { startSignalServer } from './signal-server.mjs';
import { Technician } from './technician.mjs';
import { startXvfb } from './xvfb.mjs';

export function hostBench() {
  const bench = {
    xvfb: null, server: null, browser: null,
    cleanups: [],

    // A client program of its own on the bench's display, registered and online; `env` replaces
    // the display's environment, the other options go to startProgram.
    async startHost({ env = bench.xvfb.env, ...options } = {}) {
      const prog = await startProgram({ server: bench.server.url, ice: '', env, ...options });
      const events = prog.events();
      bench.cleanups.push(async () => { events.close(); await prog.stop(); });
      await events.ready;
      const state = await events.nextState((s) => s.id && s.online, 15_000);
      return { prog, events, id: state.id, state };
    },

    async technician() {
      const tech = await Technician.register(bench.server.url);
      bench.cleanups.push(() => tech.stop());
      return tech;
    },
  };
  before(async () => {
    const { chromium } = await import('playwright-core');
    bench.xvfb = await startXvfb();
    bench.server = await startSignalServer();
    bench.browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: viewerChromiumArgs });
  });
  after(async () => {
    for (const c of bench.cleanups.reverse()) await c();
    await bench.browser?.close();
    await bench.server?.stop();
    await bench.xvfb?.stop();
  });
  return bench;
}
