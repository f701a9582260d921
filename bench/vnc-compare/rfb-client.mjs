// A headless VNC viewer that asks for Tight with JPEG at a given quality level and counts what
// the server sends, without decoding pixels: every Tight rectangle carries its own length, so it
// can be skipped whole. It asks for the next incremental update as soon as one has been read, as
// a viewer does once it has drawn one. Only what the comparison needs of the protocol (3.8, no
// password, 32-bit true colour) is here.
import net from 'node:net';

const encodings = {
  copyRect: 1,
  tight: 7,
  lastRect: -224,
  quality: (level) => -32 + level,      // JPEG quality level 0..9
  compression: (level) => -256 + level, // zlib level 0..9
};

// Bytes arrive in chunks; `read(n)` resolves once n of them are there.
class Reader {
  constructor(socket) {
    this.chunks = [];
    this.have = 0;
    this.want = null;
    socket.on('data', (d) => {
      this.chunks.push(d);
      this.have += d.length;
      this.wake();
    });
    socket.on('close', () => { this.closed = true; this.wake(); });
  }
  wake() {
    if (this.want && (this.have >= this.want.n || this.closed)) {
      const w = this.want;
      this.want = null;
      w.resolve();
    }
  }
  async read(n) {
    if (this.have < n) {
      await new Promise((resolve) => { this.want = { n, resolve }; this.wake(); });
      if (this.have < n) throw new Error('connection closed');
    }
    const all = this.chunks.length === 1 ? this.chunks[0] : Buffer.concat(this.chunks);
    this.chunks = all.length > n ? [all.subarray(n)] : [];
    this.have -= n;
    return all.subarray(0, n);
  }
  async u8() { return (await this.read(1))[0]; }
  async u16() { return (await this.read(2)).readUInt16BE(0); }
  async u32() { return (await this.read(4)).readUInt32BE(0); }
  // Tight's compact length: low bits first, 7 bits in each of the first two bytes (the top bit
  // says another byte follows), all 8 in a third.
  async compact() {
    let len = 0;
    for (let shift = 0; ; shift += 7) {
      const b = await this.u8();
      if (shift === 14) return len | b << 14;
      len |= (b & 0x7f) << shift;
      if (!(b & 0x80)) return len;
    }
  }
}

// Reads one Tight rectangle of w × h; pixels are 3-byte TPIXELs (32 bits, depth 24).
async function skipTight(r, w, h) {
  const control = await r.u8();
  const kind = control >> 4;
  if (kind === 8) return r.read(3);                       // fill
  if (kind === 9) return r.read(await r.compact());       // JPEG
  if (kind > 9) throw new Error(`Tight: unknown compression ${kind}`);
  let rowBytes = w * 3;                                    // copy filter
  if (control & 0x40) {
    const filter = await r.u8();
    if (filter === 1) {
      const colours = (await r.u8()) + 1;
      await r.read(colours * 3);
      rowBytes = colours === 2 ? Math.ceil(w / 8) : w;
    } else if (filter !== 0 && filter !== 2) {
      throw new Error(`Tight: unknown filter ${filter}`);
    }
  }
  const raw = rowBytes * h;
  return r.read(raw < 12 ? raw : await r.compact());
}

// Connects and keeps asking for updates; `stats` counts bytes received and updates carrying at
// least one rectangle. `close()` ends it.
export async function connectRfb({ host = '127.0.0.1', port, quality = 7, compression = 2 }) {
  const socket = net.connect({ host, port });
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('error', reject); });
  const stats = { bytes: 0, updates: 0, rects: {} };
  socket.on('data', (d) => { stats.bytes += d.length; });
  const r = new Reader(socket);
  socket.on('error', () => {});

  const version = (await r.read(12)).toString();
  if (!version.startsWith('RFB 003.')) throw new Error(`not a VNC server: ${version}`);
  socket.write('RFB 003.008\n');
  const types = await r.read(await r.u8());
  if (!types.includes(1)) throw new Error('the server wants a password');
  socket.write(Buffer.from([1]));
  if ((await r.u32()) !== 0) throw new Error('security refused');
  socket.write(Buffer.from([1]));  // shared
  const width = await r.u16();
  const height = await r.u16();
  await r.read(16);
  await r.read(await r.u32());

  // 32 bits per pixel, depth 24, little-endian, true colour, 8 bits a channel at 16, 8 and 0.
  const format = Buffer.from([0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0]);
  const list = [encodings.tight, encodings.copyRect, encodings.quality(quality),
    encodings.compression(compression), encodings.lastRect];
  const setEnc = Buffer.alloc(4 + 4 * list.length);
  setEnc.writeUInt8(2, 0);
  setEnc.writeUInt16BE(list.length, 2);
  list.forEach((e, i) => setEnc.writeInt32BE(e, 4 + 4 * i));
  const request = (incremental) => {
    const b = Buffer.alloc(10);
    b.writeUInt8(3, 0);
    b.writeUInt8(incremental ? 1 : 0, 1);
    b.writeUInt16BE(width, 6);
    b.writeUInt16BE(height, 8);
    socket.write(b);
  };
  socket.write(format);
  socket.write(setEnc);
  request(false);

  const done = (async () => {
    for (;;) {
      const type = await r.u8();
      if (type === 0) {
        await r.read(1);
        const count = await r.u16();
        let seen = 0;
        for (let i = 0; i < count; i++) {
          const head = await r.read(12);
          const [w, h, enc] = [head.readUInt16BE(4), head.readUInt16BE(6), head.readInt32BE(8)];
          if (enc === encodings.lastRect) break;
          stats.rects[enc] = (stats.rects[enc] ?? 0) + 1;
          seen++;
          if (enc === encodings.tight) await skipTight(r, w, h);
          else if (enc === encodings.copyRect) await r.read(4);
          else throw new Error(`unexpected encoding ${enc}`);
        }
        if (seen) stats.updates++;
        request(true);
      } else if (type === 2) {
        // bell
      } else if (type === 3) {
        await r.read(3);
        await r.read(await r.u32());
      } else {
        throw new Error(`unexpected server message ${type}`);
      }
    }
  })().catch((e) => { if (!socket.destroyed) stats.error = e.message; });

  return { width, height, stats, close: async () => { socket.destroy(); await done; } };
}
