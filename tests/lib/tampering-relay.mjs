// Someone on the signalling path: an HTTP server that passes every request to a real
// brevanto-signal and its reply back, and hands each message a "send" carries (base64 JSON inside)
// to `tamper` first, which may change it in place. Both programs pointed at its url speak through
// it as through the server itself. Returns {url, tamper, stop()}; set `tamper` to a function of
// (msg, {from, to}) or null.
import http from 'node:http';

export async function startTamperingRelay(upstream) {
  const relay = { tamper: null };
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (d) => chunks.push(d));
    req.on('end', () => {
      let body = Buffer.concat(chunks);
      try {
        const call = JSON.parse(body.toString('utf8'));
        if (call.a === 'send' && relay.tamper) {
          const msg = JSON.parse(Buffer.from(call.msg, 'base64').toString('utf8'));
          relay.tamper(msg, { from: call.id, to: call.to });
          call.msg = Buffer.from(JSON.stringify(msg)).toString('base64');
          body = Buffer.from(JSON.stringify(call));
        }
      } catch { /* not ours to read: passed on as it came */ }
      const out = http.request(upstream, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'Content-Length': body.length },
      }, (reply) => {
        res.writeHead(reply.statusCode, { 'Content-Type': reply.headers['content-type'] ?? 'application/json' });
        reply.pipe(res);
      });
      out.on('error', () => res.destroy());
      out.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  relay.url = `http://127.0.0.1:${server.address().port}/remote/api.php`;
  relay.stop = () => new Promise((resolve) => {
    server.closeAllConnections();
    server.close(resolve);
  });
  return relay;
}
