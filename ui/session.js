// One viewer session: the tab of the support edition's page that asks a remote computer for access,
// connects to it (connection.js), shows its screen (screen.js) and forwards input (input.js). The
// session outlives its connections: "Tentar de novo" and a remote restart each make a new one, and
// the old one, once closed, is never heard from again.
//
// Events, for the tab strip: "change" (the label or the connected dot may have changed), "connect"
// (the control channel opened: the page repaints too), "end" (the technician closed the session),
// "asked" (the server's reply to an access request, as detail).
import { post, postBytes } from './api.js';
import { newBar, renderBar } from './bar.js';
import { Recording } from './recording.js';
import { Connection } from './connection.js';
import { $, el } from './dom.js';
import { abandonRx, cancelPull, onFileMsg, startPull } from './download.js';
import { remember } from './history.js';
import { Input } from './input.js';
import { Screen } from './screen.js';
import { state } from './state.js';
import { T, fmtId } from './texts.js';
import { pump } from './upload.js';
import { isFingerprint, newProof, verificationCode, vouchedKey } from './verification.js';

// Pulled files go to the local program's save endpoint, which keeps them in the history under
// the device they came from.
const storeFor = (s) => (query, body) =>
  postBytes('save', query + '&peer=' + s.id + '&pname=' + encodeURIComponent(s.name), body);

const ANSWER_MS = 70000;  // from the access request to the remote user's answer
// How long a goodbye may take to leave before the connection closes anyway.
const BYE_LINGER_MS = 2000;
// How long the receipt of a drawn screen message waits for others to tell of with it.
const RECEIPT_MS = 5;
// How often a transfer's progress is drawn at most.
const PROGRESS_MS = 100;
// A host that says it is alive once a second and then says nothing for this long has a picture
// that is no longer live: the viewer dims it.
const STALE_MS = 2000;
// For this long after the technician's own pointer moved, the remote one is the technician's.
const POINTER_QUIET_MS = 1000;
// A remote program answers Ctrl+Alt+Del, and a recording asked for, at once; one silent this long
// is of a version that does not know the message.
const CONTROL_REPLY_MS = 3000;

// The waiting panel's text for each reason a connection gives up.
const GAVE_UP = { failed: T.directBlocked, negotiation: T.negotiation, server: T.server, timeout: T.direct, mismatch: T.verificationFailed };

export class Session extends EventTarget {
  constructor(id, name) {
    super();
    this.id = id;
    this.name = name || '';
    this.own = '';              // the name the remote computer gives itself in its messages
    this.connected = false;     // the control channel is open
    this.verification = '';     // this connection's verification code once worked out; false: none can be
    this.proof = null;          // this request's certificate and the commitment to it (verification.js)
    this.promised = '';         // the remote computer's certificate, as its accept named it
    this.key = '';              // the remote computer's long-lived key, when its accept vouched with it
    this.keyChanged = false;    // that key is not the one this device list remembers
    this.vetting = false;       // an accept's key is being checked
    this.closed = false;        // ended by the technician: final
    this.perm = { files: false, admin: false, elevated: false, blocked: false };
    this.displays = 1;
    this.display = 0;
    this.actualSize = false;    // the picture at 100 %, scrolled, instead of fitted to the window
    this.recording = null;      // the Recording asked for or under way
    this.hostRecords = false;   // the remote computer tells its user about a recording (it says "alive")
    this.autoRecorded = false;  // this connection's automatic recording was started
    this.conn = null;           // the current Connection, if any
    this.timer = null;          // the answer watchdog
    this.restarting = false;    // the remote program restarts as administrator
    this.retry = null;          // the next request while it restarts
    this.toastTimer = null;     // clears a message from the bubble
    this.progress = null;       // a transfer's progress not drawn yet
    this.progressTimer = null;  // the next drawing of progress
    this.transferring = false;  // a transfer is under way: its line shows, with "Cancelar"
    this.cancelSend = null;     // stops the sending loop's files, while it runs (upload.js)
    this.queue = [];            // files waiting to be sent
    this.sending = false;       // the sending loop runs
    this.acks = new Map();      // file uploads waiting for the remote side's word
    this.pull = null;           // the pull the technician started, while it runs
    this.pullStale = false;     // a pull ended here whose last messages are still to come
    this.rx = null;             // the file being pulled, if any
    this.save = Promise.resolve();  // every save request of the pulled files so far
    this.saveFailed = 0;        // pulled files of this pull that could not be saved
    this.asked = 0;             // numbers the access requests, so a stale reply is recognised
    this.waiting = false;       // a request is out and unanswered
    this.heard = 0;             // when the connection last brought anything (performance.now())
    this.staleTimer = null;     // looks for a picture gone quiet
    this.sasTimer = null;       // waits for the answer to Ctrl+Alt+Del
    this.recordTimer = null;    // waits for the answer to a recording asked for early
    this.logged = false;        // this connection's start is in the history: its end goes there too
    this.store = storeFor(this);
    this.build();
    this.input = new Input(this);
    this.request();
  }

