// A transfer's speed and time left, from its progress over the last seconds, and how they read.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Rate } from '../../../ui/rate.js';
import { T } from '../../../ui/texts.js';

test('speed over the last three seconds; nothing said before half a second has been seen', () => {
  const r = new Rate();
  r.add(0, 0);
  r.add(100000, 400);
  assert.equal(r.perSecond(), 0);
  assert.equal(r.secondsLeft(1), null);
  r.add(1048576, 1000);
  assert.equal(r.perSecond(), 1048576);
  assert.equal(r.secondsLeft(3 * 1048576 + 1), 4, 'rounded up');
  // A stall: the fast second leaves the window, and the speed falls with it (2000 bytes in the
  // 5 s since the last count before the window).
  r.add(1048576, 5000);
  r.add(1048576 + 2000, 6000);
  assert.equal(r.perSecond(), 400);
});

test('the pace after the percentage', () => {
  const cases = [
    [0, null, ''],
    [2.5 * 1048576, 8, ' · 2,5 MB/s · faltam 8 s'],
    [512, 125, ' · 512 B/s · faltam 2 min 5 s'],
    [1024, 3780, ' · 1,0 KB/s · faltam 1 h 3 min'],
    [1024, null, ' · 1,0 KB/s'],
  ];
  for (const [speed, left, text] of cases) assert.equal(T.pace(speed, left), text, JSON.stringify([speed, left]));
});
