// The technician's view of the remote screen: the shown session's canvas, where a remote pixel
// sits on the page, and waiting for known colours to be drawn there.
import { waitFor } from './program.mjs';
import { quadrants } from './x-client.mjs';

export const canvas = '.session:not([hidden]) canvas';

// The page point over remote pixel (x, y): the picture is scaled to fit and centred in its box.
export function canvasSpot(viewer, x, y) {
  return viewer.locator(canvas).evaluate((c, t) => {
    const r = c.getBoundingClientRect();
    const k = Math.min(r.width / c.width, r.height / c.height);
    return { x: r.left + (r.width - c.width * k) / 2 + (t.x + 0.5) * k, y: r.top + (r.height - c.height * k) / 2 + (t.y + 0.5) * k };
  }, { x, y });
}

// The centres of the X client's four quadrants, for a client window at (left, top) of this size.
export function quadrantSamples({ left = 0, top = 0, width, height }) {
  return quadrants.map((rgb, i) => ({
    rgb,
    x: Math.round(left + width * (i % 2 ? 0.75 : 0.25)),
    y: Math.round(top + height * (i < 2 ? 0.25 : 0.75)),
  }));
}

// Waits until the canvas shows each sample's colour (within 40 per channel: JPEG) at its point.
export async function waitForColours(viewer, samples, { timeout = 30_000, what = 'the quadrants on the canvas' } = {}) {
  const picture = () => viewer.locator(canvas).evaluate((c, pts) =>
    pts.map((p) => [...c.getContext('2d').getImageData(p.x, p.y, 1, 1).data.slice(0, 3)]), samples);
  const close = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 40);
  await waitFor(async () => (await picture()).every((px, i) => close(px, samples[i].rgb)), { what, timeout })
    .catch(async (e) => {
      throw new Error(`${e.message}: canvas ${JSON.stringify(await picture())}, expected ${JSON.stringify(samples)}`);
    });
}
