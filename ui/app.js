'use strict';
// Acesso Remoto's page: the home view of both editions, the access prompt, first-run setup and, in
// the support edition, one viewer session per tab. It talks only to the local program, through
// relative addresses under this page's token path; the remote computer is reached by the browser's
// own WebRTC. The page keeps nothing but the last state, its sessions and the current view.

// ---------------------------------------------------------------- helpers

const $ = (id) => document.getElementById(id);

function fmtId(id) {
  return String(id ?? '').replace(/\D/g, '').replace(/(\d{3})(?=\d)/g, '$1 ').trim();
}

// Never rejects: whatever goes wrong on the way reads as {ok: false, error: "local"}.
async function post(name, body) {
  try {
    const res = await fetch('api/' + name, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body || {}),
    });
    const reply = await res.json();
    if (reply && typeof reply === 'object' && !Array.isArray(reply)) return reply;
  } catch { /* the same as any other failure */ }
  return { ok: false, error: 'local' };
}

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (key === 'class') node.className = value || '';
    else if (key === 'html') node.innerHTML = value;  // only the fixed icons below
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else if (value !== false && value != null) node.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children) if (child != null && child !== false) node.append(child);
  return node;
}

const ICON_MONITOR = '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><rect x="3" y="4" width="18" height="12" rx="2"/><path d="M9 20h6M12 16v4"/></svg>';
const ICON_CLOSE = '<svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true"><path d="M4 4l8 8M12 4l-8 8" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/></svg>';

const ID_PATTERN = /^[1-9]\d{8}$/;
const T = {
  noFiles: 'O cliente não permitiu a transferência de arquivos.',
  server: 'Não foi possível falar com o servidor.',
  direct: 'Não foi possível conectar direto a este computador.',
  pasteTooBig: 'Texto grande demais para colar.',
};
// The most one data-channel message may carry, the whole JSON text in UTF-8 included.
const MAX_MESSAGE = 262144;

// ---------------------------------------------------------------- page state

let state = null;             // the last snapshot from the program
const sessions = new Map();   // remote identity -> Session, in tab order
let current = 'home';         // "home" or the identity of the session shown
let events = null;
let promptShown = null;       // reqId of the request the prompt overlay was opened for

function connectEvents() {
  events = new EventSource('api/events');
  events.onmessage = (e) => {
    let m;
    try { m = JSON.parse(e.data); } catch { return; }
    if (!m || typeof m !== 'object') return;
    if (m.kind === 'state') {
      state = m;
      render();
    } else if (m.kind === 'signal') {
      sessions.get(m.from)?.onSignal(m.msg, m.name);
    } else if (m.kind === 'hotkey') {
      sessions.get(current)?.hotkey(m.vk, m.ext, m.down);
    }
  };
  events.onerror = () => setStatus(false, 'Programa fechado ou reiniciando…');
}

function setStatus(online, text) {
  const s = $('status');
  s.className = 'sv-status ' + (online ? 'sv-status--online' : 'sv-status--offline');
  s.textContent = text;
}

function render() {
  if (!state) return;
  const support = state.edition === 'suporte';
  const brand = $('brand');
  const logo = support ? 'mark.png' : 'logo.png';
  if (brand.getAttribute('src') !== logo) brand.setAttribute('src', logo);
  brand.classList.toggle('brand--full', !support);
  brand.hidden = false;
  $('edition').textContent = support ? 'Suporte' : 'Cliente';
  $('edition').hidden = false;

  $('myId').textContent = state.id ? fmtId(state.id) : '— — —';
  $('copyBtn').disabled = !state.id;
  if (state.online) setStatus(true, 'Pronto para receber acesso');
  else setStatus(false, 'Sem conexão com o servidor');

  $('connectCard').hidden = !support;
  $('devicesSection').hidden = !support;
  $('tabs').hidden = !support;
  $('hint').textContent = support
    ? 'Outro técnico pode acessar este computador com este ID. Você vai precisar aceitar.'
    : 'Informe este ID ao técnico de suporte. Você vai precisar aceitar o acesso.';

  $('optBackground').checked = !!state.background;
  $('optAutostart').checked = !!state.autostart;
  const name = $('myName');
  if (document.activeElement !== name) name.value = state.name || '';
  $('versionLine').textContent = 'Versão ' + (state.version || '') + (state.elevated ? ' · rodando como administrador' : '');

  renderBanner();
  renderPrompt();
  $('setupOverlay').hidden = !(state.setup && !state.prompt);
  if (support) renderDevices();
}

