// The code both screens of a session show, so the two people can tell that nobody sits between
// them: six digits from the DTLS certificate fingerprints of the two session descriptions this
// connection applied. The remote program computes the same from its side; a relay in the middle
// would have had to give each side a certificate of its own, and the codes would differ.

// "a=fingerprint:SHA-256 ab:cd:…" as "sha-256 AB:CD:…", each line once.
function fingerprints(sdp) {
  const out = [];
  for (const raw of String(sdp).split('\n')) {
    const line = raw.replace(/[\r ]+$/, '');
    if (!line.startsWith('a=fingerprint:')) continue;
    const [hash, value] = line.slice('a=fingerprint:'.length).split(/ (.*)/s);
    if (value === undefined) continue;
    out.push(hash.toLowerCase() + ' ' + value.toUpperCase());
  }
  return out;
}

// "123 456", or '' when either description names no certificate.
export async function verificationCode(localSdp, remoteSdp) {
  const local = fingerprints(localSdp);
  const remote = fingerprints(remoteSdp);
  if (!local.length || !remote.length) return '';
  const text = [...new Set([...local, ...remote])].sort().join('\n');
  const digest = new DataView(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
  const n = String(digest.getUint32(0) % 1000000).padStart(6, '0');
  return n.slice(0, 3) + ' ' + n.slice(3);
}
