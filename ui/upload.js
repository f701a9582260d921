// Files the technician puts on the remote computer, streamed over the connection's "file" channel:
// "begin" (id, name, size), the bytes in binary messages, "end". The remote side answers each
// upload on the control channel; the session settles the matching entry of `acks` with it.
//
// The technician may cancel: the file under way is abandoned with "cancel" on the same channel, so
// that the remote side deletes what it holds of it, and the files waiting are dropped. A remote
// side that does not know "cancel" deletes the file at the next "begin" or at the session's end.
//
// pump and sendOne act on a session's fields: `queue` (files waiting), `sending` (the loop runs),
// `acks` (upload id -> {resolve, reject}), `cancelSend` (while the loop runs), `connected`, `conn`,
// its status bubble and its transfer line (`transferStatus`).
import { remember } from './history.js';
import { Rate } from './rate.js';
import { T } from './texts.js';

export const CHUNK = 16384;         // the most one binary message carries
export const SLICE = 262144;        // the most of a file held in memory at once
export const HIGH_WATER = 4194304;  // above this much waiting in the channel, stop sending…
export const LOW_WATER = 1048576;   // …until it has drained to this (the channel's low-water mark)
export const FAIL_PAUSE_MS = 2500;  // a failure stays readable before the next file starts

// A fresh upload id: the fractional digits of a random number in base 36.
export const uploadId = () => Math.random().toString(36).slice(2);

export const percent = (done, size) => Math.round((100 * Math.min(done, size)) / Math.max(size, 1));

// Resolves once the channel has drained to its low-water mark, or has closed.
function drained(dc) {
  return new Promise((resolve) => {
    const done = () => {
      dc.removeEventListener('bufferedamountlow', done);
      dc.removeEventListener('close', done);
      resolve();
    };
    dc.addEventListener('bufferedamountlow', done);
    dc.addEventListener('close', done);
  });
}

// The bytes of file from `at`, at most one slice.
const readSlice = (file, at) => file.slice(at, at + SLICE).arrayBuffer();

// The first slice of file and the file's size, read before the upload's turn comes so that reads
// overlap each other and the sending. The file is streamed up to one slice: a small one ends within
// it and its length is its size; only a larger one is asked its size (making a slice would ask it
// first).
export function readAhead(file) {
  const head = (async () => {
    const reader = file.stream().getReader();
    const parts = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      length += value.length;
      if (length >= SLICE) {
        reader.cancel().catch(() => {});
        break;
      }
    }
    // Whatever came beyond the slice is read again with the next one.
    const bytes = new Uint8Array(Math.min(length, SLICE));
    parts.reduce((at, part) => (bytes.set(part.subarray(0, bytes.length - at), at), at + part.length), 0);
    return { bytes, size: length < SLICE ? length : file.size };
  })();
  head.catch(() => {});  // a failed read fails the upload, in its turn
  return head;
}

// How many files smaller than a slice are read together.
export const GROUP = 32;

// Takes from `queue` the next file larger than a slice, or the next run of up to GROUP smaller
// ones, and starts reading them ahead: [{file, head}], head as readAhead's. The browser's cost of
// reading a picked file hardly depends on its size, so a run of small files is read as one Blob
// (2 000 files of 4 KiB: about 1.0 s of the page's time instead of 1.3 s one by one, and 2.1 s of
// the browser's CPU instead of 2.9). If that read fails (a file gone or changed since it was
// picked), each file of the run is read on its own, so that only its own upload fails.
export function readNext(queue) {
  const run = [];
  while (run.length < GROUP && queue.length) {
    const size = queue[0].size;
    if (size >= SLICE) {
      if (run.length) break;
      const file = queue.shift();
      return [{ file, head: readAhead(file) }];
    }
    run.push({ file: queue.shift(), size });
  }
  const together = new Blob(run.map((r) => r.file)).arrayBuffer();
  let at = 0;
  return run.map(({ file, size }) => {
    const from = at;
    at += size;
    const head = together.then((all) => ({ bytes: new Uint8Array(all, from, size), size }), () => readAhead(file));
    head.catch(() => {});  // a failed read fails the upload, in its turn
    return { file, head };
  });
}

// Thrown inside sendFile once the upload's answer is settled: nothing more of it goes out.
const SETTLED = Symbol('settled');