function renderBanner() {
  const hosted = Array.isArray(state.hosted) ? state.hosted : [];
  const banner = $('hostedBanner');
  banner.hidden = hosted.length === 0;
  banner.replaceChildren(...hosted.map((h) => el('div', { class: 'banner__entry' },
    el('div', {},
      el('p', { class: 'sv-prompt__who' }, (h.name || 'Técnico') + ' está controlando este computador'),
      el('p', { class: 'sv-id__label' }, 'ID ' + fmtId(h.peer) +
        (h.files ? ' · pode transferir arquivos' : '') +
        (h.admin ? ' · pode pedir administrador' : '') +
        (h.blocked ? ' · teclado e mouse bloqueados pelo técnico (Ctrl+Alt+Del libera)' : ''))),
    el('button', { class: 'sv-btn sv-btn--danger', type: 'button', onclick: () => post('end', { peer: h.peer }) },
      'Encerrar sessão'))));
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
  $('promptWho').textContent = p.name || 'Técnico de suporte';
  $('promptId').textContent = 'ID ' + fmtId(p.from) + ' quer controlar este computador';
  $('promptFiles').checked = true;
  $('promptAdmin').checked = true;
  overlay.hidden = false;
  $('promptNo').focus();
  markSeen();
}

// Seen only once somebody can actually see it; otherwise the program asks with a system box.
function markSeen() {
  if (state?.prompt && document.hasFocus() && document.visibilityState === 'visible')
    post('seen', { reqId: state.prompt.reqId });
}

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
  $('setupMsg').textContent = reply.ok ? '' : 'Não foi possível concluir: ' + (reply.error || 'erro') +
    '. O programa continua funcionando a partir deste arquivo.';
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
  button.textContent = 'Copiado';
  clearTimeout(copyTimer);
  copyTimer = setTimeout(() => { button.textContent = 'Copiar ID'; }, 1500);
}

function connectClicked() {
  const id = $('remoteId').value.replace(/\D/g, '');
  const msg = $('connectMsg');
  if (!ID_PATTERN.test(id)) {
    msg.textContent = 'O ID tem 9 dígitos.';
    return;
  }
  if (state && id === state.id) {
    msg.textContent = 'Este é o ID deste computador.';
    return;
  }
  msg.textContent = '';
  $('remoteId').value = '';
  const device = (state?.devices || []).find((d) => d.id === id);
  startSession(id, device?.name || '');
}

function startSession(id, name) {
  if (!sessions.has(id)) sessions.set(id, new Session(id, name));
  show(id);
}

function show(which) {
  current = which;
  $('home').hidden = which !== 'home';
  $('sessions').hidden = which === 'home';
  for (const [id, s] of sessions) s.root.hidden = id !== which;
  renderTabs();
  sessions.get(which)?.viewer.focus();
  if (state) render();
}

function renderTabs() {
  const tab = (which, label, extra) => el('button', {
    class: 'tab' + (current === which ? ' tab--current' : ''), type: 'button', title: label,
    'aria-current': current === which ? 'page' : false, onclick: () => show(which),
  }, extra, el('span', { class: 'tab__label' }, label));
  const strip = $('tabs');
  if (!strip) return;  // the page was cleared on quitting
  const items = [tab('home', 'Início')];
  for (const [id, s] of sessions) {
    const label = s.label();
    items.push(el('div', { class: 'tabwrap' },
      tab(id, label, el('span', { class: 'tab__dot' + (s.connected ? ' tab__dot--on' : '') })),
      el('button', { class: 'tab__close', type: 'button', 'aria-label': 'Encerrar sessão com ' + label,
        title: 'Encerrar sessão com ' + label, html: ICON_CLOSE, onclick: () => s.end() })));
  }
  strip.replaceChildren(...items);
}