  label() { return this.name || fmtId(this.id); }

  build() {
    this.screen = new Screen();
    this.wait = el('div', { class: 'wait' });
    this.toast = el('div', { class: 'toast', role: 'status' });
    this.stale = el('div', { class: 'stale', hidden: true }, el('p', {}, T.stale));
    this.bar = newBar();
    this.remotePointer = el('div', { class: 'remote-pointer', hidden: true });
    this.viewer = el('div', { class: 'viewer', tabindex: '0', 'aria-label': T.screenOf(this.label()) },
      el('div', { class: 'bar__handle' }), this.bar, this.screen.canvas, this.remotePointer, this.stale, this.wait,
      this.toast);
    // Whatever changes the session's label, connection or permissions changes its bar.
    this.addEventListener('change', () => renderBar(this, this.bar));
    this.addEventListener('connect', () => renderBar(this, this.bar));
    this.root = el('section', { class: 'session', hidden: true }, this.viewer);
    // The transfer under way, with its "Cancelar": in the viewer while its tab is shown, in the
    // page's own list from every other view (tabs.js places it).
    this.transferWho = el('span', { class: 'transfer__who' });
    this.transferText = el('span', { class: 'transfer__text' });
    this.transferCancel = el('button', { class: 'sv-btn sv-btn--sm', type: 'button', onclick: () => this.cancelTransfer() },
      T.cancelTransfer);
    this.transferRow = el('div', { class: 'transfer', role: 'status' }, this.transferWho, this.transferText, this.transferCancel);
  }

  setWait(text, retry) {
    this.waiting = false;
    this.wait.replaceChildren(el('p', {}, text));
    if (retry)
      this.wait.append(el('button', { class: 'sv-btn sv-btn--accent', type: 'button', onclick: () => this.request() }, T.retry));
    this.wait.hidden = false;
    this.screen.canvas.hidden = true;
  }

  // The bubble's text: a message for a while, or (keep) one until the next text.
  status(text, keep) {
    this.show(text || '');
    if (text && !keep) this.toastTimer = setTimeout(() => { this.toast.textContent = ''; }, 6000);
  }

  // The transfer line's text, or null once no transfer is under way. A transfer reports progress
  // after every slice, hundreds of times a second with small files: redrawing that often cost the
  // page more than sending the files did, so progress is drawn at most every PROGRESS_MS, always
  // ending on its latest word.
  transferStatus(text) {
    const moving = this.transferring;
    this.transferring = text != null;
    // The tab and the page's list show a transfer under way, so that it is seen from any tab.
    if (moving !== this.transferring) this.dispatchEvent(new Event('change'));
    if (text == null) {
      this.progress = null;
      clearTimeout(this.progressTimer);
      this.progressTimer = null;
      return;
    }
    this.progress = text;
    if (!this.progressTimer) this.drawProgress();
  }

