// The page's verification, on the cases the program's test reads too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { commitment, sdpFingerprint, verificationCode } from '../../../ui/verification.js';

const table = JSON.parse(readFileSync(new URL('../host/verification_codes.json', import.meta.url), 'utf8'));

test('fingerprints, commitments and codes as the program works them out', async () => {
  for (const [what, sdp, fingerprint] of table.fingerprints) assert.equal(sdpFingerprint(sdp), fingerprint, what);
  for (const [what, fingerprint, nonce, commit] of table.commitments) assert.equal(await commitment(fingerprint, nonce), commit, what);
  for (const [what, viewer, host, nonce, code] of table.codes) assert.equal(await verificationCode(viewer, host, nonce), code, what);
});