async function quitApp() {
  closeMenu();
  await post('quit');
  events?.close();
  // The remote computers would otherwise go on streaming to a page that shows nothing.
  for (const s of sessions.values()) {
    s.closed = true;
    s.ctl({ t: 'bye' });
    setTimeout(() => s.teardown(), 100);
  }
  document.body.replaceChildren(el('p', { class: 'empty' }, 'Programa encerrado. Pode fechar esta janela.'));
}

// ---------------------------------------------------------------- viewer session

const EXT_CODES = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Insert', 'Delete', 'Home', 'End',
  'PageUp', 'PageDown', 'NumpadEnter', 'NumpadDivide', 'ControlRight', 'AltRight', 'MetaLeft', 'MetaRight',
  'ContextMenu', 'NumLock', 'PrintScreen']);

function gathered(pc, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    const check = () => {
      if (pc.iceGatheringState !== 'complete') return;
      clearTimeout(timer);
      resolve();
    };
    pc.addEventListener('icegatheringstatechange', check);
    check();
  });
}

class Session {
  constructor(id, name) {
    this.id = id;
    this.name = name || '';
    this.connected = false;
    this.closed = false;
    this.perm = { files: false, admin: false, elevated: false, blocked: false };
    this.displays = 1;
    this.display = 0;
    this.pc = null;
    this.ctlDc = this.scrDc = this.fileDc = null;
    this.timer = null;
    this.restarting = false;
    this.retry = null;
    this.draw = Promise.resolve();
    this.toastTimer = null;
    this.keys = new Map();      // held on the remote side: code -> [vk, ext]
    this.buttons = new Set();   // mouse buttons pressed on the remote picture
    this.pending = null;        // pointer position waiting for the next frame
    this.queue = [];
    this.sending = false;
    this.acks = new Map();
    this.rx = null;
    this.save = null;
    this.saveFailed = 0;
    this.asked = 0;             // numbers the access requests, so a stale reply is recognised
    this.build();
    this.bindInput();
    this.request();
  }

  label() { return this.name || fmtId(this.id); }

  build() {
    this.canvas = el('canvas', { width: 1, height: 1, hidden: true });
    this.ctx = this.canvas.getContext('2d');
    this.wait = el('div', { class: 'wait' });
    this.toast = el('div', { class: 'toast', role: 'status' });
    this.viewer = el('div', { class: 'viewer', tabindex: '0', 'aria-label': 'Tela de ' + this.label() },
      this.canvas, this.wait, this.toast);
    this.root = el('section', { class: 'session', hidden: true }, this.viewer);
    $('sessions').append(this.root);
  }

  setWait(text, retry) {
    this.wait.replaceChildren(el('p', {}, text));
    if (retry)
      this.wait.append(el('button', { class: 'sv-btn sv-btn--accent', type: 'button', onclick: () => this.request() }, 'Tentar de novo'));
    this.wait.hidden = false;
    this.canvas.hidden = true;
  }

  status(text, keep) {
    clearTimeout(this.toastTimer);
    this.toastTimer = null;
    this.toast.textContent = text || '';
    if (text && !keep) this.toastTimer = setTimeout(() => { this.toast.textContent = ''; }, 6000);
  }

