// The support edition's recent devices on the home view: one row per remembered computer, to
// connect with one click, rename (double click) or forget. The program keeps the list; the page
// posts what the user does and shows what the next state says.
import { post } from './api.js';
import { $, el } from './dom.js';
import { sessions, show, startSession } from './tabs.js';
import { T, fmtId } from './texts.js';

const ICON_MONITOR = '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="3" y="4" width="18" height="12" rx="2"/><path d="M9 20h6M12 16v4"/></svg>';

export function renderDevices(devices) {
  const list = $('devices');
  if (list.querySelector('[contenteditable="true"]')) return;  // a state must not destroy an edit
  if (!devices.length) {
    list.replaceChildren(el('p', { class: 'empty' }, T.noDevices));
    return;
  }
  list.replaceChildren(...devices.map(deviceRow));
}

function deviceRow(d) {
  const open = sessions.has(d.id);
  const name = el('div', { class: 'sv-device__name', title: T.renameHint }, d.name || T.unnamed);
  name.addEventListener('dblclick', () => renameDevice(name, d));
  const [statusText, online] = open ? [T.deviceConnected, true] : d.online ? [T.online, true] : [T.offline, false];
  return el('div', { class: 'sv-device' + (open ? ' sv-device--active' : '') },
    el('div', { class: 'sv-device__thumb', html: ICON_MONITOR }),
    el('div', { class: 'sv-device__main' }, name, el('div', { class: 'sv-device__id' }, fmtId(d.id))),
    el('span', { class: 'sv-status ' + (online ? 'sv-status--online' : 'sv-status--offline') }, statusText),
    el('div', { class: 'sv-device__actions' },
      open
        ? el('button', { class: 'sv-btn sv-btn--sm', type: 'button', onclick: () => show(d.id) }, T.open)
        : el('button', { class: 'sv-btn sv-btn--sm sv-btn--accent', type: 'button', disabled: !d.online,
          onclick: () => startSession(d.id, d.name || '') }, T.connect),
      el('button', { class: 'link', type: 'button', 'aria-label': T.removeLabel(d.name || fmtId(d.id)),
        onclick: () => post('devices', { op: 'delete', id: d.id }) }, T.remove)));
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
