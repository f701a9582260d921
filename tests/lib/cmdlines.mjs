// Every process's command line, read as any user of the computer can read it from /proc, looked at
// over and over while something happens: the distinct ones seen, to search for a secret after.
import { readdirSync, readFileSync } from 'node:fs';

export function watchCommandLines() {
  const seen = new Set();
  let running = true;
  const look = () => {
    for (const pid of readdirSync('/proc')) {
      if (!/^\d+$/.test(pid)) continue;
      try { seen.add(readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ')); } catch { /* ended */ }
    }
  };
  // One look per turn of the event loop, so that the test's own awaits go on meanwhile.
  const loop = new Promise((resolve) => {
    const turn = () => {
      if (!running) return resolve();
      look();
      setTimeout(turn, 5);
    };
    turn();
  });
  return {
    // The command lines seen, once the looking has stopped.
    async stop() {
      running = false;
      await loop;
      return [...seen];
    },
  };
}