  watch(ms, fn) {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => { this.timer = null; fn(); }, ms);
  }

  async request() {
    this.teardown();
    this.setWait('Aguardando ' + this.label() + ' aceitar o acesso…');
    const asked = ++this.asked;
    const reply = await post('signal', { to: this.id, msg: { type: 'request' } });
    if (this.closed || asked !== this.asked || this.pc) return;
    if (!reply.ok) {
      this.setWait(reply.error === 'offline' ? 'O computador remoto está offline.'
        : reply.error === 'destino' ? 'Não existe computador com este ID.' : T.server, true);
      return;
    }
    this.watch(70000, () => { if (!this.pc) this.setWait('Sem resposta do computador remoto.', true); });
  }

  onSignal(msg, name) {
    if (this.closed || !msg || typeof msg !== 'object') return;
    if (name && !this.name) {
      this.name = String(name);
      this.viewer.setAttribute('aria-label', 'Tela de ' + this.label());
      renderTabs();
    }
    if (msg.type === 'reject') {
      this.restarting = false;
      this.teardown();
      this.setWait(typeof msg.reason === 'string' && msg.reason ? msg.reason : 'O acesso foi recusado.', true);
    } else if (msg.type === 'accept' && !this.pc) {
      clearTimeout(this.timer);
      this.startRTC();
    } else if (msg.type === 'answer' && this.pc && !this.answered) {
      this.applyAnswer(this.pc, msg.sdp);
    }
  }

  async applyAnswer(pc, sdp) {
    this.answered = true;  // a second answer while this one is applied is ignored too
    try {
      await pc.setRemoteDescription({ type: 'answer', sdp: typeof sdp === 'string' ? sdp : '' });
    } catch {
      if (pc !== this.pc || this.closed) return;
      this.teardown();
      this.setWait('Falha ao negociar a conexão.', true);
    }
  }

  async startRTC() {
    this.setWait('Acesso aceito. Conectando…');
    const urls = Array.isArray(state?.ice) ? state.ice : [];
    let pc;
    try {
      pc = new RTCPeerConnection({ iceServers: urls.length ? [{ urls }] : [] });
    } catch {
      this.setWait('Falha ao negociar a conexão.', true);
      return;
    }
    this.pc = pc;
    this.answered = false;
    const ctl = pc.createDataChannel('control');
    const scr = pc.createDataChannel('screen');
    const file = pc.createDataChannel('file');
    ctl.binaryType = scr.binaryType = file.binaryType = 'arraybuffer';
    file.bufferedAmountLowThreshold = 1048576;
    Object.assign(this, { ctlDc: ctl, scrDc: scr, fileDc: file });
    let opened = false;

    ctl.onopen = () => {
      if (pc !== this.pc) return;
      opened = true;
      this.connected = true;
      renderTabs();
      render();
      post('devices', { op: 'touch', id: this.id, name: this.name });
      this.status('Conectado a ' + this.label());
    };
    ctl.onmessage = (e) => {
      if (pc !== this.pc) return;
      let m;
      try { m = JSON.parse(typeof e.data === 'string' ? e.data : new TextDecoder().decode(e.data)); } catch { return; }
      if (m && typeof m === 'object') this.onCtl(m);
    };
    scr.onmessage = (e) => { if (pc === this.pc) this.onTile(e.data); };
    file.onmessage = (e) => { if (pc === this.pc) this.onFileMsg(e.data); };
    pc.onconnectionstatechange = () => {
      if (pc !== this.pc) return;
      const st = pc.connectionState;
      if (st === 'failed') {
        this.teardown();
        this.setWait(T.direct + ' A rede de um dos lados bloqueia conexões diretas.', true);
      } else if ((st === 'disconnected' || st === 'closed') && !this.restarting) {
        this.teardown();
        this.setWait('A conexão caiu.', true);
      }
    };

    try {
      await pc.setLocalDescription(await pc.createOffer());
      await gathered(pc, 3000);  // the offer carries every candidate: none is sent later
    } catch {
      if (pc !== this.pc) return;
      this.teardown();
      this.setWait('Falha ao negociar a conexão.', true);
      return;
    }
    if (pc !== this.pc || this.closed) return;
    const reply = await post('signal', { to: this.id, msg: { type: 'offer', sdp: pc.localDescription.sdp } });
    if (pc !== this.pc || this.closed) return;
    if (!reply.ok) {
      this.teardown();
      this.setWait(T.server, true);
      return;
    }
    this.watch(45000, () => {
      if (pc !== this.pc || opened) return;
      this.teardown();
      this.setWait(T.direct, true);
    });
  }

  ctl(msg) {
    const dc = this.ctlDc;
    if (!dc || dc.readyState !== 'open') return;
    try { dc.send(JSON.stringify(msg)); } catch { /* closing under us: dropped like any late message */ }
  }

  onCtl(m) {
    switch (m.t) {
      case 'size':
        if (this.canvas.width !== m.w || this.canvas.height !== m.h) {
          this.canvas.width = m.w;
          this.canvas.height = m.h;
        }
        this.displays = Math.max(1, Math.trunc(Number(m.displays)) || 1);
        this.display = Math.trunc(Number(m.display)) || 0;
        this.perm = { files: m.files === true, admin: m.admin === true, elevated: m.elevated === true, blocked: m.blocked === true };
        this.wait.hidden = true;
        this.canvas.hidden = false;
        this.restarting = false;
        clearTimeout(this.retry);
        break;
      case 'msg':
        this.status(typeof m.text === 'string' ? m.text : '');
        break;
      case 'blocked':
        this.perm.blocked = m.on === true;
        this.status(this.perm.blocked ? 'Teclado e mouse do cliente bloqueados.' : 'Teclado e mouse do cliente liberados.');
        break;
      case 'file': {
        const ack = this.acks.get(m.id);
        if (!ack) break;
        this.acks.delete(m.id);
        if (typeof m.error === 'string') ack.reject(m.error);
        else ack.resolve(m.path);
        break;
      }
      case 'bye':
        this.teardown();
        this.setWait(typeof m.text === 'string' && m.text ? m.text : 'A sessão foi encerrada.', true);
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
    this.setWait('Reiniciando o programa remoto como administrador…');
    let tries = 0;
    const attempt = async () => {
      this.retry = null;
      if (this.closed || this.pc) return;
      tries++;
      const reply = await post('signal', { to: this.id, msg: { type: 'request' } });
      if (this.closed || this.pc || !this.restarting || reply.ok) return;
      if (tries >= 12) {
        this.restarting = false;
        this.setWait('O computador remoto não voltou.', true);
        return;
      }
      this.retry = setTimeout(attempt, 2500);
    };
    clearTimeout(this.retry);
    this.retry = setTimeout(attempt, 3000);
  }

  // Decoding starts at once and in parallel; drawing follows the chain, so arrival order wins.
  onTile(data) {
    if (!(data instanceof ArrayBuffer) || data.byteLength < 5) return;
    const head = new DataView(data);
    if (head.getUint8(0) !== 1) return;
    const x = head.getUint16(1, true);
    const y = head.getUint16(3, true);
    const bitmap = createImageBitmap(new Blob([new Uint8Array(data, 5)], { type: 'image/jpeg' })).catch(() => null);
    this.draw = this.draw.then(async () => {
      const bmp = await bitmap;
      if (!bmp) return;
      try { this.ctx.drawImage(bmp, x, y); } finally { bmp.close(); }
    }).catch(() => {});
  }

  end() {
    if (this.closed) return;
    this.closed = true;
    clearTimeout(this.retry);
    clearTimeout(this.toastTimer);
    window.removeEventListener('mouseup', this.onWindowUp);
    post('capture', { on: false });
    this.ctl({ t: 'bye' });
    setTimeout(() => this.teardown(), 100);  // the goodbye leaves before the connection closes
    this.root.remove();
    sessions.delete(this.id);
    show('home');
  }

  teardown() {
    clearTimeout(this.timer);
    this.timer = null;
    const pc = this.pc;
    if (pc) {
      // Forgotten first, so that its own closing events find it no longer current.
      const channels = [this.ctlDc, this.scrDc, this.fileDc];
      this.pc = this.ctlDc = this.scrDc = this.fileDc = null;
      for (const dc of channels) try { dc?.close(); } catch { /* already closed */ }
      try { pc.close(); } catch { /* already closed */ }
    }
    this.connected = false;
    this.keys.clear();
    this.buttons.clear();
    for (const ack of this.acks.values()) ack.reject('A conexão caiu durante o envio.');
    this.acks.clear();
    renderTabs();
  }

  // ---- input (forwarded only while the control channel is open; ctl drops the rest)

  bindInput() {
    const v = this.viewer;
    const c = this.canvas;
    c.addEventListener('mousemove', (e) => {
      const first = !this.pending;
      this.pending = this.pointAt(e);
      if (!first) return;
      requestAnimationFrame(() => {
        const p = this.pending;
        this.pending = null;
        this.ctl({ t: 'mm', x: p.x, y: p.y });
      });
    });
    c.addEventListener('mousedown', (e) => {
      v.focus();
      e.preventDefault();
      const p = this.pointAt(e);
      if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) return;  // a click in a black band
      this.buttons.add(e.button);
      this.ctl({ t: 'md', b: e.button, x: p.x, y: p.y });
    });
    this.onWindowUp = (e) => {
      if (!this.buttons.delete(e.button)) return;
      const p = this.pointAt(e);
      this.ctl({ t: 'mu', b: e.button, x: p.x, y: p.y });
    };
    window.addEventListener('mouseup', this.onWindowUp);
    c.addEventListener('contextmenu', (e) => e.preventDefault());
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      const k = e.deltaMode === WheelEvent.DOM_DELTA_LINE ? 40 : 1.2;
      this.ctl({ t: 'wh', dy: Math.round(-e.deltaY * k) || 0, dx: Math.round(e.deltaX * k) || 0 });
    }, { passive: false });

    v.addEventListener('keydown', (e) => {
      if (!this.connected) return;
      // Left to the browser, which turns it into a paste event (below); Ctrl went down already.
      if (e.code === 'KeyV' && e.ctrlKey && !e.altKey && !e.shiftKey) return;
      e.preventDefault();
      const ext = EXT_CODES.has(e.code);
      this.keys.set(e.code, [e.keyCode, ext]);
      this.ctl({ t: 'kd', vk: e.keyCode, ext });
    });
    v.addEventListener('keyup', (e) => {
      if (!this.keys.has(e.code)) return;
      e.preventDefault();
      this.keys.delete(e.code);
      this.ctl({ t: 'ku', vk: e.keyCode, ext: EXT_CODES.has(e.code) });
    });
    v.addEventListener('focus', () => post('capture', { on: true }));
    v.addEventListener('blur', () => {
      post('capture', { on: false });
      for (const [vk, ext] of this.keys.values()) this.ctl({ t: 'ku', vk, ext });
      this.keys.clear();
    });
    v.addEventListener('paste', (e) => {
      if (!this.connected) return;
      e.preventDefault();
      const files = [...(e.clipboardData?.files || [])];
      if (files.length) {
        this.sendFiles(files);
        return;
      }
      const text = e.clipboardData?.getData('text/plain') || '';
      if (!text) return;
      // A larger message would be refused by the channel and lost without a word.
      const msg = { t: 'clip', text };
      if (new TextEncoder().encode(JSON.stringify(msg)).length > MAX_MESSAGE) this.status(T.pasteTooBig);
      else this.ctl(msg);
    });

    const carriesFiles = (e) => [...(e.dataTransfer?.types || [])].includes('Files');
    v.addEventListener('dragover', (e) => {
      if (!this.connected || !carriesFiles(e)) return;
      e.preventDefault();
      e.stopPropagation();
      e.dataTransfer.dropEffect = 'copy';
      v.classList.add('drop');
    });
    v.addEventListener('dragleave', (e) => { if (!v.contains(e.relatedTarget)) v.classList.remove('drop'); });
    v.addEventListener('drop', (e) => {
      v.classList.remove('drop');
      if (!this.connected) return;
      e.preventDefault();
      e.stopPropagation();
      this.sendFiles([...(e.dataTransfer?.files || [])]);
    });
  }

  // Where a page position falls on the remote screen, in fractions of its size. The canvas shows
  // the screen scaled to fit, centred; positions in the black bands fall outside 0..1.
  pointAt(e) {
    const r = this.canvas.getBoundingClientRect();
    const w = this.canvas.width;
    const h = this.canvas.height;
    const k = Math.min(r.width / w, r.height / h);
    return {
      x: (e.clientX - r.left - (r.width - w * k) / 2) / (w * k),
      y: (e.clientY - r.top - (r.height - h * k) / 2) / (h * k),
    };
  }

  hotkey(vk, ext, down) {
    if (!this.connected || document.activeElement !== this.viewer) return;
    const key = 'hk' + vk;
    if (down) this.keys.set(key, [vk, !!ext]);
    else this.keys.delete(key);
    this.ctl({ t: down ? 'kd' : 'ku', vk, ext: !!ext });
  }

  async fullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    try { await this.viewer.requestFullscreen(); } catch { return; }
    this.viewer.focus();
    this.status('Tela cheia. Segure Esc para sair.');
    try { await navigator.keyboard?.lock(); } catch { /* not offered: the browser keeps its keys */ }
  }

  // ---- files: the transfer itself is not in this version yet

  pickFiles() {
    const pick = $('filePick');
    pick.value = '';
    pick.onchange = () => this.sendFiles([...pick.files]);
    pick.click();
  }

  sendFiles(files) {
    if (!files.length) return;
    if (!this.perm.files) {
      this.status(T.noFiles);
      return;
    }
    this.status('O envio de arquivos ainda não está disponível nesta versão.');
  }

  onFileMsg(data) {
    if (typeof data !== 'string') return;
    let m;
    try { m = JSON.parse(data); } catch { return; }
    if (m?.t === 'begin' && m.n === 1) this.status('O recebimento de arquivos ainda não está disponível nesta versão.');
  }
}