// Sends one file's messages on channel dc. Resolves, once they have all been handed to the
// channel, to { answer, whole }: the remote side's answer to come, the path it saved the file at or
// a text for the technician, and whether the file went out whole (its "end" sent). Rejects with
// such a text when the upload ends before (refused meanwhile, the connection lost).
// progress(bytes, size) is called after each slice. `head` is readAhead(file), when it was started
// earlier; `id` names the upload.
export async function sendFile(dc, file, acks, progress, head = readAhead(file), id = uploadId()) {
  const answer = new Promise((resolve, reject) => acks.set(id, { resolve, reject }));
  answer.catch(() => {});  // awaited by the caller, or abandoned together with the upload
  // Settled already (refused or failed on the remote side, cancelled, or the connection torn
  // down): that is the outcome, and not one more message of this file goes out.
  const send = (data) => {
    if (!acks.has(id)) throw SETTLED;
    if (dc.readyState !== 'open') throw T.sendDropped;
    dc.send(data);
  };
  // Throws once the answer is settled, so that a slow read or a full channel is not waited for
  // (the answer comes before the file is over only when it ends early).
  const over = answer.then(() => { throw SETTLED; }, () => { throw SETTLED; });
  over.catch(() => {});
  try {
    const first = await Promise.race([head, over]);
    const { size } = first;
    send(JSON.stringify({ t: 'begin', id, name: file.name, size }));
    for (let at = 0; at < size;) {
      const slice = at === 0 ? first.bytes : new Uint8Array(await Promise.race([readSlice(file, at), over]));
      if (!slice.length) break;  // the file is shorter now than when it was picked
      for (let i = 0; i < slice.length; i += CHUNK) {
        send(slice.subarray(i, i + CHUNK));
        if (dc.bufferedAmount > HIGH_WATER) await Promise.race([drained(dc), over]);
      }
      at += slice.length;
      progress(at, size);
    }
    send(JSON.stringify({ t: 'end', id }));
  } catch (error) {
    if (!acks.has(id)) return { answer, whole: false };  // settled meanwhile: remote side or teardown
    acks.delete(id);
    throw typeof error === 'string' ? error : String(error?.message ?? error);
  }
  return { answer, whole: true };
}

// Sends one file and resolves with the path the remote side saved it at, or rejects with a text.
export async function sendOne(dc, file, acks, progress) {
  return (await sendFile(dc, file, acks, progress)).answer;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What a cancelled upload's answer rejects with: not a failure to report.
const CANCELLED = Symbol('cancelled');

// How many uploads may go out ahead of the remote side's answers. The remote side answers in
// order, one file at a time; waiting for each answer before the next file cost a round trip per
// file, which made many small files ten times slower than the channel.
export const AHEAD = 32;

// How many files' first slices are being read (at least) while earlier files go out: the reads
// overlap each other and the sending, where one after another they left the channel idle between
// small files.
export const READ_AHEAD = 8;

// The session's sending loop: one file at a time, in queue order, while connected; the answers
// are counted in the same order. Files left when the connection drops are discarded. A file that
// went out whole but whose answer the drop took away may well have arrived: it is counted as
// unconfirmed, not failed, so that the technician does not send it again for nothing. While it
// runs, s.cancelSend() stops it: files that went out whole are still answered and counted.
export async function pump(s, wait = pause) {
  s.sending = true;
  let sent = 0;
  let failed = 0;
  let unconfirmed = 0;
  let cancelled = false;
  let current = null;  // the id of the file going out, until its last message is handed on
  const waiting = [];  // {file, answer, whole} of uploads sent, oldest first
  const reading = [];  // {file, head}: taken from the queue, their first slice being read
  s.cancelSend = () => {
    const ack = current && s.acks.get(current);
    if (!ack && !reading.length && !s.queue.length) return;  // only answers left to wait for
    cancelled = true;
    s.queue.length = 0;
    reading.length = 0;
    if (!ack) return;
    s.acks.delete(current);
    ack.reject(CANCELLED);
    const dc = s.conn?.file;
    if (dc?.readyState === 'open') dc.send(JSON.stringify({ t: 'cancel', id: current }));
  };
  const settleOldest = async () => {
    const { file, answer, whole } = waiting.shift();
    const done = (ok, more) => remember(s, 'fileSent', { file: file.name, size: file.size, ok, ...more });
    try {
      await answer;
      sent++;
      done(true);
    } catch (error) {
      if (error === CANCELLED) {
        done(false, { cancelled: true });
        return;
      }
      // Unconfirmed reads as failed in the history: nothing says it arrived.
      done(false);
      if (whole && error === T.sendDropped) {
        unconfirmed++;
        return;
      }
      failed++;
      s.status(T.sendFailed(file.name, error));
      await wait(FAIL_PAUSE_MS);
    }
  };
  const readMore = () => {
    while (reading.length < READ_AHEAD && s.queue.length) reading.push(...readNext(s.queue));
  };
  const more = () => reading.length || s.queue.length;
  while (more() && s.connected) {
    readMore();
    const { file, head } = reading.shift();
    const rate = new Rate();
    const progress = (done, size) => {
      if (cancelled) return;
      rate.add(done);
      s.transferStatus(T.sendingFile(file.name, percent(done, size),
        T.pace(rate.perSecond(), rate.secondsLeft(size - done)), size));
    };
    let answer, whole = false;
    current = uploadId();
    try {
      ({ answer, whole } = await sendFile(s.conn.file, file, s.acks, progress, head, current));
    } catch (error) {
      answer = Promise.reject(error);
      answer.catch(() => {});  // counted in order below
    }
    current = null;
    waiting.push({ file, answer, whole });
    while (waiting.length && (waiting.length >= AHEAD || !more() || !s.connected)) await settleOldest();
  }
  s.queue.length = 0;
  reading.length = 0;
  s.sending = false;
  s.cancelSend = null;
  s.transferStatus(null);
  const summary = (cancelled ? ' ' + T.sendCancelled : '') + (sent ? ' ' + T.sentSummary(sent, failed) : '') +
    (unconfirmed ? T.unconfirmed(unconfirmed) : '');
  if (summary) s.status(summary.trimStart());
}
