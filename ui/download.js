// Files pulled from the remote computer: it streams them on the "file" channel ("begin", binary
// bytes, "end" or "abort", and "done" after the last), and this page hands them on, in batches of
// about 2 MiB, to the local program, which writes them into the received-files folder.
//
// onFileMsg and flushRx act on a session's fields: `rx` (the incoming file, or null), `save` (every
// save request made so far, settled once they all have), `saving` (the requests under way),
// `saveFailed` (files of this pull whose saving failed) and its status bubble. store(query, body)
// makes one save request and resolves to the program's reply; it never rejects.
import { T } from './texts.js';

export const BATCH = 2097152;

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
// files overlap, since one request per small file in a row cost a round trip each to the local
// program (2000 small files saved ten times slower than they arrived). The browser keeps six
// connections to the program, one of them the event stream.
export const SAVES_AT_ONCE = 4;

// Hands the parts gathered so far to the local program, after the file's earlier batches.
export function flushRx(s, last, drop, store) {
  const rx = s.rx;
  const query = saveQuery(rx, last, drop);
  const body = new Blob(rx.parts);
  rx.parts = [];
  rx.bytes = 0;
  rx.first = false;
  if (last) s.rx = null;
  const running = (s.saving ??= new Set());
  const earlier = rx.saved ?? Promise.resolve();
  rx.saved = (async () => {
    await earlier;
    while (running.size >= SAVES_AT_ONCE) await Promise.race(running);
    const request = store(query, body);
    running.add(request);
    const reply = await request;
    running.delete(request);
    if (reply?.ok !== true && !rx.bad) {
      rx.bad = true;
      s.saveFailed++;
    }
  })();
  s.save = Promise.all([s.save, rx.saved]);
}

// The connection went away mid-file: what the program holds of it so far is deleted, since the
// rest will never come.
export function abandonRx(s, store) {
  if (s.rx) flushRx(s, true, true, store);
}

export function onFileMsg(s, data, store) {
  if (typeof data !== 'string') {
    const rx = s.rx;
    if (!rx) return;
    rx.parts.push(data);
    rx.bytes += data.byteLength;
    rx.got += data.byteLength;
    if (rx.bytes >= BATCH) flushRx(s, false, false, store);
    s.status(T.receivingFile(rx.label, Math.round((100 * rx.got) / Math.max(rx.size, 1))), true);
    return;
  }
  let m;
  try { m = JSON.parse(data); } catch { return; }
  if (!m || typeof m !== 'object') return;
  switch (m.t) {
    case 'begin': {
      const name = typeof m.name === 'string' ? m.name : '';
      s.rx = {
        id: String(m.id) + '-' + Date.now(), name, size: count(m.size), got: 0, parts: [], bytes: 0, first: true,
        label: rxLabel(name, count(m.n), count(m.of)), bad: false,
      };
      break;
    }
    case 'end':
      if (s.rx) flushRx(s, true, false, store);
      break;
    case 'abort':
      if (s.rx) flushRx(s, true, true, store);
      break;
    case 'done':
      // Once every save request has finished, so the counts include local failures.
      s.save = s.save.then(() => {
        const failed = s.saveFailed;
        s.saveFailed = 0;
        s.status(T.savedSummary(count(m.count) - failed, count(m.failed) + failed));
      });
      break;
  }
}