// ---------------------------------------------------------------- menu

function menuItems() {
  const s = sessions.get(current);
  const items = [];
  if (s) {
    const on = s.connected;
    const p = s.perm;
    const files = on && p.files;
    items.push(
      { text: 'Enviar arquivo…', enabled: files, act: () => s.pickFiles() },
      { text: 'Abrir pasta de recebidos no remoto', enabled: files, act: () => s.ctl({ t: 'openrecv' }) },
      { text: 'Baixar arquivos copiados no remoto', enabled: files, act: () => s.ctl({ t: 'pull' }) },
      { text: 'Abrir minha pasta de recebidos', enabled: true, act: () => post('openrecv') },
      'sep',
      { text: p.elevated ? 'Administrador ativo' : 'Pedir administrador', enabled: on && p.admin && !p.elevated,
        act: () => s.ctl({ t: 'elevate' }) },
      { text: p.blocked ? 'Desbloquear entradas do usuário' : 'Bloquear entradas do usuário', enabled: on && p.elevated,
        act: () => s.ctl({ t: 'block', on: !p.blocked }) });
    if (s.displays > 1) {
      items.push({ text: 'Trocar de monitor (' + (s.display + 1) + ' de ' + s.displays + ')', enabled: on,
        act: () => s.ctl({ t: 'display', i: (s.display + 1) % s.displays }) });
    }
    items.push({ text: 'Tela cheia', enabled: on, act: () => s.fullscreen() });
    if (on && !p.files) items.push({ note: T.noFiles });
    if (on && !p.admin) items.push({ note: 'O cliente não permitiu ações como administrador.' });
    else if (on && !p.elevated) items.push({ note: 'Bloquear entradas exige administrador ativo.' });
    items.push('sep', { text: 'Encerrar sessão', enabled: true, danger: true, act: () => s.end() }, 'sep');
  }
  items.push({ text: 'Sair do programa', enabled: true, act: quitApp });
  return items;
}

