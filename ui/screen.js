// The remote screen: a canvas at the remote screen's size in pixels, and the tiles drawn onto it.
// The style sheet scales the canvas to fit the viewer with its proportions kept, so the page only
// ever draws where tiles arrive and never redraws to scale.
import { el } from './dom.js';

// A screen-channel message is kind 1, x and y as 16-bit little-endian, then one JPEG image.
// Anything else gives null.
export function parseTile(data) {
  if (!(data instanceof ArrayBuffer) || data.byteLength < 5) return null;
  const head = new DataView(data);
  if (head.getUint8(0) !== 1) return null;
  return { x: head.getUint16(1, true), y: head.getUint16(3, true), jpeg: new Uint8Array(data, 5) };
}

export class Screen {
  constructor() {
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
  // an older tile never covers a newer one. A tile that fails to decode is skipped.
  tile(data) {
    const tile = parseTile(data);
    if (!tile) return;
    const bitmap = createImageBitmap(new Blob([tile.jpeg], { type: 'image/jpeg' })).catch(() => null);
    this.drawn = this.drawn.then(async () => {
      const bmp = await bitmap;
      if (!bmp) return;
      try { this.ctx.drawImage(bmp, tile.x, tile.y); } finally { bmp.close(); }
    }).catch(() => {});
  }
}
