// The support edition's recent devices on the home view: one row per remembered computer, to
// connect with one click, rename (the pencil or a double click) or forget (undone within 5 s). The
// program keeps the list; the page posts what the user does and shows what the next state says.
import { post } from './api.js';
import { $, el } from './dom.js';
import { sessions, show, startSession } from './tabs.js';
import { T, fmtId } from './texts.js';

const ICON_PENCIL = '<svg viewBox="0 0 16 16" width="14" height="14" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linejoin="round" aria-hidden="true"><path d="M10.5 2.5l3 3L5 14H2v-3z"/></svg>';
const UNDO_MS = 5000;

// Rows removed and not yet forgotten, by identity: the removal is posted only once its undo is
// out of reach.
const removing = new Map();
let shown = [];  // the devices last drawn, for redrawing when an undo runs out

const ICON_MONITOR = '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="3" y="4" width="18" height="12" rx="2"/><path d="M9 20h6M12 16v4"/></svg>';

export function renderDevices(devices) {
  shown = devices;
  const list = $('devices');
  if (list.querySelector('[contenteditable="true"]')) return;  // a state must not destroy an edit
  if (!devices.length) {
    list.replaceChildren(el('p', { class: 'empty' }, T.noDevices));
    return;
  }
  list.replaceChildren(...devices.map((d) => removing.has(d.id) ? removedRow(d) : deviceRow(d)));
}

function remove(d) {
  removing.set(d.id, setTimeout(() => {
    removing.delete(d.id);
    post('devices', { op: 'delete', id: d.id });
  }, UNDO_MS));
  renderDevices(shown);
}

function undo(d) {
  clearTimeout(removing.get(d.id));
  removing.delete(d.id);
  renderDevices(shown);
}

function removedRow(d) {
  return el('div', { class: 'sv-device sv-device--removed' },
    el('div', {}),
    el('div', { class: 'sv-device__main sv-muted' }, T.removed(d.name || fmtId(d.id))),
    el('span', {}),
    el('div', { class: 'sv-device__actions' },
      el('button', { class: 'sv-btn sv-btn--sm', type: 'button', onclick: () => undo(d) }, T.undo)));
}

function deviceRow(d) {
  const open = sessions.has(d.id);
  const name = el('div', { class: 'sv-device__name', title: T.renameHint }, d.name || T.unnamed);
  name.addEventListener('dblclick', () => renameDevice(name, d));
  const pencil = el('button', { class: 'iconbtn iconbtn--sm', type: 'button', title: T.rename,
    'aria-label': T.rename, html: ICON_PENCIL, onclick: () => renameDevice(name, d) });
  const [statusText, online] = open ? [T.deviceConnected, true] : d.online ? [T.online, true] : [T.offline, false];
  return el('div', { class: 'sv-device' + (open ? ' sv-device--active' : '') },
    el('div', { class: 'sv-device__thumb', html: ICON_MONITOR }),
    el('div', { class: 'sv-device__main' }, el('div', { class: 'sv-device__title' }, name, pencil),
      el('div', { class: 'sv-device__id' }, fmtId(d.id) + T.lastAccess(d.last, Date.now() / 1000))),
    el('span', { class: 'sv-status ' + (online ? 'sv-status--online' : 'sv-status--offline') }, statusText),
    el('div', { class: 'sv-device__actions' },
      open
        ? el('button', { class: 'sv-btn sv-btn--sm', type: 'button', onclick: () => show(d.id) }, T.open)
        : el('button', { class: 'sv-btn sv-btn--sm sv-btn--accent', type: 'button', disabled: !d.online,
          onclick: () => startSession(d.id, d.name || '') }, T.connect),
      el('button', { class: 'link', type: 'button', 'aria-label': T.removeLabel(d.name || fmtId(d.id)),
        onclick: () => remove(d) }, T.remove)));
}

// Enter commits, Escape restores; either way, or on leaving the field, the trimmed name is posted
// (the previous one when it is left blank). The row stays until the next state redraws it, so it
// may be edited again before that: the committed name is kept on the row's device, and each edit's
// listeners go when it ends (a finished edit's Enter/Escape handler would otherwise end the next).
function renameDevice(node, d) {
  if (node.isContentEditable) return;
  const previous = d.name || '';
  node.textContent = previous;  // a nameless device starts empty, not with "Sem nome"
  node.contentEditable = 'true';
  node.focus();
  const range = document.createRange();
  range.selectNodeContents(node);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  const edit = new AbortController();
  const finish = (cancel) => {
    edit.abort();
    if (cancel) node.textContent = previous;
    d.name = node.textContent.trim() || previous;
    node.removeAttribute('contenteditable');
    node.textContent = d.name || T.unnamed;
    post('devices', { op: 'rename', id: d.id, name: d.name });
  };
  node.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== 'Escape') return;
    e.preventDefault();
    finish(e.key === 'Escape');
    node.blur();
  }, { signal: edit.signal });
  node.addEventListener('blur', () => finish(false), { signal: edit.signal });
}