function openMenu() {
  const menu = $('menu');
  menu.replaceChildren(...menuItems().map((it) => {
    if (it === 'sep') return el('hr', { role: 'separator' });
    if (it.note) return el('p', { class: 'menu__note' }, it.note);
    return el('button', { type: 'button', role: 'menuitem', class: it.danger ? 'danger' : false, disabled: !it.enabled,
      onclick: () => {
        closeMenu();
        it.act();
        sessions.get(current)?.viewer.focus();
      } }, it.text);
  }));
  menu.hidden = false;
  $('menuBtn').setAttribute('aria-expanded', 'true');
  menu.querySelector('button:not(:disabled)')?.focus();
}

function closeMenu() {
  $('menu').hidden = true;
  $('menuBtn').setAttribute('aria-expanded', 'false');
}

function menuKeys(e) {
  if (e.key === 'Escape') {
    e.preventDefault();
    closeMenu();
    $('menuBtn').focus();
  } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    const entries = [...$('menu').querySelectorAll('button:not(:disabled)')];
    if (!entries.length) return;
    const at = entries.indexOf(document.activeElement);
    const step = e.key === 'ArrowDown' ? 1 : -1;
    entries[(at + step + entries.length) % entries.length].focus();
  }
}

// ---------------------------------------------------------------- recent devices

