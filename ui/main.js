// Acesso Remoto's page: the home view of both editions, the access prompt, first-run setup and, in
// the support edition, one viewer session per tab. It talks only to the local program (api.js); the
// remote computer is reached by the browser's own WebRTC (connection.js). This module is the glue:
// it binds the markup's handlers and hands the program's events to the modules that act on them.
import { openEvents, post } from './api.js';
import { bindDialogs, confirmEnd } from './dialogs.js';
import { el } from './dom.js';
import { bindHistory, heardHistory, refreshHistory } from './history.js';
import { bindHome, endedByTechnician, render, setStatus } from './home.js';
import { bindMenu, closeMenu } from './menu.js';
import { setState, state } from './state.js';
import { currentSession, renderTabs, sessions, views } from './tabs.js';
import { T } from './texts.js';

let events = null;

function onEvent(m) {
  if (m.kind === 'state') {
    setState(m);
    render();
  } else if (m.kind === 'history') {
    heardHistory(Number(m.number), m.event);
  } else if (m.kind === 'signal') {
    sessions.get(m.from)?.onSignal(m.msg, m.name);
  } else if (m.kind === 'hotkey') {
    currentSession()?.hotkey(m.vk, m.ext, m.down);
  } else if (m.kind === 'ended') {
    endedByTechnician(String(m.peer ?? ''), typeof m.name === 'string' ? m.name : '');
  }
}

async function quitApp() {
  closeMenu();
  // Quitting ends every live session: the ones this page views and the ones hosted here.
  const live = [...sessions.values()].filter((s) => s.connected).length +
    (Array.isArray(state?.hosted) ? state.hosted.length : 0);
  if (live && !await confirmEnd(T.confirmQuit(live))) return;
  await post('quit');
  events?.close();
  // The remote computers would otherwise go on streaming to a page that shows nothing.
  for (const s of sessions.values()) s.hangUp();
  document.body.replaceChildren(el('p', { class: 'empty' }, T.quitted));
}

bindDialogs();
bindHome();
bindHistory();
bindMenu(quitApp);
views.addEventListener('repaint', render);
// Files dropped anywhere but a connected viewer are refused, never opened in place of the page.
window.addEventListener('dragover', (e) => {
  e.preventDefault();
  if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
});
window.addEventListener('drop', (e) => e.preventDefault());
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement) for (const s of sessions.values()) s.leftFullscreen();
});
window.addEventListener('beforeunload', () => {
  for (const s of sessions.values()) {
    s.recording?.abandon();
    s.ctl({ t: 'bye' });
    s.left(true);
  }
});
renderTabs();
events = openEvents(onEvent, () => setStatus(false, T.programClosed), refreshHistory);
