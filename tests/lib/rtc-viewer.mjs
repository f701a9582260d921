// The viewer's WebRTC side in headless Chromium: a page that offers with the data channels it is
// given (the product's page does "control", "screen", "file"), and records what arrives.
// Chromium must run inside a loopback-only network namespace (see tests/lib/netns.mjs) with
// `viewerChromiumArgs`.
import { chromiumFlags, loopbackRtcFlags } from './browser.mjs';
import { slowness } from './program.mjs';

export const viewerChromiumArgs = [...chromiumFlags, ...loopbackRtcFlags];

// Opens a page in a fresh context and makes the offer. `withoutCandidates` strips every
// candidate from it, so the host can only connect once this page applies the answer and checks.
export async function openViewer(browser, { labels = ['control', 'screen', 'file'], withoutCandidates = false } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const { offer, fingerprint } = await page.evaluate(async ({ labels, withoutCandidates }) => {
    // A certificate of its own, made first, as the support edition's page does: its fingerprint
    // is what a request commits to.
    const certificate = await RTCPeerConnection.generateCertificate({ name: 'ECDSA', namedCurve: 'P-256' });
    const own = certificate.getFingerprints().find((f) => f.algorithm === 'sha-256');
    const pc = new RTCPeerConnection({ iceServers: [], certificates: [certificate] });
    const v = { pc, channels: {}, events: [], control: [], screen: [], other: [] };
    window.v = v;
    const stamp = () => Math.round(performance.timeOrigin + performance.now());
    for (const label of labels) {
      const ch = pc.createDataChannel(label);
      ch.binaryType = 'arraybuffer';
      v.channels[label] = ch;
      ch.onopen = () => v.events.push({ e: `open ${label}`, at: stamp() });
      ch.onclose = () => v.events.push({ e: `close ${label}`, at: stamp() });
      ch.onerror = () => v.events.push({ e: `error ${label}`, at: stamp() });
      ch.onmessage = (e) => {
        const at = stamp();
        if (label === 'control' && typeof e.data === 'string') v.control.push({ msg: JSON.parse(e.data), raw: e.data, at });
        else if (label === 'screen' && typeof e.data !== 'string') v.screen.push({ bytes: e.data.byteLength, head: [...new Uint8Array(e.data, 0, 5)], at });
        else v.other.push({ label, at, text: typeof e.data === 'string' ? e.data : null, bytes: typeof e.data === 'string' ? 0 : e.data.byteLength });
      };
    }
    pc.onconnectionstatechange = () => v.events.push({ e: `state ${pc.connectionState}`, at: stamp() });
    await pc.setLocalDescription(await pc.createOffer());
    await new Promise((resolve) => {
      pc.onicegatheringstatechange = () => pc.iceGatheringState === 'complete' && resolve();
      if (pc.iceGatheringState === 'complete') resolve();
      setTimeout(resolve, 3000);
    });
    let sdp = pc.localDescription.sdp;
    if (withoutCandidates) sdp = sdp.split('\r\n').filter((l) => !l.startsWith('a=candidate:')).join('\r\n');
    return { offer: sdp, fingerprint: `sha-256 ${own.value.toUpperCase()}` };
  }, { labels, withoutCandidates });
  return new ViewerPage(context, page, offer, fingerprint);
}

export class ViewerPage {
  // fingerprint: the page's certificate, as "sha-256 AB:CD:…".
  constructor(context, page, offer, fingerprint) {
    Object.assign(this, { context, page, offer, fingerprint });
  }

  applyAnswer(sdp) {
    return this.page.evaluate((s) => window.v.pc.setRemoteDescription({ type: 'answer', sdp: s }), sdp);
  }

  waitOpen(labels = ['control'], timeout = 30_000) {
    return this.page.waitForFunction((ls) => ls.every((l) => window.v.channels[l]?.readyState === 'open'),
      labels, { timeout });
  }

  // Sends on a channel, all in one go: an object goes as JSON text, a string as it is.
  send(label, ...items) {
    const texts = items.map((d) => (typeof d === 'string' ? d : JSON.stringify(d)));
    return this.page.evaluate(([l, ts]) => ts.forEach((t) => window.v.channels[l].send(t)), [label, texts]);
  }

  // Sends the UTF-8 bytes of `text` as one binary message.
  sendBinary(label, text) {
    return this.page.evaluate(([l, t]) => window.v.channels[l].send(new TextEncoder().encode(t)), [label, text]);
  }

  // Control messages received so far (parsed), with their arrival times.
  control() { return this.page.evaluate(() => window.v.control); }
  events() { return this.page.evaluate(() => window.v.events.map((x) => x.e)); }
  timedEvents() { return this.page.evaluate(() => window.v.events); }
  screen() { return this.page.evaluate(() => window.v.screen); }
  // Messages of the other channels: text as it came, binary as its length.
  other() { return this.page.evaluate(() => window.v.other); }
  state() { return this.page.evaluate(() => window.v.pc.connectionState); }

  // The first control message (from index `from`) that `match` accepts; `match` runs in node.
  async nextControl(match, { from = 0, timeout = 10_000 * slowness } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const found = (await this.control()).slice(from).find((m) => match(m.msg));
      if (found) return found;
      if (Date.now() > end) throw new Error(`no matching control message; got ${JSON.stringify((await this.control()).map((m) => m.msg))}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  close() { return this.context.close(); }
}
