// The pure half of the viewer's input: the extended-key table, which Ctrl+V is a paste, where a
// pointer falls on the scaled picture, and wheel units.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isPaste, keyMessage, outside, pointOn, wheelMessage } from '../../../ui/input.js';

test('right-hand modifiers, the editing block, arrows and keypad Enter are extended; their left or main twins are not', () => {
  const cases = [
    ['ControlRight', 17, true], ['ControlLeft', 17, false],
    ['AltRight', 18, true], ['AltLeft', 18, false],
    ['NumpadEnter', 13, true], ['Enter', 13, false],
    ['NumpadDivide', 111, true], ['Slash', 193, false],
    ['ArrowLeft', 37, true], ['Numpad4', 100, false],
    ['Delete', 46, true], ['NumpadDecimal', 110, false],
    ['MetaLeft', 91, true], ['MetaRight', 92, true], ['ContextMenu', 93, true],
    ['NumLock', 144, true], ['PrintScreen', 44, true], ['KeyA', 65, false],
  ];
  for (const [code, keyCode, ext] of cases)
    assert.deepEqual(keyMessage('kd', { code, keyCode }), { t: 'kd', vk: keyCode, ext }, code);
});

test('only Ctrl+V without Shift or Alt is left to the browser as a paste', () => {
  const key = (code, mods) => ({ code, ctrlKey: false, altKey: false, shiftKey: false, ...mods });
  const cases = [
    [key('KeyV', { ctrlKey: true }), true],
    [key('KeyV', { ctrlKey: true, shiftKey: true }), false],
    [key('KeyV', { ctrlKey: true, altKey: true }), false],
    [key('KeyV'), false],
    [key('KeyC', { ctrlKey: true }), false],
  ];
  for (const [e, paste] of cases) assert.equal(isPaste(e), paste, JSON.stringify(e));
});

test('pointer positions are fractions of the picture, which is scaled to fit and centred', () => {
  // A 1000×500 screen in a 400×400 canvas at (100, 50): scale 0.4, picture 400×200, bands of 100
  // above and below it.
  const rect = { left: 100, top: 50, width: 400, height: 400 };
  const cases = [
    [[100, 150], { x: 0, y: 0 }],
    [[500, 350], { x: 1, y: 1 }],
    [[300, 250], { x: 0.5, y: 0.5 }],
    [[300, 100], { x: 0.5, y: -0.25 }],  // top band
    [[300, 420], { x: 0.5, y: 1.35 }],   // bottom band
  ];
  for (const [[cx, cy], want] of cases) {
    const p = pointOn(rect, 1000, 500, cx, cy);
    assert.ok(Math.abs(p.x - want.x) < 1e-9 && Math.abs(p.y - want.y) < 1e-9, `${cx},${cy}: ${JSON.stringify(p)}`);
  }
  // A tall screen in a wide canvas: the bands are at the sides.
  const p = pointOn({ left: 0, top: 0, width: 800, height: 400 }, 300, 600, 100, 200);
  assert.ok(p.x < 0 && p.y === 0.5, JSON.stringify(p));
});

test('the picture\'s edges are inside, anything past them is a band', () => {
  for (const p of [{ x: 0, y: 0 }, { x: 1, y: 1 }, { x: 0.5, y: 0.5 }]) assert.equal(outside(p), false, JSON.stringify(p));
  for (const p of [{ x: -0.01, y: 0.5 }, { x: 0.5, y: 1.01 }]) assert.equal(outside(p), true, JSON.stringify(p));
});

test('wheel deltas become units: 40 a line, 1.2 a pixel or page, vertical sign inverted', () => {
  const LINE = 1, PIXEL = 0, PAGE = 2;
  const cases = [
    [{ deltaMode: LINE, deltaY: 3, deltaX: 0 }, { dy: -120, dx: 0 }],
    [{ deltaMode: PIXEL, deltaY: 100, deltaX: 0 }, { dy: -120, dx: 0 }],
    [{ deltaMode: PIXEL, deltaY: 0, deltaX: 50 }, { dy: 0, dx: 60 }],
    [{ deltaMode: PIXEL, deltaY: -53, deltaX: 0 }, { dy: 64, dx: 0 }],  // rounded: 63.6
    [{ deltaMode: PAGE, deltaY: 1, deltaX: 0 }, { dy: -1, dx: 0 }],
  ];
  for (const [e, want] of cases) assert.deepEqual(wheelMessage(e), { t: 'wh', ...want }, JSON.stringify(e));
});