function renderDevices() {
  const list = $('devices');
  if (list.querySelector('[contenteditable="true"]')) return;  // a state must not destroy an edit
  const devices = Array.isArray(state.devices) ? state.devices : [];
  if (!devices.length) {
    list.replaceChildren(el('p', { class: 'empty' }, 'Os computadores que você acessar aparecem aqui.'));
    return;
  }
  list.replaceChildren(...devices.map(deviceRow));
}

function deviceRow(d) {
  const open = sessions.has(d.id);
  const name = el('div', { class: 'sv-device__name', title: 'Clique duas vezes para renomear' }, d.name || 'Sem nome');
  name.addEventListener('dblclick', () => renameDevice(name, d));
  const [statusText, online] = open ? ['Conectado', true] : d.online ? ['Online', true] : ['Offline', false];
  return el('div', { class: 'sv-device' + (open ? ' sv-device--active' : '') },
    el('div', { class: 'sv-device__thumb', html: ICON_MONITOR }),
    el('div', { class: 'sv-device__main' }, name, el('div', { class: 'sv-device__id' }, fmtId(d.id))),
    el('span', { class: 'sv-status ' + (online ? 'sv-status--online' : 'sv-status--offline') }, statusText),
    el('div', { class: 'sv-device__actions' },
      open
        ? el('button', { class: 'sv-btn sv-btn--sm', type: 'button', onclick: () => show(d.id) }, 'Abrir')
        : el('button', { class: 'sv-btn sv-btn--sm sv-btn--accent', type: 'button', disabled: !d.online,
          onclick: () => startSession(d.id, d.name || '') }, 'Conectar'),
      el('button', { class: 'link', type: 'button', 'aria-label': 'Remover ' + (d.name || fmtId(d.id)) + ' da lista',
        onclick: () => post('devices', { op: 'delete', id: d.id }) }, 'Remover')));
}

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
  let done = false;
  const finish = (cancel) => {
    if (done) return;
    done = true;
    if (cancel) node.textContent = previous;
    const text = node.textContent.trim();
    node.removeAttribute('contenteditable');
    if (!node.textContent) node.textContent = 'Sem nome';
    post('devices', { op: 'rename', id: d.id, name: text || previous });
  };
  node.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== 'Escape') return;
    e.preventDefault();
    finish(e.key === 'Escape');
    node.blur();
  });
  node.addEventListener('blur', () => finish(false), { once: true });
}

