// An X client with a known picture that records what reaches it: a Chromium window (headed, on the
// test's Xvfb display) showing a page of four coloured quadrants under a full-window text area.
// Real X input lands there: clicks are logged with their screen position, keys with their codes,
// and a paste (Ctrl+V) reads the X CLIPBOARD selection into the text area.
import { chromium } from 'playwright-core';
import { chromiumFlags } from './browser.mjs';

// Quadrant colours of the page, top-left, top-right, bottom-left, bottom-right.
export const quadrants = [[229, 57, 53], [67, 160, 71], [30, 136, 229], [253, 216, 53]];

const page = `<!doctype html><meta charset="utf-8"><title>cliente-x</title>
<style>
  html, body { margin: 0; height: 100%; overflow: hidden; }
  body { display: grid; grid-template: 1fr 1fr / 1fr 1fr; }
  ${quadrants.map((c, i) => `div:nth-child(${i + 1}) { background: rgb(${c}); }`).join('\n')}
  textarea { position: fixed; inset: 0; width: 100%; height: 100%; margin: 0; border: 0; padding: 8px;
    background: transparent; color: #000; font: 24px monospace; resize: none; outline: none; caret-color: #000; }
</style>
<div></div><div></div><div></div><div></div><textarea id="t" spellcheck="false"></textarea>
<script>
  window.seen = { clicks: [], keys: [], pastes: [] };
  const t = document.getElementById('t');
  t.addEventListener('mousedown', (e) => seen.clicks.push({ button: e.button, screenX: e.screenX, screenY: e.screenY,
    originX: e.screenX - e.clientX, originY: e.screenY - e.clientY }));
  t.addEventListener('keydown', (e) => seen.keys.push(e.code));
  t.addEventListener('paste', (e) => seen.pastes.push(e.clipboardData.getData('text/plain')));
</script>`;

export async function startXClient(display, { width, height }) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: false,
    args: [...chromiumFlags.filter((f) => f !== '--headless'), '--kiosk', '--window-position=0,0', `--window-size=${width},${height}`],
    env: { ...process.env, DISPLAY: display },
  });
  const context = await browser.newContext({ viewport: null });
  const p = await context.newPage();
  await p.setContent(page);
  return {
    page: p,
    seen: () => p.evaluate(() => ({ ...window.seen, text: document.getElementById('t').value })),
    close: () => browser.close(),
  };
}
