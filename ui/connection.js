// One WebRTC connection from this viewer to a remote computer: the peer connection the page offers,
// its three data channels ("control", "screen", "file") and the control messages on them.
//
// A Connection is an EventTarget; the detail of each event is:
//   connect     (none) the control channel opened: control messages can be sent
//   control     a decoded control message
//   screen      a screen-channel message (an ArrayBuffer)
//   file        a file-channel message
//   state       the peer connection's new state; "failed" comes as "disconnect" instead
//   disconnect  why the connection gave up and closed itself: "failed" (no network path),
//               "negotiation" (the offer or the answer could not be made or applied), "server"
//               (the offer was not relayed), "timeout" (no control channel 45 s after the offer),
//               "mismatch" (the answer's certificate is not the one the remote computer promised)
// "disconnect" is the last event, and after close() there is none at all. A listener therefore never
// has to ask whether the connection it hears from is still the one it cares about.

import { LOW_WATER } from './upload.js';
import { sdpFingerprint } from './verification.js';

// The most one data-channel message may carry, the whole JSON text in UTF-8 included.
export const MAX_MESSAGE = 262144;

// Measured in UTF-8 bytes, not characters: a larger message would be refused by the channel and
// lost without a word.
export function fitsMessage(msg) {
  return new TextEncoder().encode(JSON.stringify(msg)).length <= MAX_MESSAGE;
}

// A control message is a JSON object, sent as text (or as its UTF-8 bytes); anything else is null.
export function decodeControl(data) {
  let m;
  try { m = JSON.parse(typeof data === 'string' ? data : new TextDecoder().decode(data)); } catch { return null; }
  return m && typeof m === 'object' ? m : null;
}

const GATHER_MS = 3000;  // the offer carries every candidate found by then: none is sent later
const OPEN_MS = 45000;   // from the offer's delivery to the control channel opening

// Resolves once candidate gathering is complete, or after ms, whichever comes first.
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

// The well-formed entries of the state's "turn" list ({urls: [text], username, credential}); one
// the browser would refuse must not cost the connection.
export function turnServers(list) {
  const text = (v) => typeof v === 'string' && v !== '';
  return (Array.isArray(list) ? list : [])
    .filter((t) => t && Array.isArray(t.urls) && t.urls.length && t.urls.every(text) && text(t.username) && text(t.credential))
    .map(({ urls, username, credential }) => ({ urls, username, credential }));
}

export class Connection extends EventTarget {
  #closed = false;
  #opened = false;
  #answered = false;
  #timer = null;
  #signal;

  // ice: ICE server URLs, all in one entry (no entry at all when empty). signal(msg): relays a
  // signalling message to the remote computer and resolves to the program's reply. relays: the
  // state's "turn", TURN servers with their credentials, each an entry of its own after that one.
  // certificate: the one this page committed to, or none (the browser makes its own).
  // Throws when the browser refuses to create the peer connection.
  constructor(ice, signal, relays, certificate) {
    super();
    this.#signal = signal;
    this.pc = new RTCPeerConnection({
      iceServers: [...(ice.length ? [{ urls: ice }] : []), ...turnServers(relays)],
      ...(certificate ? { certificates: [certificate] } : {}),
    });
    const channel = (label) => {
      const dc = this.pc.createDataChannel(label);
      dc.binaryType = 'arraybuffer';
      return dc;
    };
    this.control = channel('control');
    this.screen = channel('screen');
    this.file = channel('file');
    this.file.bufferedAmountLowThreshold = LOW_WATER;

    this.control.onopen = () => {
      this.#opened = true;
      // Lossless tiles, receipts of what is drawn so that the remote computer sends only what the
      // link carries, and copies within the picture (scrolled text, a moved window); a program that
      // knows none of them ignores this and sends its JPEG stream.
      this.send({ t: 'stream', png: true, acks: true, copy: true });
      this.#emit('connect');
    };
    this.control.onmessage = (e) => {
      const m = decodeControl(e.data);
      if (m) this.#emit('control', m);
    };
    this.screen.onmessage = (e) => this.#emit('screen', e.data);
    this.file.onmessage = (e) => this.#emit('file', e.data);
    this.pc.onconnectionstatechange = () => {
      const state = this.pc.connectionState;
      if (state === 'failed') this.#giveUp('failed');
      else this.#emit('state', state);
    };
  }

  // Makes the offer and relays it, revealing `nonce` when the request committed to this page's
  // certificate; then the remote side's answer comes through answer().
  async offer(nonce) {
    const pc = this.pc;
    try {
      await pc.setLocalDescription(await pc.createOffer());
      await gathered(pc, GATHER_MS);
    } catch {
      this.#giveUp('negotiation');
      return;
    }
    if (this.#closed) return;
    const reply = await this.#signal({ type: 'offer', sdp: pc.localDescription.sdp, ...(nonce ? { nonce } : {}) });
    if (this.#closed) return;
    if (!reply.ok) {
      this.#giveUp('server');
      return;
    }
    this.#timer = setTimeout(() => { if (!this.#opened) this.#giveUp('timeout'); }, OPEN_MS);
  }

  // Only the first answer counts; a second one while the first is applied is ignored too. With
  // `promised`, the certificate the remote computer's accept named, an answer that names any other
  // ends the connection before it is applied ("mismatch").
  async answer(sdp, promised) {
    if (this.#closed || this.#answered) return;
    this.#answered = true;
    if (promised && sdpFingerprint(sdp) !== promised) {
      this.#giveUp('mismatch');
      return;
    }
    try {
      await this.pc.setRemoteDescription({ type: 'answer', sdp: typeof sdp === 'string' ? sdp : '' });
    } catch {
      this.#giveUp('negotiation');
    }
  }

  // Tells the remote computer the screen channel's bytes done with so far (drawn or skipped).
  drawn(total) {
    this.send({ t: 'got', n: total });
  }

  // A control message as JSON text; dropped while the control channel is not open.
  send(msg) {
    if (this.control.readyState !== 'open') return;
    try { this.control.send(JSON.stringify(msg)); } catch { /* closing under us: dropped like any late message */ }
  }

  // Silent from now on. Without `linger` everything closes at once. With it, the control channel
  // closes first: a reliable channel sends what it still holds before it closes, so a goodbye sent
  // just before leaves even when the machine is too busy for a fixed pause to be enough; the rest
  // closes once the control channel has, or after `linger` ms when the other side never answers.
  close(linger = 0) {
    if (this.#closed) return;
    this.#closed = true;
    clearTimeout(this.#timer);
    let shut = () => {
      shut = () => {};
      for (const dc of [this.control, this.screen, this.file]) try { dc.close(); } catch { /* already closed */ }
      try { this.pc.close(); } catch { /* already closed */ }
    };
    if (!linger || this.control.readyState !== 'open') return shut();
    const timer = setTimeout(() => shut(), linger);
    this.control.onclose = () => {
      clearTimeout(timer);
      shut();
    };
    this.control.close();
  }

  #emit(type, detail) {
    if (!this.#closed) this.dispatchEvent(new CustomEvent(type, { detail }));
  }

  #giveUp(reason) {
    if (this.#closed) return;
    this.close();
    this.dispatchEvent(new CustomEvent('disconnect', { detail: reason }));
  }
}
