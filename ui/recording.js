// Recording a session on the technician's side: what the canvas shows, as WebM, handed to the
// local program a piece a second as it goes (api/record), so that a closed tab or a crash loses at
// most the last second. The remote computer is told first and the recording starts only on its
// answer ("recording"), so that the person there always knows; a computer whose version does not
// tell (one that never says "alive", nor answers) is not recorded at all.
import { postBytes } from './api.js';
import { el } from './dom.js';
import { remember } from './history.js';
import { FramePace } from './frame_pace.js';
import { T } from './texts.js';

const PIECE_MS = 1000;
// The browser encodes each frame in software, at a cost that follows the frame's pixels: at
// 1920×1080, 5 frames a second cost about 15 % of a core, the same picture scaled to 1280×720
// 5–8 % (bench/recording). So a large screen is recorded scaled down to at most 1280×720's
// pixels, proportions kept: two thirds of 1920×1080, where text of an ordinary size is still
// read. Five frames a second follow typing and windows moving; the bit rate changes the file's
// size, not that cost, and VP9 or a longer keyframe interval saved nothing measurable.
const MAX_PIXELS = 1280 * 720;
const FRAME_GAP_MS = 200;      // at most five frames a second
const STILL_FRAME_MS = 2000;   // and one every two seconds of a still screen
const BITS_PER_SECOND = 1000000;
const TYPES = ['video/webm;codecs=vp8', 'video/webm'];

// The recording's picture size for a screen of w×h: the screen's own up to MAX_PIXELS, beyond
// that scaled down with its proportions; even numbers (rounded down), as the encoder's 4:2:0
// picture wants.
export function recordingSize(w, h) {
  const k = Math.min(1, Math.sqrt(MAX_PIXELS / (w * h)));
  const even = (n) => Math.max(2, 2 * Math.floor(n * k / 2 + 1e-9));
  return { w: even(w), h: even(h) };
}

export class Recording {
  constructor(session) {
    this.session = session;
    this.id = Math.random().toString(36).slice(2);
    this.recorder = null;
    this.sent = Promise.resolve();  // the pieces so far, posted in order
    this.first = true;
    this.failed = false;
    this.path = '';
  }

  // Asks the remote computer to tell its user; start() follows its answer.
  ask() {
    this.session.ctl({ t: 'record', on: true });
  }

  // The recorder takes its frames from a canvas of its own, at recordingSize: a frame is the
  // screen drawn onto it, when FramePace says (captureStream(0): no frame but those asked for).
  start() {
    if (this.recorder) return;
    const type = TYPES.find((t) => MediaRecorder.isTypeSupported(t)) || '';
    const screen = this.session.screen;
    const size = recordingSize(screen.canvas.width, screen.canvas.height);
    const canvas = el('canvas', { width: size.w, height: size.h });
    const ctx = canvas.getContext('2d');
    const stream = canvas.captureStream(0);
    const [track] = stream.getVideoTracks();
    this.pace = new FramePace(() => {
      // A screen whose size changed since is fitted in, proportions kept.
      const src = screen.canvas;
      const k = Math.min(size.w / src.width, size.h / src.height);
      const w = src.width * k, h = src.height * k;
      if (w < size.w || h < size.h) ctx.clearRect(0, 0, size.w, size.h);
      ctx.drawImage(src, (size.w - w) / 2, (size.h - h) / 2, w, h);
      track.requestFrame();
    }, { gapMs: FRAME_GAP_MS, stillMs: STILL_FRAME_MS });
    this.onDraw = () => this.pace.drawn();
    screen.addEventListener('draw', this.onDraw);
    this.recorder = new MediaRecorder(stream, { ...(type && { mimeType: type }), videoBitsPerSecond: BITS_PER_SECOND });
    this.recorder.ondataavailable = (e) => this.piece(e.data, this.recorder.state === 'inactive');
    this.recorder.onstop = () => track.stop();
    this.recorder.start(PIECE_MS);
    this.pace.start();
    remember(this.session, 'recordingStarted');
  }

  // Stops the recorder; its last piece closes the file. `tell`: the remote side is told too (not
  // when the connection is already gone).
  stop(tell) {
    if (tell) this.session.ctl({ t: 'record', on: false });
    if (this.recorder && this.recorder.state !== 'inactive') {
      this.session.screen.removeEventListener('draw', this.onDraw);
      this.pace.stop();
      this.recorder.stop();
      remember(this.session, 'recordingStopped');
    }
    return this.sent;
  }

  // The page is going away: the program closes the file now rather than once it has heard
  // nothing for a while. A piece still on its way may be lost; the file plays up to the last one.
  abandon() {
    if (!this.recorder || this.first) return;
    const query = new URLSearchParams({ id: this.id, last: '1' });
    postBytes('record', query.toString(), new Blob([]), { keepalive: true });
  }

  piece(blob, last) {
    if (!blob.size && !last) return;  // a still screen drew nothing in that second
    const query = new URLSearchParams({ id: this.id, device: this.session.label() });
    if (this.first) query.set('first', '1');
    if (last) query.set('last', '1');
    this.first = false;
    this.sent = this.sent.then(async () => {
      if (this.failed) return;
      const reply = await postBytes('record', query.toString(), blob);
      if (reply.path) this.path = reply.path;
      if (!reply.ok) {
        this.failed = true;
        this.session.status(T.recordFailed(reply.error));
      } else if (last) {
        this.session.status(T.recordSaved);
      }
    });
  }
}
