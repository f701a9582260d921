// The page's verification code, on the cases the program's test reads too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { verificationCode } from '../../../ui/verification.js';

const { cases } = JSON.parse(readFileSync(new URL('../host/verification_codes.json', import.meta.url), 'utf8'));

test('the code from the two descriptions\' certificate fingerprints', async () => {
  for (const [what, local, remote, code] of cases) assert.equal(await verificationCode(local, remote), code, what);
});
