// The remote screen: a canvas at the remote screen's size in pixels, and the tiles drawn onto it.
// The style sheet scales the canvas to fit the viewer with its proportions kept, so the page only
// ever draws where tiles arrive and never redraws to scale.
import { el } from './dom.js';

// A screen-channel message is its kind, x and y as 16-bit little-endian, then one image: kind 1 a
// JPEG, kind 2 a PNG (sent only to a page that says it draws them, as this one does). Kind 3, a
// copy (likewise), is then the source's x and y, the width and the height, all 16-bit: the picture
// at the source goes to x, y, as the canvas held it before. Anything else gives null.
const KINDS = { 1: 'image/jpeg', 2: 'image/png' };
const COPY = 3;

export function parseTile(data) {
  if (!(data instanceof ArrayBuffer) || data.byteLength < 5) return null;
  const head = new DataView(data);
  const kind = head.getUint8(0);
  const x = head.getUint16(1, true), y = head.getUint16(3, true);
  if (kind === COPY) {
    if (data.byteLength < 13) return null;
    const [sx, sy, w, h] = [5, 7, 9, 11].map((at) => head.getUint16(at, true));
    return { x, y, copy: { sx, sy, w, h } };
  }
  const type = KINDS[kind];
  if (!type) return null;
  return { x, y, type, image: new Uint8Array(data, 5) };
}

// Emits "draw" each time the picture on the canvas changed (a recording follows it).
export class Screen extends EventTarget {
  constructor() {
    super();
    this.canvas = el('canvas', { width: 1, height: 1, hidden: true });
    this.ctx = this.canvas.getContext('2d');
    this.drawn = Promise.resolve();  // the chain of pending draws
  }

  // Setting either dimension clears the picture, so a size report with the same size keeps it.
  resize(w, h) {
    if (this.canvas.width === w && this.canvas.height === h) return;
    this.canvas.width = w;
    this.canvas.height = h;
  }

  // Decoding starts at once and in parallel; drawing follows the chain, so arrival order wins and
  // an older tile never covers a newer one. A tile that fails to decode is skipped. Resolves once
  // the message is done with, drawn or not.
  tile(data) {
    const tile = parseTile(data);
    if (!tile) return this.drawn;
    if (tile.copy) {
      const { sx, sy, w, h } = tile.copy;
      this.drawn = this.drawn.then(() => {
        this.ctx.drawImage(this.canvas, sx, sy, w, h, tile.x, tile.y, w, h);
        this.dispatchEvent(new Event('draw'));
      }).catch(() => {});
      return this.drawn;
    }
    const bitmap = createImageBitmap(new Blob([tile.image], { type: tile.type })).catch(() => null);
    this.drawn = this.drawn.then(async () => {
      const bmp = await bitmap;
      if (!bmp) return;
      try { this.ctx.drawImage(bmp, tile.x, tile.y); } finally { bmp.close(); }
      this.dispatchEvent(new Event('draw'));
    }).catch(() => {});
    return this.drawn;
  }
}
