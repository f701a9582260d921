// What the technician does over the remote picture, sent as control messages: pointer, buttons,
// wheel, keys, system keys the program captures, pasted text and dropped files. The key table and
// the maths are plain functions; Input binds them to one session's viewer. Every message goes
// through the session's ctl, which drops it while the control channel is not open.
import { post } from './api.js';
import { fitsMessage } from './connection.js';
import { T } from './texts.js';

// Physical keys whose messages carry the extended flag (Windows' extended-key bit).
export const EXT_CODES = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Insert', 'Delete', 'Home', 'End',
  'PageUp', 'PageDown', 'NumpadEnter', 'NumpadDivide', 'ControlRight', 'AltRight', 'MetaLeft', 'MetaRight',
  'ContextMenu', 'NumLock', 'PrintScreen']);

// "kd" or "ku" for a keyboard event: vk is the event's key code, which on Windows is the
// virtual-key code the remote side injects.
export function keyMessage(t, e) {
  return { t, vk: e.keyCode, ext: EXT_CODES.has(e.code) };
}

// Ctrl+V stays with the browser, which turns it into a paste event; the remote side then gets the
// text and completes the paste itself. With Shift or Alt it is an ordinary key.
export function isPaste(e) {
  return e.code === 'KeyV' && e.ctrlKey && !e.altKey && !e.shiftKey;
}

// Where a client position falls on the remote screen, in fractions of its width and height. The
// canvas (rect) shows the w×h screen scaled to fit and centred, so positions in the black bands
// fall outside 0..1; they are not clamped.
export function pointOn(rect, w, h, clientX, clientY) {
  const k = Math.min(rect.width / w, rect.height / h);
  return {
    x: (clientX - rect.left - (rect.width - w * k) / 2) / (w * k),
    y: (clientY - rect.top - (rect.height - h * k) / 2) / (h * k),
  };
}

export const outside = (p) => p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1;

const DOM_DELTA_LINE = 1;  // WheelEvent.DOM_DELTA_LINE, written out so that node can load this file

// A line of wheel counts 40 units, a pixel (or a page) 1.2; turning away from the user scrolls up,
// so the vertical sign is inverted and the horizontal one is not.
export function wheelMessage(e) {
  const k = e.deltaMode === DOM_DELTA_LINE ? 40 : 1.2;
  return { t: 'wh', dy: Math.round(-e.deltaY * k) || 0, dx: Math.round(e.deltaX * k) || 0 };
}

export class Input {
  constructor(session) {
    this.session = session;
    this.keys = new Map();     // held on the remote side: code (or "hk" + vk) -> [vk, ext]
    this.buttons = new Set();  // mouse buttons pressed on the remote picture
    this.pending = null;       // pointer position waiting for the next frame
    this.movedAt = -Infinity;  // when the technician last moved over the picture (performance.now())
    this.bind();
  }

  // Forgets held keys and buttons without releasing them: the connection they were held on is gone.
  reset() {
    this.keys.clear();
    this.buttons.clear();
  }

  // The one listener outside the session's own elements.
  detach() {
    window.removeEventListener('mouseup', this.onWindowUp);
  }

  pointAt(e) {
    const c = this.session.screen.canvas;
    return pointOn(c.getBoundingClientRect(), c.width, c.height, e.clientX, e.clientY);
  }

  // A system key the program captured (Windows key, Alt+Tab…): only for the viewer in use, and
  // recorded like a typed key so that losing the focus releases it too.
  hotkey(vk, ext, down) {
    const s = this.session;
    if (!s.connected || document.activeElement !== s.viewer) return;
    const key = 'hk' + vk;
    if (down) this.keys.set(key, [vk, !!ext]);
    else this.keys.delete(key);
    s.ctl({ t: down ? 'kd' : 'ku', vk, ext: !!ext });
  }

  bind() {
    const s = this.session;
    const v = s.viewer;
    const c = s.screen.canvas;

    // Bursts of moves collapse into one message per frame, with the latest position.
    c.addEventListener('mousemove', (e) => {
      this.movedAt = performance.now();
      const first = !this.pending;
      this.pending = this.pointAt(e);
      if (!first) return;
      requestAnimationFrame(() => {
        const p = this.pending;
        this.pending = null;
        s.ctl({ t: 'mm', x: p.x, y: p.y });
      });
    });
    c.addEventListener('mousedown', (e) => {
      v.focus();
      e.preventDefault();
      const p = this.pointAt(e);
      if (outside(p)) return;  // a click in a black band
      this.buttons.add(e.button);
      s.ctl({ t: 'md', b: e.button, x: p.x, y: p.y });
    });
    // Released anywhere, even outside the viewer; only buttons pressed on the picture are released.
    this.onWindowUp = (e) => {
      if (!this.buttons.delete(e.button)) return;
      const p = this.pointAt(e);
      s.ctl({ t: 'mu', b: e.button, x: p.x, y: p.y });
    };
    window.addEventListener('mouseup', this.onWindowUp);
    c.addEventListener('contextmenu', (e) => e.preventDefault());
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      s.ctl(wheelMessage(e));
    }, { passive: false });

    v.addEventListener('keydown', (e) => {
      if (!s.connected || isPaste(e)) return;
      e.preventDefault();
      const m = keyMessage('kd', e);
      this.keys.set(e.code, [m.vk, m.ext]);
      s.ctl(m);
    });
    // A key pressed before the viewer had the focus (or the V of Ctrl+V) is never released remotely.
    v.addEventListener('keyup', (e) => {
      if (!this.keys.has(e.code)) return;
      e.preventDefault();
      this.keys.delete(e.code);
      s.ctl(keyMessage('ku', e));
    });
    // While the viewer has the focus the program captures system keys; leaving it releases every
    // key still held, so nothing stays pressed on the remote computer.
    v.addEventListener('focus', () => post('capture', { on: true }));
    v.addEventListener('blur', () => {
      post('capture', { on: false });
      for (const [vk, ext] of this.keys.values()) s.ctl({ t: 'ku', vk, ext });
      this.keys.clear();
    });
    v.addEventListener('paste', (e) => {
      if (!s.connected) return;
      e.preventDefault();
      const files = [...(e.clipboardData?.files || [])];
      if (files.length) {
        s.sendFiles(files);
        return;
      }
      const text = e.clipboardData?.getData('text/plain') || '';
      if (!text) return;
      const msg = { t: 'clip', text };
      if (fitsMessage(msg)) s.ctl(msg);
      else s.status(T.pasteTooBig);
    });

    const carriesFiles = (e) => [...(e.dataTransfer?.types || [])].includes('Files');
    v.addEventListener('dragover', (e) => {
      if (!s.connected || !carriesFiles(e)) return;
      e.preventDefault();
      e.stopPropagation();
      // "Drop here" only where a drop would go through; otherwise the reason, before the drop.
      if (!s.perm.files) {
        e.dataTransfer.dropEffect = 'none';
        s.status(T.noFiles);
        return;
      }
      e.dataTransfer.dropEffect = 'copy';
      v.classList.add('drop');
    });
    v.addEventListener('dragleave', (e) => { if (!v.contains(e.relatedTarget)) v.classList.remove('drop'); });
    v.addEventListener('drop', (e) => {
      v.classList.remove('drop');
      if (!s.connected) return;
      e.preventDefault();
      e.stopPropagation();
      s.sendFiles([...(e.dataTransfer?.files || [])]);
    });
  }
}
