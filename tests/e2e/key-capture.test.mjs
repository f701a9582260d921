// Keyboard capture on a real X server whose keyboard is a real device: Xnest in a window of an
// Xvfb. Keys typed into that window on the outer server come from Xnest's own keyboard, as the
// local user's do; keys sent to the inner server through XTEST are injected, as the technician's
// are. A headed Chromium page on the inner server stands for the interface window (by its title)
// and records what reaches the desktop; the support edition's event stream shows what was taken.
//
//   BUILD_DIR=build/default node --test tests/e2e/key-capture.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram, waitFor } from '../lib/program.mjs';
import { startXClient } from '../lib/x-client.mjs';
import { startXvfb, xdotool } from '../lib/xvfb.mjs';

let outer, desk, win, prog, events;

before(async () => {
  outer = await startXvfb({ screen: '1024x768x24' });
  desk = await startXvfb({ screen: '800x600', nestedIn: outer.display });
  win = await startXClient(desk.display, { width: 800, height: 600 });
  await win.page.focus('#t');
  await titled('Acesso Remoto');
  // Xnest gets the outer server's keys while the pointer is over its window.
  await xdotool(outer.display, 'mousemove', '5', '5');
  prog = await startProgram({ edition: 'suporte', env: desk.env });
  events = prog.events();
  await events.ready;
});

after(async () => {
  events?.close();
  await prog?.stop();
  await win?.close();
  await desk?.stop();
  await outer?.stop();
});

async function titled(title) {
  await win.page.evaluate((t) => { document.title = t; }, title);
  await waitFor(async () => (await xdotool(desk.display, 'getwindowfocus', 'getwindowname')).startsWith(title),
    { what: `the window titled ${title}` });
}

// Keys as a hand types them: "alt+Tab" holds Alt, types Tab, then lets Alt go.
function typing(keys) {
  return keys.flatMap((k) => {
    const [mod, key] = k.split('+');
    return key ? ['keydown', mod, 'key', key, 'keyup', mod] : ['key', k];
  });
}
const local = (...keys) => xdotool(outer.display, ...typing(keys));
const injected = (...keys) => xdotool(desk.display, ...typing(keys));
const capture = async (on) => assert.deepEqual(await prog.post('capture', { on }), { ok: true });

// The key codes the desktop's window has received since `from`, once the last is `last`.
async function reached(from, last) {
  const got = await waitFor(async () => {
    const { keys } = await win.seen();
    return keys.length > from && keys.at(-1) === last ? keys.slice(from) : null;
  }, { what: `${last} in the window` });
  return got;
}
const received = async () => (await win.seen()).keys.length;

// The next `n` hotkey events. A key taken earlier than expected would show here first.
async function hotkeys(n) {
  const got = [];
  while (got.length < n) {
    const { data } = await events.next((f) => f.data?.kind === 'hotkey');
    got.push(data);
  }
  return got;
}
const key = (vk, ext, down) => ({ kind: 'hotkey', vk, ext, down });
const pressed = (vk, ext = false) => [key(vk, ext, true), key(vk, ext, false)];

