// The page's viewer sessions and which view is shown: the home view or one session's tab.
import { confirmEnd } from './dialogs.js';
import { $, el } from './dom.js';
import { Session } from './session.js';
import { T } from './texts.js';

export const sessions = new Map();  // remote identity -> Session, in tab order
export let current = 'home';        // "home" or the identity of the session shown

// "repaint": the view changed or a session connected, so the page repaints from the last state.
export const views = new EventTarget();

const ICON_CLOSE = '<svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true"><path d="M4 4l8 8M12 4l-8 8" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/></svg>';

export const currentSession = () => sessions.get(current);

// A session that exists already is only brought to the front.
export function startSession(id, name) {
  if (!sessions.has(id)) addSession(new Session(id, name));
  show(id);
}

// From the connect field: the tab opens once the server has taken the request (then `opened`). An
// identity the server has never heard of is a typing mistake: no tab, and `unknown` gets the text
// to show beside the field.
const asking = new Set();  // identities whose first request is on its way, tab not yet open

export function connectTo(id, name, { opened, unknown }) {
  if (sessions.has(id)) {
    show(id);
    return;
  }
  if (asking.has(id)) return;
  asking.add(id);
  const s = new Session(id, name);
  s.addEventListener('asked', (e) => {
    asking.delete(id);
    if (!e.detail.ok && e.detail.error === 'destino') {
      s.hangUp();
      unknown(T.requestFailed('destino'));
      return;
    }
    addSession(s);
    show(id);
    opened();
  }, { once: true });
}

function addSession(s) {
  s.addEventListener('change', renderTabs);
  s.addEventListener('connect', () => {
    renderTabs();
    views.dispatchEvent(new Event('repaint'));
  });
  s.addEventListener('end', () => {
    sessions.delete(s.id);
    show('home');
  });
  sessions.set(s.id, s);
  $('sessions').append(s.root);
}

export function show(which) {
  current = which;
  $('home').hidden = which !== 'home';
  $('historyView').hidden = true;  // a tab chosen leaves the history
  $('sessions').hidden = which === 'home';
  for (const [id, s] of sessions) s.root.hidden = id !== which;
  renderTabs();
  currentSession()?.viewer.focus();
  views.dispatchEvent(new Event('repaint'));
}

// A live session is not ended by one stray click on its tab's cross.
async function closeTab(s) {
  if (!s.connected || await confirmEnd(T.confirmEnd(s.label()))) s.end();
}

export function renderTabs() {
  const tab = (which, label, ...extra) => el('button', {
    class: 'tab' + (current === which ? ' tab--current' : ''), type: 'button', title: label,
    'aria-current': current === which ? 'page' : false, onclick: () => show(which),
  }, extra[0], el('span', { class: 'tab__label' }, label), ...extra.slice(1));
  const strip = $('tabs');
  if (!strip) return;  // the page was cleared on quitting
  const items = [tab('home', T.homeTab)];
  for (const [id, s] of sessions) {
    const label = s.label();
    items.push(el('div', { class: 'tabwrap' },
      tab(id, label, el('span', { class: 'tab__dot' + (s.connected ? ' tab__dot--on' : '') }),
        s.transferring ? el('span', { class: 'tab__transfer', title: T.transferring, 'aria-label': T.transferring }, '⇅') : null),
      el('button', { class: 'tab__close', type: 'button', 'aria-label': T.endSessionWith(label),
        title: T.endSessionWith(label), html: ICON_CLOSE, onclick: () => closeTab(s) })));
  }
  strip.replaceChildren(...items);
  placeTransfers();
}

// Each transfer under way where it can be seen: in its viewer when that tab is shown (full screen
// included), in the page's list from the home view, the history or another tab.
function placeTransfers() {
  const elsewhere = [];
  for (const [id, s] of sessions) {
    s.transferWho.textContent = s.label();
    s.transferCancel.setAttribute('aria-label', T.cancelTransferOf(s.label()));
    if (!s.transferring) s.transferRow.remove();
    else if (id === current) { if (s.transferRow.parentNode !== s.viewer) s.viewer.append(s.transferRow); }
    else elsewhere.push(s.transferRow);
  }
  const list = $('transfers');
  list.replaceChildren(...elsewhere);
  list.hidden = !elsewhere.length;
}
