// The page's two ways to the local program: requests to its endpoints and its event stream. Both
// use relative addresses ("api/…"), so they stay under the page's token path.

// Never rejects: whatever goes wrong on the way reads as {ok: false, error: "local"}.
// keepalive: the request outlives the page (one sent while it closes).
async function request(url, type, body, keepalive = false) {
  try {
    const res = await fetch(url, { method: 'POST', headers: { 'Content-Type': type }, body, keepalive });
    const reply = await res.json();
    if (reply && typeof reply === 'object' && !Array.isArray(reply)) return reply;
  } catch { /* the same as any other failure */ }
  return { ok: false, error: 'local' };
}

// A JSON request: the body object (an empty one when none is given).
export function post(name, body, { keepalive = false } = {}) {
  return request('api/' + name, 'application/json', JSON.stringify(body || {}), keepalive);
}

// Raw bytes (a Blob) with the request's fields in the query string.
export function postBytes(name, query, body, { keepalive = false } = {}) {
  return request('api/' + name + '?' + query, 'application/octet-stream', body, keepalive);
}

// Each message of the stream is one JSON object, handed to onMessage; anything else is dropped.
// After an error the browser's EventSource reconnects by itself; onOpen follows each connection.
// The caller closes it on quitting.
export function openEvents(onMessage, onError, onOpen) {
  const events = new EventSource('api/events');
  if (onOpen) events.onopen = onOpen;
  events.onmessage = (e) => {
    let m;
    try { m = JSON.parse(e.data); } catch { return; }
    if (m && typeof m === 'object') onMessage(m);
  };
  events.onerror = onError;
  return events;
}
