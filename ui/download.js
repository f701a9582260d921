// Files pulled from the remote computer: it streams them on the "file" channel ("begin", binary
// bytes, "end" or "abort", and "done" after the last), and this page hands them on, in batches of
// about 2 MiB (small files several to a request), to the local program, which writes them into the
// received-files folder.
//
// The page writes only what the technician asked for: files are taken while a pull started with
// startPull runs (until "done", the connection's end or a limit), and one pull brings at most
// PULL_FILES files and PULL_BYTES bytes. Anything else the remote computer sends on its own is
// dropped unwritten: it must not fill the technician's desktop.
//
// onFileMsg and flushRx act on a session's fields: `pull` (the pull under way with its counts, or
// null), `pullStale` (a pull ended here whose "done" has not come yet), `ctl` (sends on the
// control channel), `rx` (the incoming file, or null), `save` (every
// save request made so far, settled once they all have), `saving` (the requests under way),
// `pack` (small files gathered for one request), `saveFailed` (files of this pull whose saving
// failed), its status bubble and its transfer line (`transferStatus`). store(query, body) makes
// one save request and resolves to the program's reply; it never rejects.
import { Rate } from './rate.js';
import { T } from './texts.js';

export const BATCH = 2097152;
export const PULL_FILES = 10000;
export const PULL_BYTES = 20 * 1024 ** 3;

// The technician asked the remote computer for its copied files: what comes now is taken.
export function startPull(s, limits = { files: PULL_FILES, bytes: PULL_BYTES }) {
  s.pull = { files: 0, whole: 0, bytes: 0, limits };
}

// A pull ended here before its "done": the remote computer is told to stop, and what it still
// sends of this pull, up to its "done", is not taken, even once another pull has been asked for
// (the channel may hold megabytes of it). A remote computer that does not know the stop goes on to
// the end of the pull, and its files are dropped unwritten.
function endPullHere(s) {
  s.pull = null;
  s.pullStale = true;
  s.ctl?.({ t: 'pullstop' });
}

// The technician cancels the pull: the file under way is deleted from what the program holds, the
// whole files before it are saved, and nothing more of this pull is taken.
export function cancelPull(s, store) {
  const whole = s.pull?.whole ?? 0;
  endPullHere(s);
  if (s.rx) flushRx(s, true, true, store);
  flushPack(s, store);
  s.transferStatus(null);
  s.save = s.save.then(() => {
    const failed = s.saveFailed;
    s.saveFailed = 0;
    s.status(T.pullCancelled + (whole ? ' ' + T.savedSummary(whole - failed, failed) : ''));
  });
}

// The pull went past one of its limits: the file under way is dropped, the whole files before it
// are saved, and nothing more of this pull is taken.
function stopPull(s, store) {
  endPullHere(s);
  if (s.rx) {
    s.rx.parts = [];  // not even sent to be deleted
    s.rx.bytes = 0;
    flushRx(s, true, true, store);
  }
  flushPack(s, store);
  s.transferStatus(null);
  s.status(T.pullLimit);
}

// What the bubble calls a pulled file: its name without folders, and its place in the pull when
// the pull has more than one file.
export function rxLabel(name, n, of) {
  const base = name.slice(name.lastIndexOf('/') + 1);
  return of > 1 ? T.pullPosition(base, n, of) : base;
}

// The save request's query string for the next batch of rx.
export function saveQuery(rx, last, drop) {
  const q = { id: rx.id, name: rx.name, first: rx.first ? '1' : '', last: last ? '1' : '', drop: drop ? '1' : '' };
  return Object.entries(q).map(([k, v]) => k + '=' + encodeURIComponent(v)).join('&');
}

const count = (v) => Math.max(0, Math.trunc(Number(v)) || 0);

// Save requests under way at once. A file's batches go one after the other, in order; different
// files overlap. The browser keeps six connections to the program, one of them the event stream.
export const SAVES_AT_ONCE = 4;

// Runs request() once `after` has settled and fewer than SAVES_AT_ONCE requests are under way;
// failed(reply) names the incoming-file records the reply says were not saved.
function schedule(s, after, request, failed) {
  const running = (s.saving ??= new Set());
  const done = (async () => {
    await after;
    while (running.size >= SAVES_AT_ONCE) await Promise.race(running);
    const pending = request();
    running.add(pending);
    const reply = await pending;
    running.delete(pending);
    for (const rx of failed(reply)) {
      if (rx.bad) continue;
      rx.bad = true;
      s.saveFailed++;
    }
  })();
  s.save = Promise.all([s.save, done]);
  return done;
}