  drawProgress() {
    this.progressTimer = null;
    if (this.progress === null) return;  // nothing new since the last drawing
    if (this.transferText.textContent !== this.progress) this.transferText.textContent = this.progress;
    this.progress = null;
    this.progressTimer = setTimeout(() => this.drawProgress(), PROGRESS_MS);
  }

  // "Cancelar" on the transfer line: the files going out and the pull coming in, both.
  cancelTransfer() {
    this.cancelSend?.();
    if (this.pull) cancelPull(this, this.store);
  }

  show(text) {
    clearTimeout(this.toastTimer);
    this.toastTimer = null;
    if (this.toast.textContent !== text) this.toast.textContent = text;
  }

  signal(msg) {
    return post('signal', { to: this.id, msg });
  }

  async request() {
    this.teardown();
    this.setWait(T.waiting(this.label()));
    const asked = ++this.asked;
    const reply = await this.ask(() => !this.closed && asked === this.asked && !this.conn);
    if (!reply || this.closed || asked !== this.asked || this.conn) return;
    this.dispatchEvent(new CustomEvent('asked', { detail: reply }));
    if (!reply.ok) {
      this.setWait(T.requestFailed(reply.error), true);
      return;
    }
    // The person may take a while: the technician can withdraw the request meanwhile.
    this.wait.append(el('button', { class: 'sv-btn', type: 'button', onclick: () => this.end() }, T.cancel));
    this.waiting = true;
    // A later accept still connects: it replaces this panel.
    this.timer = setTimeout(() => { if (!this.conn) this.setWait(T.noAnswer, true); }, ANSWER_MS);
  }

  // Sends a request. The certificate this page will present is fixed first; the request carries
  // only a commitment to it, which the offer reveals. Nothing is sent, and null comes back, when
  // `current()` says this request was overtaken while the certificate was being made.
  async ask(current) {
    const proof = await newProof();
    if (!current()) return null;
    this.proof = proof;
    return this.signal(proof ? { type: 'request', commit: proof.commit } : { type: 'request' });
  }

  onSignal(msg, name) {
    if (this.closed || !msg || typeof msg !== 'object') return;
    // The name the computer calls itself: the tab takes it unless the technician renamed the
    // device, and the device list is told it on connecting.
    if (name) this.own = String(name);
    const renamed = (Array.isArray(state?.devices) ? state.devices : []).find((d) => d.id === this.id)?.renamed === true;
    if (this.own && this.own !== this.name && !(renamed && this.name)) {
      this.name = this.own;
      this.viewer.setAttribute('aria-label', T.screenOf(this.label()));
      this.dispatchEvent(new Event('change'));
    }
    if (msg.type === 'reject') {
      this.restarting = false;
      this.teardown();
      this.setWait(msg.cause === 'timeout' ? T.unanswered : T.refused(msg.reason), true);
    } else if (msg.type === 'accept' && !this.conn && !this.vetting) {
      clearTimeout(this.timer);
      this.waiting = false;
      // An older program promises no certificate: the connection proves nothing, and says so.
      this.promised = isFingerprint(msg.fingerprint) ? msg.fingerprint : '';
      this.vet(msg);
    } else if (msg.type === 'answer' && this.conn) {
      this.conn.answer(msg.sdp, this.proof && this.promised);
    }
  }

  // Compares the key the accept vouched with to the one this computer presented before. A computer
  // that presented one and now presents another (or none) is named in a warning, and nothing goes
  // to it, not even the offer, until the technician chooses to continue.
  async vet(msg) {
    this.vetting = true;
    const key = await vouchedKey(msg.key, msg.signature, this.promised);
    this.vetting = false;
    if (this.closed || this.conn) return;
    const known = (Array.isArray(state?.devices) ? state.devices : []).find((d) => d.id === this.id)?.key;
    this.key = key;
    this.keyChanged = typeof known === 'string' && known !== '' && known !== key;
    if (!this.keyChanged) {
      this.connect();
      return;
    }
    this.setWait(T.keyChanged);
    this.wait.append(el('button', { class: 'sv-btn sv-btn--accent', type: 'button',
      onclick: () => { if (!this.closed && !this.conn) this.connect(); } }, T.keyContinue));
  }

