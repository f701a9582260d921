// The menu behind the top bar's button. Its entries are computed each time it opens, from the
// session of the current tab and what the remote side last reported; on the home tab it holds
// "Sair do programa" alone.
import { post } from './api.js';
import { $, el } from './dom.js';
import { currentSession } from './tabs.js';
import { T } from './texts.js';

// Entries ({text, enabled, act, danger}), notes ({note}) and separators ('sep') for session s
// (undefined on the home tab); quit leaves the program.
export function menuItems(s, quit) {
  const items = [];
  if (s) {
    const on = s.connected;
    const p = s.perm;
    const files = on && p.files;
    items.push(
      { text: T.sendFile, enabled: files, act: () => s.pickFiles() },
      { text: T.openRemoteFolder, enabled: files, act: () => s.ctl({ t: 'openrecv' }) },
      { text: T.pullFiles, enabled: files, act: () => s.pullFiles() },
      { text: T.openMyFolder, enabled: true, act: () => post('openrecv') },
      'sep',
      { text: p.elevated ? T.adminOn : T.askAdmin, enabled: on && p.admin && !p.elevated,
        act: () => s.askAdmin() },
      { text: p.blocked ? T.unblockInput : T.blockInput, enabled: on && p.elevated,
        act: () => s.ctl({ t: 'block', on: !p.blocked }) });
    if (s.displays > 1) {
      items.push({ text: T.switchDisplay(s.display, s.displays), enabled: on,
        act: () => s.ctl({ t: 'display', i: (s.display + 1) % s.displays }) });
    }
    items.push({ text: T.fullscreenEntry, enabled: on, act: () => s.fullscreen() },
      { text: T.copyRemoteText, enabled: on, act: () => s.ctl({ t: 'copytext' }) },
      { text: s.recording ? T.stopRecording : T.startRecording, enabled: on, act: () => s.toggleRecording() });
    if (on && s.keyChanged) items.push({ note: T.keyChanged });
    // The code once worked out; false when this connection proves nothing.
    if (on && typeof s.verification === 'string' && s.verification) items.push({ note: T.viewerVerification(s.verification) });
    else if (on && s.verification === false) items.push({ note: T.verificationUnavailable });
    if (on && !p.files) items.push({ note: T.noFiles });
    if (on && !p.admin) items.push({ note: T.noAdmin });
    else if (on && !p.elevated) items.push({ note: T.blockNeedsAdmin });
    items.push('sep', { text: T.endSession, enabled: true, danger: true, act: () => s.end() }, 'sep');
  }
  items.push({ text: T.quit, enabled: true, act: quit });
  return items;
}

// Choosing an entry closes the menu, acts, then gives the current session's viewer the focus back.
function openMenu(quit) {
  const menu = $('menu');
  menu.replaceChildren(...menuItems(currentSession(), quit).map((it) => {
    if (it === 'sep') return el('hr', { role: 'separator' });
    if (it.note) return el('p', { class: 'menu__note' }, it.note);
    return el('button', { type: 'button', role: 'menuitem', class: it.danger ? 'danger' : false, disabled: !it.enabled,
      onclick: () => {
        closeMenu();
        it.act();
        currentSession()?.viewer.focus();
      } }, it.text);
  }));
  menu.hidden = false;
  $('menuBtn').setAttribute('aria-expanded', 'true');
  menu.querySelector('button:not(:disabled)')?.focus();
}

export function closeMenu() {
  $('menu').hidden = true;
  $('menuBtn').setAttribute('aria-expanded', 'false');
}

// Escape closes and returns to the button; the arrows move between enabled entries, wrapping round.
function menuKeys(e) {
  if (e.key === 'Escape') {
    e.preventDefault();
    closeMenu();
    $('menuBtn').focus();
  } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    const entries = [...$('menu').querySelectorAll('button:not(:disabled)')];
    if (!entries.length) return;
    const at = entries.indexOf(document.activeElement);
    const step = e.key === 'ArrowDown' ? 1 : -1;
    entries[(at + step + entries.length) % entries.length].focus();
  }
}

export function bindMenu(quit) {
  $('menuBtn').addEventListener('click', () => ($('menu').hidden ? openMenu(quit) : closeMenu()));
  $('menu').addEventListener('keydown', menuKeys);
  // A press anywhere outside the menu and its button closes it.
  document.addEventListener('mousedown', (e) => {
    const menu = $('menu');
    if (menu && !menu.hidden && !menu.contains(e.target) && !$('menuBtn').contains(e.target)) closeMenu();
  });
}
