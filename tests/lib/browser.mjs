// Debian's Chromium driven by playwright-core, and the program started for a page to look at.
// Nothing here downloads a browser: /usr/bin/chromium is launched with the project's test flags.
// Playwright gives every launch a fresh temporary --user-data-dir and removes it on close.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startProgram, tempDir } from './program.mjs';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const chromiumFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
// Inside a loopback-only network namespace: offer loopback candidates, as addresses.
export const loopbackRtcFlags = ['--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns'];

// An identity as the page shows it: three groups of three digits.
export const fmtId = (id) => `${id.slice(0, 3)} ${id.slice(3, 6)} ${id.slice(6)}`;

// The window sizes the program opens its page with.
export const windowSize = {
  cliente: { width: 440, height: 680 },
  suporte: { width: 1180, height: 800 },
};

export function launchBrowser({ rtc = false, env } = {}) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...chromiumFlags, ...(rtc ? loopbackRtcFlags : [])],
    env,
  });
}

// The program with a home of its own: data folder, desktop, autostart and installed copy all live
// in one temporary folder, so setup and settings never touch the real user's files.
export function startIsolated({ edition = 'cliente', server, env = {}, ...rest } = {}) {
  const root = tempDir('acesso-ui-');
  const home = path.join(root, 'dados');
  mkdirSync(home);
  const userEnv = {
    HOME: root,
    XDG_CONFIG_HOME: path.join(root, '.config'),
    XDG_DATA_HOME: path.join(root, '.local/share'),
    XDG_DESKTOP_DIR: path.join(root, 'Desktop'),
    ...env,
  };
  return startProgram({ edition, home, server, env: userEnv, ...rest });
}

// One page of the program in a context of its own. Script errors are collected in page.errors.
// `init`, a script run in the page before its own (as playwright's addInitScript takes it).
export async function openPage(browser, prog, { edition = 'cliente', viewport, permissions = [], init } = {}) {
  const context = await browser.newContext({ viewport: viewport ?? windowSize[edition] });
  if (permissions.length) await context.grantPermissions(permissions, { origin: prog.origin });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(`${prog.origin}/${prog.token}/`);
  return page;
}

// Makes a viewer page behave as one from before paced streams: it never says what it can take
// ("stream") nor what it drew ("got"), so the host sends it the plain stream of JPEG tiles.
export function plainStreamPage() {
  const send = RTCDataChannel.prototype.send;
  RTCDataChannel.prototype.send = function (data) {
    if (typeof data === 'string' && /^\{"t":"(stream|got)"/.test(data)) return;
    return send.call(this, data);
  };
}

// Resolves with the body of the next POST the page makes to api/<name>.
export function nextPost(page, name) {
  return page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith(`/api/${name}`))
    .then((r) => JSON.parse(r.postData() || '{}'));
}

export function artifactDir() {
  const dir = path.join(repoRoot, 'test-artifacts');
  mkdirSync(dir, { recursive: true });
  return dir;
}

// A request the page posted, with its commitment to the page's certificate checked and taken off.
export function asked(post) {
  const { commit, ...msg } = post.msg;
  assert.match(commit, /^[0-9a-f]{64}$/, 'the request commits to a certificate');
  return { ...post, msg };
}
