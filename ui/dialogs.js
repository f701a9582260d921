// The two modal dialogs, both shown by the state: the access prompt (someone asks to control this
// computer) and first-run setup. A pending prompt always hides setup.
import { post } from './api.js';
import { $ } from './dom.js';
import { state } from './state.js';
import { T } from './texts.js';

let promptShown = null;  // reqId of the request the prompt was opened for

export function renderDialogs() {
  renderPrompt();
  $('setupOverlay').hidden = !(state.setup && !state.prompt);
}

// A prompt already on screen is left alone, so the user's ticks survive repeated states.
function renderPrompt() {
  const p = state.prompt;
  const overlay = $('promptOverlay');
  if (!p) {
    overlay.hidden = true;
    promptShown = null;
    return;
  }
  if (p.reqId === promptShown) return;
  promptShown = p.reqId;
  $('promptWho').textContent = T.promptWho(p.name);
  $('promptId').textContent = T.promptId(p.from);
  $('promptFiles').checked = true;
  $('promptAdmin').checked = true;
  overlay.hidden = false;
  $('promptNo').focus();
  markSeen();
}

// Seen only once somebody can actually see it; otherwise the program asks with a system box.
export function markSeen() {
  if (state?.prompt && document.hasFocus() && document.visibilityState === 'visible')
    post('seen', { reqId: state.prompt.reqId });
}

// Hidden at once; the overlay comes back only for a request with another reqId.
function answerPrompt(accept) {
  const overlay = $('promptOverlay');
  if (!state?.prompt || overlay.hidden) return;
  overlay.hidden = true;
  post('prompt', { reqId: state.prompt.reqId, accept, files: $('promptFiles').checked, admin: $('promptAdmin').checked });
}

async function runSetup() {
  const button = $('setupOk');
  button.disabled = true;
  const reply = await post('setup', { shortcut: $('setupShortcut').checked, autostart: $('setupAutostart').checked });
  button.disabled = false;
  $('setupMsg').textContent = reply.ok ? '' : T.setupFailed(reply.error);
}

export function bindDialogs() {
  $('promptYes').addEventListener('click', () => answerPrompt(true));
  $('promptNo').addEventListener('click', () => answerPrompt(false));
  $('setupOk').addEventListener('click', runSetup);
  window.addEventListener('focus', markSeen);
}
