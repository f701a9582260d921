// Reading a screen-channel message: where the tile goes and which bytes are its image, or what it copies.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseTile } from '../../../ui/screen.js';

const message = (...bytes) => new Uint8Array(bytes).buffer;

test('a tile is its kind (1 JPEG, 2 PNG), then x and y as little-endian 16-bit numbers, then the image', () => {
  const cases = [[1, 'image/jpeg', [0xff, 0xd8, 7]], [2, 'image/png', [0x89, 0x50, 7]]];
  for (const [kind, type, image] of cases) {
    const tile = parseTile(message(kind, 0x02, 0x01, 0xff, 0xff, ...image));
    assert.deepEqual([tile.x, tile.y, tile.type, [...tile.image]], [0x0102, 65535, type, image]);
  }
});

test('a copy is kind 3, x and y, then the x and y it copies from, the width and the height, all 16-bit', () => {
  const tile = parseTile(message(3, 0x10, 0, 0x20, 0, 0x10, 0, 0x31, 0, 0x00, 0x01, 0x40, 0));
  assert.deepEqual(tile, { x: 16, y: 32, copy: { sx: 16, sy: 49, w: 256, h: 64 } });
  assert.equal(parseTile(message(3, 0x10, 0, 0x20, 0, 0x10, 0, 0x31, 0, 0x00, 0x01, 0x40)), null, 'one byte short');
});

test('a bare header is still a tile, with an empty image that will fail to decode', () => {
  assert.equal(parseTile(message(1, 0, 0, 0, 0)).image.length, 0);
});

test('anything else is not a tile', () => {
  const cases = [
    ['another kind', message(4, 0, 0, 0, 0, 0xff)],
    ['kind 0', message(0, 0, 0, 0, 0, 0xff)],
    ['a short header', message(1, 0, 0, 0)],
    ['empty', message()],
    ['text', '\u0001\u0000\u0000\u0000\u0000'],
    ['a typed array rather than the buffer itself', new Uint8Array([1, 0, 0, 0, 0, 0xff])],
  ];
  for (const [what, data] of cases) assert.equal(parseTile(data), null, what);
});