test('with capture on, the local keyboard\'s system combinations go to the page and injected keys never do', async () => {
  // Off: everything reaches the desktop.
  let from = await received();
  await local('alt+Tab', 'super', 'a');
  assert.deepEqual(await reached(from, 'KeyA'), ['AltLeft', 'Tab', 'MetaLeft', 'KeyA']);

  await capture(true);
  // Injected: never taken, whatever the combination.
  from = await received();
  await injected('alt+Tab', 'super', 'ctrl+Escape', 'a');
  assert.deepEqual(await reached(from, 'KeyA'), ['AltLeft', 'Tab', 'MetaLeft', 'ControlLeft', 'Escape', 'KeyA']);

  // Local: Alt reaches the desktop, the Tab is taken; the Windows key, Ctrl+Esc, Alt+Esc and
  // Alt+F4 likewise. Esc alone passes (Shift+Esc too, by the grabs' unit test: here it would open
  // Chromium's task manager). Num Lock on changes nothing.
  from = await received();
  await local('alt+Tab', 'super', 'ctrl+Escape', 'Escape', 'alt+Escape', 'Num_Lock', 'alt+F4', 'Num_Lock', 'b');
  assert.deepEqual(await hotkeys(10), [
    ...pressed(0x09), ...pressed(0x5B, true), ...pressed(0x1B), ...pressed(0x1B), ...pressed(0x73),
  ]);
  // Compared without their order: the page once saw the Alt of Alt+F4 after the Num Lock typed
  // behind it (a loaded CI run). The X server hands the window its keys in order, and the grab
  // that takes F4 moves the focus away from Chromium and back, so the order the page sees is
  // Chromium's own.
  assert.deepEqual((await reached(from, 'KeyB')).sort(),
    ['AltLeft', 'ControlLeft', 'Escape', 'AltLeft', 'NumLock', 'AltLeft', 'NumLock', 'KeyB'].sort());

  // Keys typed while a taken key is held go with it: Windows+E reaches the page whole.
  await local('super+e');
  assert.deepEqual(await hotkeys(4), [key(0x5B, true, true), ...pressed(0x45), key(0x5B, true, false)]);
  // And so does Alt let go before Tab. The desktop saw that Alt go down but not up: one more
  // press and release of it puts the window right for what follows.
  await xdotool(outer.display, 'keydown', 'alt', 'keydown', 'Tab', 'keyup', 'alt', 'keyup', 'Tab');
  assert.deepEqual(await hotkeys(3), [key(0x09, false, true), key(0x12, false, false), key(0x09, false, false)]);
  from = await received();
  await injected('alt', 'c');
  await reached(from, 'KeyC');

  // Injected again after the local keys: still untouched.
  from = await received();
  await injected('alt+Tab', 'd');
  assert.deepEqual(await reached(from, 'KeyD'), ['AltLeft', 'Tab', 'KeyD']);
  await capture(false);
});

test('nothing is taken while another window is in front or after capture is switched off; a taken key\'s release always is', async () => {
  // The program follows the window in front by itself; the page's switch on (it posts one at
  // every focus) makes sure it has looked before the keys come.
  await titled('Outro programa');
  await capture(true);
  let from = await received();
  await local('alt+Tab', 'super', 'd');
  assert.deepEqual(await reached(from, 'KeyD'), ['AltLeft', 'Tab', 'MetaLeft', 'KeyD']);
  await titled('Acesso Remoto');
  await capture(true);

  // The Windows key pressed with capture on and let go after it was switched off.
  await xdotool(outer.display, 'keydown', 'super');
  assert.deepEqual(await hotkeys(1), [key(0x5B, true, true)]);
  await capture(false);
  await xdotool(outer.display, 'keyup', 'super');
  assert.deepEqual(await hotkeys(1), [key(0x5B, true, false)]);

  from = await received();
  await local('alt+Tab', 'super', 'f');
  assert.deepEqual(await reached(from, 'KeyF'), ['AltLeft', 'Tab', 'MetaLeft', 'KeyF']);
  // And the page's next switch on takes keys again, each combination once.
  await capture(true);
  await capture(true);
  await local('alt+Tab');
  assert.deepEqual(await hotkeys(2), pressed(0x09));
  await capture(false);
});

test('the capture endpoint answers ok whatever it is sent, and switches off without a page', async () => {
  for (const body of [{ on: 1 }, { on: 'true' }, {}, '[]']) assert.deepEqual(await prog.post('capture', body), { ok: true });
  // None of those switched it on.
  let from = await received();
  await local('alt+Tab', 'g');
  assert.deepEqual(await reached(from, 'KeyG'), ['AltLeft', 'Tab', 'KeyG']);

  // With no page listening, housekeeping switches it off within a second or so (and, running in
  // the background, the program stays).
  assert.deepEqual(await prog.post('settings', { background: true }), { ok: true });
  await capture(true);
  events.close();
  await waitFor(async () => {
    from = await received();
    await local('super', 'h');
    return (await reached(from, 'KeyH')).includes('MetaLeft');
  }, { what: 'the capture off', timeout: 15_000, every: 500 });
  events = prog.events();
  await events.ready;
});
