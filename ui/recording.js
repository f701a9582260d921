// Recording a session on the technician's side: what the canvas shows, as WebM, handed to the
// local program a piece a second as it goes (api/record), so that a closed tab or a crash loses at
// most the last second. The remote computer is told first and the recording starts only on its
// answer ("recording"), so that the person there always knows; a computer whose version does not
// tell (one that never says "alive") is not recorded at all.
import { postBytes } from './api.js';
import { remember } from './history.js';
import { T } from './texts.js';

const PIECE_MS = 1000;
// The browser encodes each frame in software: at 1920×1080 every frame a second costs about 3 % of
// a core (bench/recording). Five a second keep a session readable for about 15 %; the bit rate
// changes the file's size, not that cost.
const FRAMES_PER_SECOND = 5;
const BITS_PER_SECOND = 1000000;
const TYPES = ['video/webm;codecs=vp8', 'video/webm'];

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

  start() {
    if (this.recorder) return;
    const type = TYPES.find((t) => MediaRecorder.isTypeSupported(t)) || '';
    // A frame when the canvas was drawn on, at most FRAMES_PER_SECOND: a still screen makes a
    // still, cheap recording.
    this.recorder = new MediaRecorder(this.session.screen.canvas.captureStream(FRAMES_PER_SECOND),
      { ...(type && { mimeType: type }), videoBitsPerSecond: BITS_PER_SECOND });
    this.recorder.ondataavailable = (e) => this.piece(e.data, this.recorder.state === 'inactive');
    this.recorder.start(PIECE_MS);
    remember(this.session, 'recordingStarted');
  }

  // Stops the recorder; its last piece closes the file. `tell`: the remote side is told too (not
  // when the connection is already gone).
  stop(tell) {
    if (tell) this.session.ctl({ t: 'record', on: false });
    if (this.recorder && this.recorder.state !== 'inactive') {
      this.recorder.stop();
      remember(this.session, 'recordingStopped');
    }
    return this.sent;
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
