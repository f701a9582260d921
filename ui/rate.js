// How fast a transfer goes, from its running byte count over the last few seconds, and so how long
// it has left. A plain class of numbers, so that node can load it for its unit tests.
const WINDOW_MS = 3000;
const SHORTEST_MS = 500;  // less than this measured says nothing yet

export class Rate {
  constructor() {
    this.samples = [];  // [time, total], oldest first
  }

  add(total, now = performance.now()) {
    this.samples.push([now, total]);
    // One sample at or beyond the window stays, so the span is the whole window.
    while (this.samples.length > 2 && now - this.samples[1][0] >= WINDOW_MS) this.samples.shift();
  }

  // Bytes a second, or 0 while too little has been seen.
  perSecond() {
    const [t0, b0] = this.samples[0] ?? [0, 0];
    const [t1, b1] = this.samples[this.samples.length - 1] ?? [0, 0];
    return t1 - t0 < SHORTEST_MS ? 0 : ((b1 - b0) * 1000) / (t1 - t0);
  }

  // Whole seconds left for `remaining` bytes, or null while the rate is unknown.
  secondsLeft(remaining) {
    const rate = this.perSecond();
    return rate > 0 ? Math.ceil(Math.max(0, remaining) / rate) : null;
  }
}
