// A pass-through in front of the real signalling server: records every request the program makes
// (time, action, body) and can answer one in its place, to reproduce a server's refusals and odd
// replies.
import http from 'node:http';

export async function startRecordingProxy(targetUrl) {
  const target = new URL(targetUrl);
  const proxy = {
    requests: [],
    // (request object) => undefined to forward, or {status, body} with body a string or an object.
    intercept: null,
    url: '',
    close: () => new Promise((r) => server.close(r)),
    // Requests of one action, optionally after a time.
    of(action, since = 0) {
      return this.requests.filter((r) => r.body?.a === action && r.t >= since);
    },
  };
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const raw = Buffer.concat(chunks);
      let body;
      try { body = JSON.parse(raw.toString('utf8')); } catch { body = null; }
      proxy.requests.push({ t: Date.now(), body, userAgent: req.headers['user-agent'] });
      const fake = proxy.intercept?.(body);
      if (fake) {
        res.writeHead(fake.status ?? 200, { 'Content-Type': typeof fake.body === 'string' ? 'text/html' : 'application/json' });
        res.end(typeof fake.body === 'string' ? fake.body : JSON.stringify(fake.body));
        return;
      }
      const up = http.request({ host: target.hostname, port: target.port, path: target.pathname, method: 'POST', headers: { 'Content-Type': 'application/json' }, agent: false }, (ur) => {
        res.writeHead(ur.statusCode, ur.headers);
        ur.pipe(res);
      });
      up.on('error', () => { res.writeHead(502); res.end('bad gateway'); });
      up.end(raw);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  proxy.url = `http://127.0.0.1:${server.address().port}/remote/api.php`;
  return proxy;
}

// Intervals in ms between consecutive requests of `action` in [from, to).
export function intervals(reqs) {
  const out = [];
  for (let i = 1; i < reqs.length; i++) out.push(reqs[i].t - reqs[i - 1].t);
  return out;
}
