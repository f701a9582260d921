// The page's verification, on the cases the program's test reads too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { generateKeyPairSync, sign } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { commitment, sdpFingerprint, verificationCode, vouchedKey } from '../../../ui/verification.js';

const table = JSON.parse(readFileSync(new URL('../host/verification_codes.json', import.meta.url), 'utf8'));

test('fingerprints, commitments and codes as the program works them out', async () => {
  for (const [what, sdp, fingerprint] of table.fingerprints) assert.equal(sdpFingerprint(sdp), fingerprint, what);
  for (const [what, fingerprint, nonce, commit] of table.commitments) assert.equal(await commitment(fingerprint, nonce), commit, what);
  for (const [what, viewer, host, nonce, code] of table.codes) assert.equal(await verificationCode(viewer, host, nonce), code, what);
});

test('the key an accept vouches with counts only when its signature holds for the promised certificate', async () => {
  const [fp, other] = table.codes[0].slice(1, 3);
  const { publicKey, privateKey } = generateKeyPairSync('ec', { namedCurve: 'prime256v1' });
  const { x, y } = publicKey.export({ format: 'jwk' });
  const key = Buffer.concat([Buffer.from([4]), Buffer.from(x, 'base64url'), Buffer.from(y, 'base64url')]).toString('base64');
  const signed = (f) => sign('sha256', Buffer.from(`acesso-remoto certificado da sessao\n${f}`), { key: privateKey, dsaEncoding: 'ieee-p1363' });
  const flipped = signed(fp);
  flipped[5] ^= 1;
  const cases = [
    // [what, key, signature, expected]
    ['signed for this certificate', key, signed(fp).toString('base64'), key],
    ['signed for another certificate', key, signed(other).toString('base64'), ''],
    ['a signature changed on the way', key, flipped.toString('base64'), ''],
    ['a key that is no point', 'AAAA', signed(fp).toString('base64'), ''],
    ['not base64', '%%%', '%%%', ''],
    ['no signature (an older program)', key, undefined, ''],
  ];
  for (const [what, k, sig, expected] of cases) assert.equal(await vouchedKey(k, sig, fp), expected, what);
});
