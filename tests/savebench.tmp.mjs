import { launchBrowser, openPage, startIsolated } from './lib/browser.mjs';
const prog = await startIsolated({ edition: 'suporte' });
await prog.post('setup', {});
const browser = await launchBrowser();
const page = await openPage(browser, prog, { edition: 'suporte' });
for (const round of [1, 2]) for (const kind of ['blob', 'bytes']) for (const at of [1, 4]) {
  const ms = await page.evaluate(async ([kind, at, round]) => {
    const N = 400;
    const data = new Uint8Array(4096);
    const t0 = performance.now();
    let next = 0;
    const worker = async () => {
      while (next < N) {
        const i = next++;
        const q = `id=${kind}${at}${round}-${i}&name=${encodeURIComponent(`b/${kind}${at}-${round}-${i}`)}&first=1&last=1&drop=`;
        const body = kind === 'blob' ? new Blob([data]) : data.slice();
        const r = await fetch('api/save?' + q, { method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body });
        await r.json();
      }
    };
    await Promise.all(Array.from({ length: at }, worker));
    return (performance.now() - t0) / N;
  }, [kind, at, round]);
  console.log(round, kind, at, ms.toFixed(2), 'ms per save');
}
await browser.close();
await prog.stop();
