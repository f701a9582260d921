// The home view of both editions: this computer's identity and status, the settings, the banner of
// technicians controlling it and, in the support edition, the connect field and the recent
// devices. render() repaints the whole page from the last state, dialogs included.
import { post } from './api.js';
import { renderDevices } from './devices.js';
import { renderDialogs } from './dialogs.js';
import { $, el } from './dom.js';
import { state } from './state.js';
import { connectTo } from './tabs.js';
import { T, fmtId } from './texts.js';

const ID_PATTERN = /^[1-9]\d{8}$/;

export function setStatus(online, text) {
  const s = $('status');
  s.className = 'sv-status ' + (online ? 'sv-status--online' : 'sv-status--offline');
  s.textContent = text;
}

// The markup's texts name Windows; each carries in data-linux the words for any other system.
function systemWords(os) {
  for (const node of document.querySelectorAll('[data-linux]')) {
    node.dataset.windows ??= node.textContent;
    const text = os === 'windows' ? node.dataset.windows : node.dataset.linux;
    if (node.textContent !== text) node.textContent = text;
  }
}

export function render() {
  if (!state) return;
  systemWords(state.os);
  const support = state.edition === 'suporte';
  const brand = $('brand');
  const logo = support ? 'mark.png' : 'logo.png';
  if (brand.getAttribute('src') !== logo) brand.setAttribute('src', logo);
  brand.classList.toggle('brand--full', !support);
  brand.hidden = false;
  $('edition').textContent = support ? T.support : T.client;
  $('edition').hidden = false;

  $('myId').textContent = state.id ? fmtId(state.id) : T.noId;
  $('copyBtn').disabled = !state.id;
  // During a session "ready to receive access" would be wrong: the status says who is in.
  const hosted = Array.isArray(state.hosted) ? state.hosted : [];
  if (hosted.length) setStatus(true, T.inSession(hosted.map((h) => h.name)));
  else if (state.online) setStatus(true, T.ready);
  else setStatus(false, T.noServer);

  $('connectCard').hidden = !support;
  // Without the server no request can leave: the field says so rather than a tab failing later.
  $('connectBtn').disabled = !state.online;
  $('offlineNote').hidden = !!state.online;
  $('devicesSection').hidden = !support;
  $('tabs').hidden = !support;
  $('hint').textContent = support ? T.hintSupport : T.hintClient;
  $('hint').hidden = hosted.length > 0;
  $('myNameHint').hidden = !support;

  $('optBackground').checked = !!state.background;
  $('optAutostart').checked = !!state.autostart;
  $('optRecordRow').hidden = !support;
  $('optRecord').checked = state.record === true;
  const name = $('myName');
  if (document.activeElement !== name) name.value = state.name || '';  // typing is never overwritten
  $('versionLine').textContent = T.version(state.version, state.elevated);

  const alert = $('alert');
  alert.hidden = typeof state.alert !== 'string' || !state.alert;
  alert.textContent = alert.hidden ? '' : state.alert;
  renderBanner();
  renderDialogs();
  if (support) renderDevices(Array.isArray(state.devices) ? state.devices : []);
}

const SHOWN_TRANSFERS = 5;

// The files a hosted session moved, newest first: the one arriving, the latest few done, and how
// many came before them.
function transfers(h) {
  const all = Array.isArray(h.transfers) ? h.transfers : [];
  const list = all.slice(-SHOWN_TRANSFERS).reverse();
  const arriving = h.receiving && typeof h.receiving === 'object' ? h.receiving : null;
  if (!list.length && !arriving) return null;
  const earlier = all.length - list.length;
  return el('ul', { class: 'banner__files' },
    arriving ? el('li', { class: 'sv-id__label banner__receiving' }, T.receiving(arriving)) : null,
    ...list.map((t) =>
    el('li', { class: t.ok ? 'sv-id__label' : 'sv-id__label banner__file--failed' }, T.transfer(t))),
  earlier > 0 ? el('li', { class: 'sv-id__label banner__more' }, T.moreTransfers(earlier)) : null);
}

