// The modal dialogs. Two are shown by the state: the access prompt (someone asks to control this
// computer) and first-run setup; a pending prompt always hides setup. The third asks before a
// click ends live sessions.
import { post } from './api.js';
import { $ } from './dom.js';
import { state } from './state.js';
import { T } from './texts.js';

let promptShown = null;  // reqId of the request the prompt was opened for
let countdown = null;     // redraws the time left each second while the prompt is open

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
    clearInterval(countdown);
    return;
  }
  if (p.reqId === promptShown) return;
  showTimeLeft(Number(p.left));
  promptShown = p.reqId;
  $('promptWho').textContent = T.promptWho(p.name);
  $('promptId').textContent = T.promptId(p.from);
  $('promptFiles').checked = true;
  $('promptAdmin').checked = true;
  overlay.hidden = false;
  $('promptNo').focus();
  markSeen();
}

// "Responda em N s", counted down from what the program said was left; nothing from a program
// that does not say.
function showTimeLeft(left) {
  clearInterval(countdown);
  const line = $('promptLeft');
  line.hidden = !(left > 0);
  if (line.hidden) return;
  const end = performance.now() + left;
  const draw = () => { line.textContent = T.timeLeft(Math.max(0, Math.ceil((end - performance.now()) / 1000))); };
  draw();
  countdown = setInterval(draw, 1000);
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
  clearInterval(countdown);
  post('prompt', { reqId: state.prompt.reqId, accept, files: $('promptFiles').checked, admin: $('promptAdmin').checked });
}

async function runSetup() {
  const button = $('setupOk');
  button.disabled = true;
  const reply = await post('setup', { shortcut: $('setupShortcut').checked, autostart: $('setupAutostart').checked });
  button.disabled = false;
  $('setupMsg').textContent = reply.ok ? '' : T.setupFailed(reply.error);
}

let confirmed = null;  // settles the open confirmation, if any

// "Encerrar" or not: resolves true only for that button; "Cancelar", Escape and a second question
// resolve false.
export function confirmEnd(text) {
  confirmed?.(false);
  $('confirmText').textContent = text;
  $('confirmOverlay').hidden = false;
  $('confirmNo').focus();
  return new Promise((resolve) => {
    confirmed = (yes) => {
      confirmed = null;
      $('confirmOverlay').hidden = true;
      resolve(yes);
    };
  });
}

export function bindDialogs() {
  $('confirmYes').addEventListener('click', () => confirmed?.(true));
  $('confirmNo').addEventListener('click', () => confirmed?.(false));
  $('confirmOverlay').addEventListener('keydown', (e) => { if (e.key === 'Escape') confirmed?.(false); });
  $('promptYes').addEventListener('click', () => answerPrompt(true));
  $('promptNo').addEventListener('click', () => answerPrompt(false));
  $('setupOk').addEventListener('click', runSetup);
  window.addEventListener('focus', markSeen);
}
