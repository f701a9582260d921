// A file manager's Ctrl+C on a test display: tests/e2e/copy-files owns that display's CLIPBOARD and
// offers the given paths as copied files until stopped. Later tests of the same display expect an
// empty clipboard, so stop it when done.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { buildDir } from './program.mjs';

export const fileUri = (p) => `file://${encodeURI(p)}`;

// `files`: absolute paths (made into file URIs) or URIs as they are.
export async function copyFiles(display, files) {
  const uris = files.map((f) => (f.startsWith('/') ? fileUri(f) : f));
  const copier = spawn(path.join(buildDir, 'bin', 'copy-files'), uris,
    { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    copier.stdout.on('data', (d) => String(d).includes('copied') && resolve());
    copier.on('exit', () => reject(new Error('copy-files ended before it owned the clipboard')));
  });
  return { stop: () => copier.kill() };
}