// Sessions the technician ended, by identity: their card stays a few seconds to say so.
const endedCards = new Map();
const ENDED_SHOWN_MS = 5000;

export function endedByTechnician(peer, name) {
  clearTimeout(endedCards.get(peer)?.timer);
  const timer = setTimeout(() => {
    endedCards.delete(peer);
    if (state) renderBanner();
  }, ENDED_SHOWN_MS);
  endedCards.set(peer, { name, timer });
  if (state) renderBanner();
}

function endedCard(peer, { name }) {
  return el('div', { class: 'banner__entry' },
    el('div', {},
      el('p', { class: 'sv-prompt__who' }, T.technician(name)),
      el('p', { class: 'sv-id__label' }, T.endedByTechnician)));
}

function renderBanner() {
  const hosted = Array.isArray(state.hosted) ? state.hosted : [];
  const ended = [...endedCards].filter(([peer]) => !hosted.some((h) => h.peer === peer));
  const banner = $('hostedBanner');
  banner.hidden = hosted.length === 0 && ended.length === 0;
  banner.replaceChildren(...ended.map(([peer, card]) => endedCard(peer, card)), ...hosted.map((h) => el('div', { class: 'banner__entry' },
    el('div', {},
      el('p', { class: 'sv-prompt__who' }, T.hostedBy(h.name)),
      el('p', { class: 'sv-id__label' }, T.hostedDetail(h)),
      h.recording === true ? el('p', { class: 'banner__recording' }, T.recordingNotice) : null,
      typeof h.verification === 'string'
        ? el('p', { class: 'sv-id__label banner__code' },
          h.verification ? T.hostedVerification(h.verification) : T.verificationUnavailable) : null,
      transfers(h)),
    el('button', { class: 'sv-btn sv-btn--danger', type: 'button', onclick: () => post('end', { peer: h.peer }) },
      T.endSession))));
}

let copyTimer = null;
async function copyId() {
  const digits = String(state?.id || '').replace(/\D/g, '');
  if (!digits) return;
  try {
    await navigator.clipboard.writeText(digits);
  } catch {
    return;  // refused: the identity stays on screen, selectable
  }
  const button = $('copyBtn');
  button.textContent = T.copied;
  clearTimeout(copyTimer);
  copyTimer = setTimeout(() => { button.textContent = T.copyId; }, 1500);
}

function connectClicked() {
  const id = $('remoteId').value.replace(/\D/g, '');
  const msg = $('connectMsg');
  if (!ID_PATTERN.test(id)) {
    msg.textContent = T.badId;
    return;
  }
  if (state && id === state.id) {
    msg.textContent = T.ownId;
    return;
  }
  msg.textContent = '';
  const device = (state?.devices || []).find((d) => d.id === id);
  connectTo(id, device?.name || '', {
    opened: () => { $('remoteId').value = ''; },
    unknown: (text) => { msg.textContent = text; },
  });
}

// The page never changes a setting itself: the next state shows what the program kept.
export function bindHome() {
  $('copyBtn').addEventListener('click', copyId);
  $('optBackground').addEventListener('change', (e) => post('settings', { background: e.target.checked }));
  $('optAutostart').addEventListener('change', (e) => post('settings', { autostart: e.target.checked }));
  $('optRecord').addEventListener('change', (e) => post('settings', { record: e.target.checked }));
  $('myName').addEventListener('change', (e) => post('settings', { name: e.target.value }));
  $('remoteId').addEventListener('input', (e) => { e.target.value = fmtId(e.target.value).slice(0, 11); });
  $('remoteId').addEventListener('keydown', (e) => { if (e.key === 'Enter') $('connectBtn').click(); });
  $('connectBtn').addEventListener('click', connectClicked);
}
