// When a recording takes a frame: as soon as the picture changed, but at most one every `gapMs`
// (a change within the gap is taken once it ends, so the last picture of a burst is never
// missed); and one every `stillMs` while nothing changes, so that a still screen costs almost
// nothing yet a file cut short by a crash still runs to within `stillMs` of its end. Frames follow
// the draws themselves, not a timer at the frame rate: timers in a hidden page fire at most once
// a second, the remote screen's messages do not slow down.
const pageClock = {
  now: () => performance.now(),
  setTimeout: (f, ms) => setTimeout(f, ms),
  clearTimeout: (t) => clearTimeout(t),
};

export class FramePace {
  // frame(): take one now. clock: now(), setTimeout and clearTimeout, replaceable for tests.
  constructor(frame, { gapMs, stillMs, clock = pageClock }) {
    this.frame = frame;
    this.gapMs = gapMs;
    this.stillMs = stillMs;
    this.clock = clock;
    this.last = -Infinity;
    this.pending = null;  // the frame that ends a gap
    this.still = null;    // the frame of a still screen
  }

  // The first frame, at once.
  start() {
    this.#take();
  }

  // The picture changed.
  drawn() {
    if (this.pending) return;
    const wait = this.last + this.gapMs - this.clock.now();
    if (wait <= 0) this.#take();
    else this.pending = this.clock.setTimeout(() => this.#take(), wait);
  }

  stop() {
    this.clock.clearTimeout(this.pending);
    this.clock.clearTimeout(this.still);
    this.pending = this.still = null;
  }

  #take() {
    this.stop();
    this.last = this.clock.now();
    this.still = this.clock.setTimeout(() => this.#take(), this.stillMs);
    this.frame();
  }
}