// ---------------------------------------------------------------- wiring

$('promptYes').addEventListener('click', () => answerPrompt(true));
$('promptNo').addEventListener('click', () => answerPrompt(false));
$('setupOk').addEventListener('click', runSetup);
$('copyBtn').addEventListener('click', copyId);
$('optBackground').addEventListener('change', (e) => post('settings', { background: e.target.checked }));
$('optAutostart').addEventListener('change', (e) => post('settings', { autostart: e.target.checked }));
$('myName').addEventListener('change', (e) => post('settings', { name: e.target.value }));
$('remoteId').addEventListener('input', (e) => { e.target.value = fmtId(e.target.value).slice(0, 11); });
$('remoteId').addEventListener('keydown', (e) => { if (e.key === 'Enter') $('connectBtn').click(); });
$('connectBtn').addEventListener('click', connectClicked);
$('menuBtn').addEventListener('click', () => ($('menu').hidden ? openMenu() : closeMenu()));
$('menu').addEventListener('keydown', menuKeys);
document.addEventListener('mousedown', (e) => {
  const menu = $('menu');
  if (menu && !menu.hidden && !menu.contains(e.target) && !$('menuBtn').contains(e.target)) closeMenu();
});
// Files dropped anywhere but a connected viewer are refused, never opened in place of the page.
window.addEventListener('dragover', (e) => {
  e.preventDefault();
  if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
});
window.addEventListener('drop', (e) => e.preventDefault());
window.addEventListener('focus', markSeen);
window.addEventListener('beforeunload', () => { for (const s of sessions.values()) s.ctl({ t: 'bye' }); });
renderTabs();
connectEvents();