  connect() {
    this.setWait(T.accepted);
    let conn;
    try {
      conn = new Connection(Array.isArray(state?.ice) ? state.ice : [], (msg) => this.signal(msg), state?.turn,
        this.proof?.certificate);
    } catch {
      this.setWait(T.negotiation, true);
      return;
    }
    this.conn = conn;
    conn.addEventListener('connect', () => {
      this.connected = true;
      const { proof, promised } = this;
      if (proof && promised) {
        verificationCode(proof.fingerprint, promised, proof.nonce).then((code) => {
          if (this.conn === conn) this.verification = code;
        });
      } else {
        this.verification = false;
      }
      this.dispatchEvent(new Event('connect'));
      // The key is remembered from here on: the technician went on past any warning.
      post('devices', { op: 'touch', id: this.id, name: this.own || this.name, ...(this.key && { key: this.key }) });
      this.status(T.connectedTo(this.label()));
    });
    conn.addEventListener('control', (e) => {
      this.heard = performance.now();
      this.onCtl(e.detail);
    });
    // Receipts of what was drawn, for the remote computer's pacing: one for a burst of messages
    // (a frame's tiles and copies) measures the link as well as one per message, and costs both
    // computers far less.
    let drawnBytes = 0, receipt = null;
    conn.addEventListener('screen', (e) => {
      this.heard = performance.now();
      const bytes = e.detail.byteLength ?? 0;
      this.screen.tile(e.detail).then(() => {
        drawnBytes += bytes;
        receipt ??= setTimeout(() => {
          receipt = null;
          conn.drawn(drawnBytes);
        }, RECEIPT_MS);
      });
    });
    conn.addEventListener('file', (e) => this.onFileMsg(e.detail));
    conn.addEventListener('state', (e) => {
      // While the remote program restarts its connection may drop and come back.
      if ((e.detail === 'disconnected' || e.detail === 'closed') && !this.restarting) this.lost(T.dropped);
    });
    conn.addEventListener('disconnect', (e) => {
      // The remote program is told, so that the person there sees it too.
      if (e.detail === 'mismatch') this.signal({ type: 'mismatch' });
      this.lost(GAVE_UP[e.detail]);
    });
    conn.offer(this.proof?.nonce);
  }

  lost(text) {
    this.teardown();
    this.setWait(text, true);
  }

  ctl(msg) {
    this.conn?.send(msg);
  }

  onCtl(m) {
    switch (m.t) {
      case 'size':
        this.screen.resize(m.w, m.h);
        this.displays = Math.max(1, Math.trunc(Number(m.displays)) || 1);
        this.display = Math.trunc(Number(m.display)) || 0;
        this.perm = { files: m.files === true, admin: m.admin === true, elevated: m.elevated === true, blocked: m.blocked === true };
        // The first size report tells what this connection was granted.
        if (!this.logged) {
          this.logged = true;
          remember(this, 'sessionStart', { files: this.perm.files, admin: this.perm.admin });
        }
        this.wait.hidden = true;
        this.screen.canvas.hidden = false;
        this.restarting = false;
        clearTimeout(this.retry);
        renderBar(this, this.bar);
        break;
      case 'msg':
        // A wait the remote side will end itself ("keep") stays until its next word.
        this.status(typeof m.text === 'string' ? m.text : '', m.keep === true);
        break;
      case 'alive':
        // Only a host that tells its user about a recording says it is alive.
        this.hostRecords = true;
        this.watchStale();
        // Set to record every session: the connection's first word of life starts it.
        if (state?.record === true && !this.recording && !this.autoRecorded) {
          this.autoRecorded = true;
          this.toggleRecording();
        }
        break;
      case 'pointer':
        this.showRemotePointer(Number(m.x), Number(m.y));
        break;
      case 'recording':
        if (m.on === true) this.recording?.start();
        this.dispatchEvent(new Event('change'));
        break;
      case 'cliptext':
        if (typeof m.text === 'string') {
          navigator.clipboard.writeText(m.text).then(() => this.status(T.remoteTextCopied),
            () => this.status(T.remoteTextRefused));
        }
        break;
      case 'sas':
        if (!this.sasTimer) break;  // not asked, or given up on
        clearTimeout(this.sasTimer);
        this.sasTimer = null;
        this.status(m.ok === true ? T.secureAttentionSent : T.secureAttentionFailed(m.text));
        break;
      case 'blocked': {
        const was = this.perm.blocked;
        this.perm.blocked = m.on === true;
        this.status(T.blocked(this.perm.blocked));
        if (was !== this.perm.blocked) remember(this, this.perm.blocked ? 'inputBlocked' : 'inputReleased');
        break;
      }
      case 'file': {
        const ack = this.acks.get(m.id);
        if (!ack) break;
        this.acks.delete(m.id);
        if (typeof m.error === 'string') ack.reject(m.error);
        else ack.resolve(m.path);
        break;
      }
      case 'bye':
        this.lost(T.ended(m.text));
        break;
      case 'restarting':
        this.restartRemote();
        break;
    }
  }

