// The least of a TURN client (RFC 5766 over UDP, long-term credentials) that asks a relay for an
// allocation and then for permissions to peers, so a test can see which peers the relay refuses.
import { createHash, createHmac, randomBytes } from 'node:crypto';
import dgram from 'node:dgram';

const cookie = 0x2112a442;
const type = { allocate: 0x0003, createPermission: 0x0008 };
const attr = {
  username: 0x0006, integrity: 0x0008, errorCode: 0x0009, xorPeer: 0x0012, realm: 0x0014, nonce: 0x0015,
  family: 0x0017, transport: 0x0019,
};

function tlv(t, value) {
  const head = Buffer.alloc(4);
  head.writeUInt16BE(t, 0);
  head.writeUInt16BE(value.length, 2);
  return Buffer.concat([head, value, Buffer.alloc((4 - (value.length % 4)) % 4)]);
}

// A request; with key, signed by MESSAGE-INTEGRITY (the header's length then counts it too).
// attrs may be a function of the transaction id (an XOR-PEER-ADDRESS of IPv6 depends on it).
function request(kind, attrs, key) {
  const id = randomBytes(12);
  if (typeof attrs === 'function') attrs = attrs(id);
  const body = Buffer.concat(attrs.map(([t, v]) => tlv(t, v)));
  const header = (length) => {
    const h = Buffer.alloc(20);
    h.writeUInt16BE(kind, 0);
    h.writeUInt16BE(length, 2);
    h.writeUInt32BE(cookie, 4);
    id.copy(h, 8);
    return h;
  };
  if (!key) return { id, bytes: Buffer.concat([header(body.length), body]) };
  const signed = header(body.length + 24);
  const mac = createHmac('sha1', key).update(Buffer.concat([signed, body])).digest();
  return { id, bytes: Buffer.concat([signed, body, tlv(attr.integrity, mac)]) };
}

// {code, attrs}: code 200 for a success response, else the ERROR-CODE's number.
function parse(msg) {
  const attrs = new Map();
  for (let at = 20; at + 4 <= msg.length;) {
    const t = msg.readUInt16BE(at);
    const len = msg.readUInt16BE(at + 2);
    attrs.set(t, msg.subarray(at + 4, at + 4 + len));
    at += 4 + len + ((4 - (len % 4)) % 4);
  }
  const error = attrs.get(attr.errorCode);
  const success = (msg.readUInt16BE(0) & 0x0110) === 0x0100;
  return { code: success ? 200 : error ? error[2] * 100 + error[3] : 0, attrs };
}

function ipv6Bytes(ip) {
  const [head, tail] = ip.split('::');
  const h = head ? head.split(':') : [];
  const t = tail ? tail.split(':') : [];
  const groups = tail === undefined ? h : [...h, ...Array(8 - h.length - t.length).fill('0'), ...t];
  const b = Buffer.alloc(16);
  groups.forEach((g, i) => b.writeUInt16BE(parseInt(g, 16), i * 2));
  return b;
}

// XOR-PEER-ADDRESS: the address masked by the magic cookie (and, for IPv6, the transaction id).
function xorPeer(ip, id) {
  const v6 = ip.includes(':');
  const address = v6 ? ipv6Bytes(ip) : Buffer.from(ip.split('.').map(Number));
  const mask = Buffer.concat([Buffer.from([0x21, 0x12, 0xa4, 0x42]), id]);
  const v = Buffer.alloc(4 + address.length);
  v[1] = v6 ? 0x02 : 0x01;
  v.writeUInt16BE(0x2112 ^ 9, 2);  // any port: permissions are per address
  address.forEach((byte, i) => { v[4 + i] = byte ^ mask[i]; });
  return v;
}

// Allocates a relayed address of the given family (4 or 6) at host:port as username/password
// (coturn's use-auth-secret credentials); returns {permit(peer) → 200 or the refusal's code,
// close()}, peer being an address of that family.
export async function turnAllocation({ host, port, username, password, family = 4 }) {
  const socket = dgram.createSocket('udp4');
  const replies = new Map();
  socket.on('message', (msg) => {
    const id = msg.subarray(8, 20).toString('hex');
    replies.get(id)?.(parse(msg));
  });
  // UDP may lose a request: sent again every half second, for 5 s at most.
  const ask = (req) => new Promise((resolve, reject) => {
    const key = req.id.toString('hex');
    const resend = setInterval(() => socket.send(req.bytes, port, host), 500);
    const give = setTimeout(() => { done(); reject(new Error('the relay did not answer')); }, 5000);
    const done = () => { clearInterval(resend); clearTimeout(give); replies.delete(key); };
    replies.set(key, (r) => { done(); resolve(r); });
    socket.send(req.bytes, port, host);
  });
  try {
    const transport = [[attr.transport, Buffer.from([17, 0, 0, 0])], [attr.family, Buffer.from([family === 6 ? 2 : 1, 0, 0, 0])]];
    const challenge = await ask(request(type.allocate, transport));
    if (challenge.code !== 401) throw new Error(`allocate without credentials: ${challenge.code}`);
    const realm = challenge.attrs.get(attr.realm);
    const nonce = challenge.attrs.get(attr.nonce);
    const key = createHash('md5').update(`${username}:${realm}:${password}`).digest();
    const signedAttrs = (more) => [...more, [attr.username, Buffer.from(username)], [attr.realm, realm], [attr.nonce, nonce]];
    const allocated = await ask(request(type.allocate, signedAttrs(transport), key));
    if (allocated.code !== 200) throw new Error(`allocate: ${allocated.code}`);
    return {
      permit: async (ip) => (await ask(request(type.createPermission, (id) => signedAttrs([[attr.xorPeer, xorPeer(ip, id)]]), key))).code,
      close: () => socket.close(),
    };
  } catch (e) {
    socket.close();
    throw e;
  }
}
