// How faithfully a technician's page shows the host's screen: the X screen read back from the X
// server (Pillow's ImageGrab) against the pixels on the page's canvas, tile by tile.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// The X screen as the X server holds it: RGB, 3 bytes per pixel, in base64.
export async function grabScreen(display, { w, h }) {
  const script = 'import sys\nfrom PIL import ImageGrab\n'
    + 'sys.stdout.buffer.write(ImageGrab.grab(xdisplay=sys.argv[1]).convert("RGB").tobytes())';
  const { stdout } = await run('/usr/bin/python3', ['-c', script, display], { encoding: 'buffer', maxBuffer: 64 << 20 });
  assert.equal(stdout.length, w * h * 3);
  return stdout.toString('base64');
}

// Per 256-pixel tile of the screen: whether it has few colours (at most 256: text, interface),
// whether the canvas shows it exactly, and its squared error. Summed up: the few-colour tiles
// and how many of them are exact, and the PSNR (dB) of all the other tiles together.
export async function faithfulness(viewer, display, size) {
  const rgb = await grabScreen(display, size);
  return viewer.evaluate(({ rgb, w, h }) => {
    const shot = atob(rgb);
    const painted = tabs.currentSession().screen.ctx.getImageData(0, 0, w, h).data;
    const tiles = [];
    for (let ty = 0; ty < h; ty += 256) {
      for (let tx = 0; tx < w; tx += 256) {
        const colours = new Set();
        let squared = 0, n = 0;
        for (let y = ty; y < Math.min(ty + 256, h); y++) {
          for (let x = tx; x < Math.min(tx + 256, w); x++) {
            const i = y * w + x;
            if (colours.size <= 256) colours.add((shot.charCodeAt(i * 3) << 16) | (shot.charCodeAt(i * 3 + 1) << 8) | shot.charCodeAt(i * 3 + 2));
            for (let c = 0; c < 3; c++) {
              const d = painted[i * 4 + c] - shot.charCodeAt(i * 3 + c);
              squared += d * d;
              n++;
            }
          }
        }
        tiles.push({ x: tx, y: ty, few: colours.size <= 256, exact: squared === 0, squared, n });
      }
    }
    const few = tiles.filter((t) => t.few);
    const rest = tiles.filter((t) => !t.few);
    const mse = rest.reduce((s, t) => s + t.squared, 0) / Math.max(1, rest.reduce((s, t) => s + t.n, 0));
    return { tiles, few: few.length, fewExact: few.filter((t) => t.exact).length, otherPsnr: mse ? 10 * Math.log10(255 * 255 / mse) : Infinity };
  }, { rgb, ...size });
}