const u32 = (n) => new Uint8Array([n >>> 24, (n >>> 16) & 255, (n >>> 8) & 255, n & 255]);

// Whole files that fit in one batch travel together, in one save request with "pack=1": one
// request per small file cost a round trip to the local program each, and thousands of them saved
// ten times slower than they arrived. Per file the body holds the length of its name (4 bytes,
// big-endian), the name in UTF-8, the length of its bytes and the bytes.
export function flushPack(s, store) {
  const files = s.pack?.files;
  if (!files) return;
  s.pack = null;
  const body = new Blob(files.flatMap(({ name, parts, size }) => [u32(name.length), name, u32(size), ...parts]));
  const all = files.map((f) => f.rx);
  schedule(s, null, () => store('pack=1', body),
    (reply) => reply?.ok === true && Array.isArray(reply.failed) ? reply.failed.map((i) => all[i]).filter(Boolean) : all);
}

// Hands the parts gathered so far to the local program: a whole file joins the pack, the batches
// of a bigger one go in requests of their own, after the file's earlier batches. A file dropped
// before any batch was handed on was never created: there is nothing to tell.
export function flushRx(s, last, drop, store) {
  const rx = s.rx;
  const whole = rx.first && last;
  const query = saveQuery(rx, last, drop);
  const parts = rx.parts;
  const size = rx.bytes;
  rx.parts = [];
  rx.bytes = 0;
  rx.first = false;
  if (last) s.rx = null;
  if (whole && drop) return;
  if (whole) {
    const name = new TextEncoder().encode(rx.name);
    const pack = (s.pack ??= { files: [], size: 0 });
    pack.files.push({ rx, name, parts, size });
    pack.size += 8 + name.length + size;
    if (pack.size >= BATCH) flushPack(s, store);
    return;
  }
  flushPack(s, store);  // the small files before it need not wait for a big one
  // A Blob, not the parts joined into one buffer: with buffer bodies a 256 MiB pull took 71 s to
  // save instead of 30 s (bench/files), the browser being that much slower to upload them.
  const body = new Blob(parts);
  rx.saved = schedule(s, rx.saved, () => store(query, body), (reply) => reply?.ok === true ? [] : [rx]);
}

// The connection went away: the small files gathered so far are whole and are saved; what the
// program holds of a file cut off midway is deleted, since the rest will never come.
export function abandonRx(s, store) {
  s.pull = null;
  s.pullStale = false;  // the next connection has no pull of this one's
  if (s.rx) flushRx(s, true, true, store);
  flushPack(s, store);
  s.transferStatus(null);
}

export function onFileMsg(s, data, store) {
  if (typeof data !== 'string') {
    const rx = s.rx;
    if (!rx || !s.pull || s.pullStale) return;
    s.pull.bytes += data.byteLength;
    if (s.pull.bytes > s.pull.limits.bytes) return stopPull(s, store);
    rx.parts.push(data);
    rx.bytes += data.byteLength;
    rx.got += data.byteLength;
    if (rx.bytes >= BATCH) flushRx(s, false, false, store);
    rx.rate.add(rx.got);
    s.transferStatus(T.receivingFile(rx.label, Math.round((100 * rx.got) / Math.max(rx.size, 1)),
      T.pace(rx.rate.perSecond(), rx.rate.secondsLeft(rx.size - rx.got)), rx.size));
    return;
  }
  let m;
  try { m = JSON.parse(data); } catch { return; }
  if (!m || typeof m !== 'object') return;
  if (s.pullStale) {
    if (m.t === 'done') s.pullStale = false;
    return;
  }
  if (!s.pull) return;
  switch (m.t) {
    case 'begin': {
      if (++s.pull.files > s.pull.limits.files) return stopPull(s, store);
      const name = typeof m.name === 'string' ? m.name : '';
      s.rx = {
        id: String(m.id) + '-' + Date.now(), name, size: count(m.size), got: 0, rate: new Rate(), parts: [], bytes: 0,
        first: true, label: rxLabel(name, count(m.n), count(m.of)), bad: false,
      };
      break;
    }
    case 'end':
      if (s.rx) {
        s.pull.whole++;
        flushRx(s, true, false, store);
      }
      break;
    case 'abort':
      if (s.rx) flushRx(s, true, true, store);
      break;
    case 'done':
      s.pull = null;
      flushPack(s, store);
      s.transferStatus(null);
      // Once every save request has finished, so the counts include local failures.
      s.save = s.save.then(() => {
        const failed = s.saveFailed;
        s.saveFailed = 0;
        s.status(T.savedSummary(count(m.count) - failed, count(m.failed) + failed));
      });
      break;
  }
}