  // The remote program comes back elevated and accepts this technician without asking again.
  restartRemote() {
    this.restarting = true;
    this.teardown();
    this.setWait(T.restarting);
    let tries = 0;
    const attempt = async () => {
      this.retry = null;
      if (this.closed || this.conn) return;
      tries++;
      const reply = await this.ask(() => !this.closed && !this.conn && this.restarting);
      if (!reply || this.closed || this.conn || !this.restarting || reply.ok) return;
      if (tries >= 12) {
        this.restarting = false;
        this.setWait(T.notBack, true);
        return;
      }
      this.retry = setTimeout(attempt, 2500);
    };
    clearTimeout(this.retry);
    this.retry = setTimeout(attempt, 3000);
  }

  // From the host's first "alive" on, a picture that hears nothing for STALE_MS is dimmed until
  // the next message.
  watchStale() {
    if (this.staleTimer) return;
    this.staleTimer = setInterval(() => {
      this.stale.hidden = !(this.connected && performance.now() - this.heard > STALE_MS);
    }, 250);
  }

  hotkey(vk, ext, down) {
    this.input.hotkey(vk, ext, down);
  }

  async fullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    try { await this.viewer.requestFullscreen(); } catch { return; }
    this.viewer.focus();
    this.status(T.fullscreen);
    try { await navigator.keyboard?.lock(); } catch { /* not offered: the browser keeps its keys */ }
  }

  // The person at the computer moving the pointer: a ring where it is on the picture. While the
  // technician moves, the remote pointer is the technician's own and the ring stays away.
  showRemotePointer(x, y) {
    const ring = this.remotePointer;
    const c = this.screen.canvas;
    ring.hidden = !(x >= 0 && x <= 1 && y >= 0 && y <= 1) || performance.now() - this.input.movedAt < POINTER_QUIET_MS;
    if (ring.hidden) return;
    const r = c.getBoundingClientRect();
    const v = this.viewer.getBoundingClientRect();
    const k = Math.min(r.width / c.width, r.height / c.height);
    ring.style.left = (r.left - v.left + this.viewer.scrollLeft + (r.width - c.width * k) / 2 + x * c.width * k) + 'px';
    ring.style.top = (r.top - v.top + this.viewer.scrollTop + (r.height - c.height * k) / 2 + y * c.height * k) + 'px';
  }

  // Ctrl+Alt+Del on the remote computer, from the bar: the remote program says whether it went.
  secureAttention() {
    clearTimeout(this.sasTimer);
    this.sasTimer = setTimeout(() => {
      this.sasTimer = null;
      if (this.connected) this.status(T.secureAttentionUnknown);
    }, CONTROL_REPLY_MS);
    this.ctl({ t: 'sas' });
  }

  // "Gravar sessão" and "Parar gravação".
  toggleRecording() {
    if (this.recording) {
      this.recording.stop(true);
      this.recording = null;
    } else {
      this.recording = new Recording(this);
      this.recording.ask();
      // Asked in the first second of a connection, before the host's first "alive", the host's
      // answer decides: refusing then would turn down a host that tells its user.
      if (!this.hostRecords) {
        const asked = this.recording;
        clearTimeout(this.recordTimer);
        this.recordTimer = setTimeout(() => {
          if (this.recording !== asked || asked.recorder) return;
          this.ctl({ t: 'record', on: false });  // a late answer must not leave a banner up
          this.recording = null;
          this.status(T.recordRefused);
          this.dispatchEvent(new Event('change'));
        }, CONTROL_REPLY_MS);
      }
    }
    this.dispatchEvent(new Event('change'));
  }

  setActualSize(on) {
    this.actualSize = on;
    this.viewer.classList.toggle('viewer--actual', on);
    renderBar(this, this.bar);
  }

  // "Tela cheia…" says how to leave; once left, it is stale.
  leftFullscreen() {
    if (this.toast.textContent === T.fullscreen) this.status('');
  }

  // The technician closes the tab. A request still waiting is withdrawn: the person's prompt
  // closes instead of counting down for nobody.
  end() {
    if (this.closed) return;
    if (this.waiting) this.signal({ type: 'cancel' });
    clearTimeout(this.retry);
    clearTimeout(this.toastTimer);
    this.input.detach();
    post('capture', { on: false });
    this.hangUp();
    this.root.remove();
    this.dispatchEvent(new Event('end'));
  }

  // The connection's end in the history, once; `closing`: the page is going away, and the request
  // must outlive it.
  left(closing = false) {
    if (!this.logged) return;
    this.logged = false;
    remember(this, 'sessionEnd', {}, { keepalive: closing });
  }

  // Says goodbye to the remote side; the connection closes once the message has left.
  hangUp() {
    this.closed = true;
    this.ctl({ t: 'bye' });
    this.conn?.close(BYE_LINGER_MS);
    this.teardown();
  }

  // Closes the current connection and resets what belonged to it; the view, the last picture and
  // the permissions stay until the next size report.
  teardown() {
    clearTimeout(this.timer);
    // The connection's end ends its recording: what was recorded is kept.
    this.recording?.stop(false);
    this.recording = null;
    this.autoRecorded = false;
    this.hostRecords = false;
    this.status('');  // what the bubble said belonged to this connection
    clearInterval(this.staleTimer);
    this.staleTimer = null;
    clearTimeout(this.sasTimer);
    this.sasTimer = null;
    clearTimeout(this.recordTimer);
    this.recordTimer = null;
    this.stale.hidden = true;
    this.remotePointer.hidden = true;
    this.conn?.close();
    this.conn = null;
    this.connected = false;
    this.left();
    this.verification = '';
    this.input.reset();
    for (const ack of this.acks.values()) ack.reject(T.sendDropped);
    this.acks.clear();
    abandonRx(this, this.store);
    this.dispatchEvent(new Event('change'));
  }

  // ---- files: sending (upload.js) and pulling (download.js)

  pickFiles() {
    const pick = $('filePick');
    pick.value = '';  // choosing the same file again still counts
    pick.onchange = () => this.sendFiles([...pick.files]);
    pick.click();
  }

  // From the chooser, a paste or a drop.
  sendFiles(files) {
    if (!files.length) return;
    if (!this.perm.files) {
      this.status(T.noFiles);
      return;
    }
    this.queue.push(...files);
    if (!this.sending) pump(this);
  }

  // The remote program restarts elevated if its user confirms; the history keeps the request.
  askAdmin() {
    remember(this, 'elevation');
    this.ctl({ t: 'elevate' });
  }

  // Asks the remote computer for the files copied there; only then are files it sends taken.
  pullFiles() {
    startPull(this);
    this.ctl({ t: 'pull' });
  }

  onFileMsg(data) {
    onFileMsg(this, data, this.store);
  }
}
