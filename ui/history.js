// The history view of both editions, reached from the home view: what happened with each device
// (sessions, files, elevation, blocks, recordings), newest first, filtered by device, in the
// reader's local time, and exported as CSV. The program keeps the events (api/history); in the
// support edition this page posts the ones only it sees happen (remember).
import { post } from './api.js';
import { toCSV } from './csv.js';
import { $, el } from './dom.js';
import { state } from './state.js';
import { T } from './texts.js';

let events = [];    // as the program last listed them, newest first, and those heard of since
let filter = '';    // the identity shown alone, or '' for every device
let listed = 0;     // how many of the listed events the program's process had added
let seen = new Set(); // the numbers of the events heard of since, above `listed`
let listing = null; // the events heard of while a listing is on its way, with their numbers

// One event of viewer session s, recorded by this page's own program; `options` as post's.
export function remember(s, kind, fields, options) {
  post('history', { op: 'add', peer: s.id, name: s.name, kind, ...fields }, options);
}

const two = (n) => String(n).padStart(2, '0');
// "2027-01-04 16:30:05" in the reader's time zone: sorts as text, and reads the same everywhere.
export function csvTime(seconds) {
  const d = new Date(seconds * 1000);
  return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' +
    two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
}

const shownTime = (seconds) => new Date(seconds * 1000).toLocaleString('pt-BR');

const matching = (list, peer) => peer ? list.filter((e) => e.peer === peer) : list;

// The CSV of the events given, one row each, in their order.
export function historyCSV(list, support) {
  return toCSV([T.historyCsvColumns, ...list.map((e) => [
    csvTime(Number(e.time) || 0), String(e.peer ?? ''), String(e.name ?? ''), T.historyEvent(e, support),
    typeof e.file === 'string' ? e.file : '', Number.isInteger(e.size) ? e.size : '', T.historyResult(e.ok, e.cancelled),
    e.kind === 'sessionStart' ? T.historyGrant(e) : '',
  ])]);
}

// Every device the events name, each under the latest name it had (the list is newest first).
function devices(list) {
  const names = new Map();
  for (const e of list) if (!names.has(e.peer)) names.set(e.peer, String(e.name ?? ''));
  return [...names];
}

function renderFilter(support) {
  const select = $('historyFilter');
  const known = devices(events);
  if (filter && !known.some(([peer]) => peer === filter)) filter = '';
  select.replaceChildren(el('option', { value: '' }, T.historyAll),
    ...known.map(([peer, name]) => el('option', { value: peer, selected: peer === filter }, T.historyDeviceLabel(name, peer))));
  select.value = filter;
  renderTable(support);
}

function renderTable(support) {
  const shown = matching(events, filter);
  $('historyEmpty').hidden = shown.length > 0;
  $('historyTable').hidden = shown.length === 0;
  $('historyRows').replaceChildren(...shown.map((e) => el('tr', {},
    el('td', {}, shownTime(Number(e.time) || 0)),
    el('td', {}, T.historyDeviceLabel(String(e.name ?? ''), e.peer)),
    el('td', {}, T.historyEvent(e, support)),
    el('td', {}, T.historyDetail(e)))));
}

const support = () => state?.edition === 'suporte';

const isEvent = (e) => e && typeof e === 'object' && typeof e.peer === 'string';

// Lists the events while the view is open: when it opens, and when the page's event stream
// (re)connects, to this process or to one restarted (whose numbers begin again), and may have
// missed some meanwhile.
export async function refreshHistory() {
  if ($('historyView').hidden) return;
  const heard = listing = [];
  const reply = await post('history');
  if (listing === heard) listing = null;
  if (reply.ok !== true || !Array.isArray(reply.events)) return;
  listed = Number(reply.added) || 0;
  // What was heard of while the list was on its way and is not in it goes on top.
  const later = heard.filter(([n]) => n > listed);
  seen = new Set(later.map(([n]) => n));
  later.reverse();
  events = [...later.map(([, e]) => e), ...reply.events.filter(isEvent)];
  renderFilter(support());
}

// An event the program just added (its event stream's "history"): on top of an open view.
export function heardHistory(number, event) {
  if ($('historyView').hidden || !isEvent(event)) return;
  if (listing) return void listing.push([number, event]);
  if (number <= listed || seen.has(number)) return;  // in the list already
  seen.add(number);
  events = [event, ...events];
  renderFilter(support());
}

export function showHistory(on) {
  $('historyView').hidden = !on;
  $('home').hidden = on;
  if (on) refreshHistory();
}

function exportCSV() {
  const blob = new Blob([historyCSV(matching(events, filter), support())], { type: 'text/csv;charset=utf-8' });
  const url = URL.createObjectURL(blob);
  el('a', { href: url, download: 'historico-acesso-remoto.csv' }).click();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

export function bindHistory() {
  $('historyBtn').addEventListener('click', () => showHistory(true));
  $('historyBack').addEventListener('click', () => showHistory(false));
  $('historyExport').addEventListener('click', exportCSV);
  $('historyFilter').addEventListener('change', (e) => {
    filter = e.target.value;
    renderTable(support());
  });
}
