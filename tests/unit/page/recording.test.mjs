// When a recording takes its frames, and at what size it records a screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FramePace } from '../../../ui/frame_pace.js';
import { recordingSize } from '../../../ui/recording.js';

// A clock whose time moves only when the test says, running the timers that come due.
function fakeClock() {
  let now = 0, next = 1;
  const timers = new Map();
  return {
    now: () => now,
    setTimeout: (f, ms) => { timers.set(next, { f, at: now + ms }); return next++; },
    clearTimeout: (id) => timers.delete(id),
    to(t) {
      for (;;) {
        const due = [...timers].filter(([, v]) => v.at <= t).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].f();
      }
      now = t;
    },
  };
}

// Draws at the given times, then the clock run to `until`: the times frames were taken at.
function framesFor(draws, until) {
  const clock = fakeClock();
  const taken = [];
  const pace = new FramePace(() => taken.push(clock.now()), { gapMs: 200, stillMs: 2000, clock });
  pace.start();
  for (const t of draws) {
    clock.to(t);
    pace.drawn();
  }
  clock.to(until);
  pace.stop();
  return taken;
}

test('a frame as soon as the picture changes, at most one per gap, the last change of a burst taken once the gap ends', () => {
  const cases = [
    ['a change after the gap is taken at once', [500], 600, [0, 500]],
    ['a burst within the gap: one frame, when the gap ends', [10, 50, 120], 600, [0, 200]],
    ['a busy screen: a change every 30 ms gives five frames a second', Array.from({ length: 33 }, (_, i) => 30 * (i + 1)), 1000, [0, 200, 400, 600, 800, 1000]],
  ];
  for (const [what, draws, until, frames] of cases) assert.deepEqual(framesFor(draws, until), frames, what);
});

test('a still screen gives a frame every two seconds, counted from the last one', () => {
  assert.deepEqual(framesFor([], 5000), [0, 2000, 4000]);
  assert.deepEqual(framesFor([1500], 5000), [0, 1500, 3500]);
});

test('nothing is taken after stop, not even a change waiting for its gap', () => {
  const clock = fakeClock();
  const taken = [];
  const pace = new FramePace(() => taken.push(clock.now()), { gapMs: 200, stillMs: 2000, clock });
  pace.start();
  clock.to(50);
  pace.drawn();
  pace.stop();
  clock.to(10000);
  assert.deepEqual(taken, [0]);
});

test('a screen is recorded at its own size up to 1280×720\'s pixels, beyond that scaled with its proportions, in even numbers', () => {
  const cases = [
    [[800, 600], { w: 800, h: 600 }],
    [[1280, 720], { w: 1280, h: 720 }],
    [[1366, 768], { w: 1280, h: 718 }],
    [[1920, 1080], { w: 1280, h: 720 }],
    [[2560, 1440], { w: 1280, h: 720 }],
    [[3840, 1080], { w: 1810, h: 508 }],  // two screens side by side: the pixels, not the width, decide
    [[1080, 1920], { w: 720, h: 1280 }],
    [[1025, 767], { w: 1024, h: 766 }],   // small and odd: its own size, made even
  ];
  for (const [[w, h], size] of cases) assert.deepEqual(recordingSize(w, h), size, `${w}×${h}`);
});
