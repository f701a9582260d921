// The slim bar above a session's picture: what technicians reach for most, one click away (the
// menu keeps everything). In full screen it hides at the top edge and comes down while the
// pointer is there, so it stays reachable where the page's own menu is not.
import { confirmEnd } from './dialogs.js';
import { el } from './dom.js';
import { T } from './texts.js';

// Entries ({text, enabled, act, pressed, danger}) for session s, computed from what it last knew.
export function barItems(s) {
  const on = s.connected;
  const items = [
    { text: T.fullscreenEntry, enabled: on, act: () => s.fullscreen() },
    { text: s.actualSize ? T.fitToWindow : T.actualSize, enabled: on, act: () => s.setActualSize(!s.actualSize) },
  ];
  if (s.displays > 1)
    items.push({ text: T.switchDisplay(s.display, s.displays), enabled: on, act: () => s.ctl({ t: 'display', i: (s.display + 1) % s.displays }) });
  items.push({ text: T.secureAttention, title: T.secureAttentionTitle, enabled: on, act: () => s.secureAttention() });
  if (on && s.perm.files) items.push({ text: T.sendFile, enabled: true, act: () => s.pickFiles() });
  // While recording (once the remote computer said its user knows), a mark that cannot be missed;
  // pressing it stops.
  if (s.recording?.recorder) items.push({ text: '● ' + T.recordingMark, title: T.stopRecording, enabled: true, rec: true, act: () => s.toggleRecording() });
  items.push({ text: T.endSession, enabled: true, danger: true,
    act: async () => { if (!on || await confirmEnd(T.confirmEnd(s.label()))) s.end(); } });
  return items;
}

export function renderBar(s, bar) {
  bar.replaceChildren(...barItems(s).map((it) => el('button', {
    type: 'button', class: 'bar__btn' + (it.danger ? ' bar__btn--danger' : '') + (it.rec ? ' bar__btn--rec' : ''),
    disabled: !it.enabled, title: it.title, onclick: () => it.act(),
  }, it.text)));
}

// Keys pressed on the bar's buttons belong to the bar, not to the remote computer.
export function newBar() {
  const bar = el('div', { class: 'bar', role: 'toolbar', 'aria-label': T.barLabel });
  for (const type of ['keydown', 'keyup']) bar.addEventListener(type, (e) => e.stopPropagation());
  return bar;
}
