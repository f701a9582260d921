// The code both screens of a session show, so the two people can tell that nobody sits between
// them, and the commitment that makes it hard to forge. The remote program does the same from its
// side (src/host/verification_code.cpp), on the same cases (tests/unit/host/verification_codes.json).
//
// This page fixes its DTLS certificate first and sends, with its request, only a commitment to it:
// SHA-256 of its fingerprint and a random nonce. The remote computer accepts with the fingerprint
// of a certificate made for this session. The offer reveals the nonce; the remote program checks
// it against the offer's certificate, this page checks the answer's certificate against the
// accepted one, and both work out the code from the two fingerprints and the nonce. Someone in the
// middle has to pick its own certificates before it learns what the code on the other side will
// be, so its two codes agree only by a one-in-a-million chance.

const hex = (bytes) => [...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, '0')).join('');
const sha256 = (text) => crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));

// "sha-256 AB:CD:…": the hash name in lower case, the value in upper case.
export const normalFingerprint = (algorithm, value) => String(algorithm).toLowerCase() + ' ' + String(value).toUpperCase();

// The one certificate every "a=fingerprint" line of `sdp` names; '' when there is none, or when
// the lines name more than one: the stack checks one of them, and nothing says which.
export function sdpFingerprint(sdp) {
  let found = '';
  for (const raw of String(sdp ?? '').split('\n')) {
    const line = raw.replace(/[\r ]+$/, '');
    if (!line.startsWith('a=fingerprint:')) continue;
    const [hash, value] = line.slice('a=fingerprint:'.length).split(/ (.*)/s);
    if (value === undefined) return '';
    const f = normalFingerprint(hash, value);
    if (found && f !== found) return '';
    found = f;
  }
  return found;
}

// 32 lower-case hexadecimal characters, fresh for every request.
export const newNonce = () => hex(crypto.getRandomValues(new Uint8Array(16)));

export const isFingerprint = (v) => typeof v === 'string' && /^[a-z0-9-]+ [0-9A-F]{2}(:[0-9A-F]{2})+$/.test(v);

// 64 lower-case hexadecimal characters: SHA-256 of "<fingerprint>\n<nonce>".
export async function commitment(fingerprint, nonce) {
  return hex(await sha256(fingerprint + '\n' + nonce));
}

// "123 456": SHA-256 of "<viewer's fingerprint>\n<host's fingerprint>\n<nonce>", its first four
// bytes as a number, modulo one million.
export async function verificationCode(viewerFingerprint, hostFingerprint, nonce) {
  const digest = new DataView(await sha256(viewerFingerprint + '\n' + hostFingerprint + '\n' + nonce));
  const n = String(digest.getUint32(0) % 1000000).padStart(6, '0');
  return n.slice(0, 3) + ' ' + n.slice(3);
}

// What the remote computer's long-lived key signs to vouch for a session's certificate
// (src/host/device_key.hpp).
const vouchedText = (fingerprint) => 'acesso-remoto certificado da sessao\n' + fingerprint;

const bytesOf = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));

// The accept's "key" (base64 of a P-256 point) when its "signature" (base64 of r and s) holds
// for the promised certificate; '' otherwise: an older program, or a key that proves nothing.
// The key only names the computer; the device list says whether it is the one seen before.
export async function vouchedKey(key, signature, fingerprint) {
  if (typeof key !== 'string' || typeof signature !== 'string' || !isFingerprint(fingerprint)) return '';
  try {
    const pub = await crypto.subtle.importKey('raw', bytesOf(key), { name: 'ECDSA', namedCurve: 'P-256' }, false, ['verify']);
    const ok = await crypto.subtle.verify({ name: 'ECDSA', hash: 'SHA-256' }, pub, bytesOf(signature),
      new TextEncoder().encode(vouchedText(fingerprint)));
    return ok ? key : '';
  } catch {
    return '';
  }
}

// This page's side of a request: a certificate for the connection, its fingerprint, a nonce and
// the commitment to both; null when the browser makes no certificate (the request then commits to
// nothing, as an older page's does).
export async function newProof() {
  try {
    const certificate = await RTCPeerConnection.generateCertificate({ name: 'ECDSA', namedCurve: 'P-256' });
    const own = certificate.getFingerprints().find((f) => f.algorithm.toLowerCase() === 'sha-256');
    if (!own) return null;
    const fingerprint = normalFingerprint(own.algorithm, own.value);
    const nonce = newNonce();
    return { certificate, fingerprint, nonce, commit: await commitment(fingerprint, nonce) };
  } catch {
    return null;
  }
}
