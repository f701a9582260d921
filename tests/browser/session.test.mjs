// A connected viewer session in the support edition's page: the menu with the permissions the client
// granted, files refused, full screen, and what the viewer sends for pointer, wheel and keys. The
// client edition runs on an Xvfb display; everything runs inside a loopback-only network.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { loopbackOnly } from '../lib/netns.mjs';

if (loopbackOnly(import.meta.url, { title: 'connected session, inside a network namespace with loopback only' })) await sessionTests();

async function sessionTests() {
  const { startConnectedPages } = await import('../lib/connected-pages.mjs');
  const { waitFor } = await import('../lib/program.mjs');

  const menuEntries = (page) => page.evaluate(() => [...document.getElementById('menu').children].map((e) =>
    e.tagName === 'HR' ? '—' : e.tagName === 'P' ? [e.textContent, 'note'] : [e.textContent, !e.disabled]));

  describe('connected session', () => {
    let pages, tech, viewer, clientPage, clientId;
    before(async () => {
      // The client keeps files to itself.
      pages = await startConnectedPages({ files: false });
      ({ tech, viewer, clientPage, clientId } = pages);
    });
    after(() => pages?.stop());

    const sent = () => viewer.evaluate(() => window.sent.splice(0));
    const perm = () => viewer.evaluate(() => tabs.currentSession().perm);
    const toast = () => viewer.locator('.session:not([hidden]) .toast').textContent();
    const geometry = () => viewer.locator('.session:not([hidden]) canvas').evaluate((c) => {
      const r = c.getBoundingClientRect();
      const k = Math.min(r.width / c.width, r.height / c.height);
      return { left: r.left + (r.width - c.width * k) / 2, top: r.top + (r.height - c.height * k) / 2, w: c.width * k, h: c.height * k, r };
    });

    it('lists the device as touched, the menu follows what the client granted, and both screens show one verification code', async () => {
      await waitFor(() => tech.config().devices?.[0]?.id === clientId, { what: 'the device touched on connection' });
      assert.deepEqual(await viewer.evaluate(() => tabs.currentSession().conn.pc.getConfiguration().iceServers), [],
        'an empty ICE list gives no ICE server at all');
      const p = await perm();
      assert.deepEqual([p.files, p.admin, p.blocked], [false, true, false]);
      await viewer.waitForFunction(() => tabs.currentSession().verification);
      await viewer.click('#menuBtn');
      const admin = p.elevated ? ['Administrador ativo', false] : ['Pedir administrador', true];
      // The code both screens show: the client's card and the technician's menu.
      const code = (await clientPage.locator('#hostedBanner .banner__code').textContent()).match(/^Código de verificação: (\d{3} \d{3})\. /)[1];
      const notes = [[`Código de verificação: ${code}. O computador remoto deve mostrar o mesmo código; se não mostrar, encerre a sessão.`, 'note'],
        ['O cliente não permitiu a transferência de arquivos.', 'note'],
        ...(p.elevated ? [] : [['Bloquear entradas exige administrador ativo.', 'note']])];
      assert.deepEqual(await menuEntries(viewer), [
        ['Enviar arquivo…', false], ['Abrir pasta de recebidos no remoto', false],
        ['Baixar arquivos copiados no remoto', false], ['Abrir minha pasta de recebidos', true], '—',
        admin, ['Bloquear entradas do usuário', p.elevated], ['Tela cheia', true], ['Copiar texto do computador remoto', true], ['Gravar sessão', true], ...notes,
        '—', ['Encerrar sessão', true], '—', ['Sair do programa', true],
      ]);
      await viewer.keyboard.press('Escape');
    });

    it('refuses dropped files with the client\'s decision', async () => {
      const v = viewer.locator('.session:not([hidden]) .viewer');
      const files = await viewer.evaluateHandle(() => {
        const dt = new DataTransfer();
        dt.items.add(new File(['conteúdo'], 'nota.txt', { type: 'text/plain' }));
        return dt;
      });
      // No "drop here" over a session that takes no files: the reason shows while dragging.
      await v.dispatchEvent('dragover', { dataTransfer: files });
      assert.equal(await v.evaluate((e) => e.classList.contains('drop')), false);
      assert.equal(await toast(), 'O cliente não permitiu a transferência de arquivos.');
      await viewer.evaluate(() => tabs.currentSession().status(''));
      await v.dispatchEvent('drop', { dataTransfer: files });
      assert.equal(await v.evaluate((e) => e.classList.contains('drop')), false);
      assert.equal(await toast(), 'O cliente não permitiu a transferência de arquivos.');
    });

    it('refuses pasted files the same way, and sends nothing for them', async () => {
      await viewer.evaluate(() => tabs.currentSession().status(''));
      await sent();
      const kept = await viewer.locator('.session:not([hidden]) .viewer').evaluate((el) => {
        const data = new DataTransfer();
        data.items.add(new File(['conteúdo'], 'nota.txt', { type: 'text/plain' }));
        return el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      });
      assert.equal(kept, false, 'the browser\'s own paste suppressed');
      assert.equal(await toast(), 'O cliente não permitiu a transferência de arquivos.');
      assert.deepEqual(await sent(), []);
      assert.equal(await viewer.evaluate(() => tabs.currentSession().queue.length), 0);
    });

    it('sends pointer positions as fractions of the picture; a click in a black band sends nothing', async () => {
      const g = await geometry();
      assert.ok(g.left > 10, 'the window is wider than the picture: bands at the sides');
      await sent();
      await viewer.mouse.click(g.left / 2, g.top + g.h / 2);
      assert.equal(await viewer.evaluate(() => document.activeElement.className), 'viewer');
      await viewer.waitForTimeout(100);
      assert.deepEqual((await sent()).filter((m) => m.t !== 'mm'), []);

      // A drag that starts on the picture and ends outside the viewer still releases, out of 0..1.
      await viewer.mouse.move(g.left + g.w / 4, g.top + g.h / 2);
      await viewer.mouse.down();
      await viewer.mouse.move(g.left + g.w / 2, 20);  // over the top bar
      await viewer.mouse.up();
      const buttons = (await sent()).filter((m) => m.t !== 'mm');
      assert.deepEqual(buttons.map((m) => [m.t, m.b]), [['md', 0], ['mu', 0]]);
      assert.ok(Math.abs(buttons[0].x - 0.25) < 0.01 && Math.abs(buttons[0].y - 0.5) < 0.01, JSON.stringify(buttons[0]));
      assert.ok(buttons[1].y < 0, `release above the picture: ${buttons[1].y}`);

      // Several moves within one frame collapse into one "mm" with the last position.
      const moves = await viewer.locator('.session:not([hidden]) canvas').evaluate(async (c, g) => {
        window.sent.length = 0;
        await new Promise((r) => requestAnimationFrame(r));
        for (const f of [0.1, 0.2, 0.3, 0.4])
          c.dispatchEvent(new MouseEvent('mousemove', { clientX: g.left + f * g.w, clientY: g.top + f * g.h, bubbles: true }));
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        return window.sent.filter((m) => m.t === 'mm');
      }, g);
      assert.equal(moves.length, 1);
      assert.ok(Math.abs(moves[0].x - 0.4) < 0.01 && Math.abs(moves[0].y - 0.4) < 0.01, JSON.stringify(moves[0]));
    });

    it('turns wheel deltas into wheel units, vertical sign inverted', async () => {
      const got = await viewer.locator('.session:not([hidden]) canvas').evaluate((c) => {
        window.sent.length = 0;
        const cases = [
          { deltaY: 3, deltaMode: WheelEvent.DOM_DELTA_LINE },
          { deltaY: 100, deltaMode: WheelEvent.DOM_DELTA_PIXEL },
          { deltaX: 50, deltaMode: WheelEvent.DOM_DELTA_PIXEL },
        ];
        const kept = cases.map((init) => c.dispatchEvent(new WheelEvent('wheel', { ...init, bubbles: true, cancelable: true })));
        return { kept, sent: window.sent.splice(0) };
      });
      assert.deepEqual(got.kept, [false, false, false], 'page scrolling suppressed');
      assert.deepEqual(got.sent, [{ t: 'wh', dy: -120, dx: 0 }, { t: 'wh', dy: -120, dx: 0 }, { t: 'wh', dy: 0, dx: 60 }]);
    });

    it('forwards keys with the extended flag, pastes text instead of Ctrl+V and releases held keys on blur', async () => {
      await viewer.locator('.session:not([hidden]) .viewer').focus();
      await sent();
      const keys = [
        ['ControlRight', 17, true], ['ControlLeft', 17, false], ['AltRight', 18, true], ['Enter', 13, false],
        ['NumpadEnter', 13, true], ['ArrowUp', 38, true], ['Delete', 46, true], ['KeyA', 65, false],
      ];
      for (const [code] of keys) await viewer.keyboard.press(code);
      const got = (await sent()).filter((m) => m.t === 'kd' || m.t === 'ku');
      assert.deepEqual(got, keys.flatMap(([, vk, ext]) => [{ t: 'kd', vk, ext }, { t: 'ku', vk, ext }]));

      await viewer.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: tech.origin });
      await viewer.evaluate(() => navigator.clipboard.writeText('texto colado'));
      await viewer.keyboard.press('Control+V');
      assert.deepEqual(await sent(), [{ t: 'kd', vk: 17, ext: false }, { t: 'clip', text: 'texto colado' }, { t: 'ku', vk: 17, ext: false }]);
      await viewer.keyboard.press('Control+Shift+V');
      assert.deepEqual((await sent()).map((m) => [m.t, m.vk]),
        [['kd', 17], ['kd', 16], ['kd', 86], ['ku', 86], ['ku', 16], ['ku', 17]]);

      await viewer.keyboard.down('Shift');
      await sent();
      await viewer.click('#tabs .tab:has-text("Início")');
      await viewer.keyboard.up('Shift');
      assert.deepEqual(await sent(), [{ t: 'ku', vk: 16, ext: false }]);
      // A system key reported while the home tab shows is dropped.
      await viewer.evaluate(() => tabs.sessions.values().next().value.hotkey(91, true, true));
      assert.deepEqual(await sent(), []);
      await viewer.click('#tabs .tabwrap .tab');
    });

    it('pastes text up to what one channel message carries, and says so when a paste is larger', async () => {
      const v = viewer.locator('.session:not([hidden]) .viewer');
      await v.focus();
      await sent();
      // What the channel itself takes or refuses, seen below the page's own catch.
      await viewer.evaluate(() => {
        const dc = tabs.currentSession().conn.control;
        const send = dc.send.bind(dc);
        window.channel = { sent: [], refused: [] };
        dc.send = (m) => {
          try { send(m); window.channel.sent.push(new TextEncoder().encode(m).length); } catch (e) { window.channel.refused.push(String(e)); throw e; }
        };
      });
      const paste = (text) => v.evaluate((el, text) => {
        const data = new DataTransfer();
        data.setData('text/plain', text);
        el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, text);
      // {"t":"clip","text":""} is 22 bytes; "ç" takes two in UTF-8, so the limit is in bytes, not characters.
      const fits = 'ç'.repeat((262144 - 22) / 2);
      await viewer.evaluate(() => tabs.currentSession().status(''));
      await paste(fits);
      const out = await sent();
      assert.equal(out.length, 1);
      assert.equal(out[0].text === fits, true, 'the whole text');
      assert.deepEqual(await viewer.evaluate(() => window.channel), { sent: [262144], refused: [] });
      assert.equal(await toast(), '');

      await paste(fits + 'a');
      assert.deepEqual(await sent(), [], 'nothing sent');
      assert.equal(await toast(), 'Texto grande demais para colar.');
      assert.deepEqual(await viewer.evaluate(() => window.channel), { sent: [262144], refused: [] });
      assert.equal(await viewer.evaluate(() => tabs.currentSession().conn.control.readyState), 'open');
    });

    it('draws a transfer\'s progress at once, then its latest word, and its end drops progress not drawn yet', async () => {
      const line = () => viewer.evaluate(() => tabs.currentSession().transferText.textContent);
      const drawn = await viewer.evaluate(() => {
        const s = tabs.currentSession();
        s.transferStatus('Enviando a.txt… 10%');
        const first = s.transferText.textContent;
        s.transferStatus('Enviando a.txt… 50%');
        s.transferStatus('Enviando a.txt… 90%');
        return [first, s.transferText.textContent];
      });
      assert.deepEqual(drawn, ['Enviando a.txt… 10%', 'Enviando a.txt… 10%']);
      await viewer.waitForFunction(() => tabs.currentSession().transferText.textContent === 'Enviando a.txt… 90%');
      await viewer.evaluate(() => {
        const s = tabs.currentSession();
        s.transferStatus('Enviando b.txt… 10%');  // drawn, or waiting for the last drawing's turn
        s.transferStatus('Enviando b.txt… 60%');  // waiting either way
        s.transferStatus(null);
      });
      await viewer.waitForFunction(() => tabs.currentSession().progressTimer === null);
      assert.notEqual(await line(), 'Enviando b.txt… 60%');
      assert.equal(await viewer.locator('.transfer').count(), 0, 'the line goes with the transfer');
    });

    it('shows where the person at the computer moves the pointer', async () => {
      const { spawnSync } = await import('node:child_process');
      // Right after the technician's own moves the remote pointer is the technician's: no ring.
      await viewer.waitForFunction(() => performance.now() - tabs.currentSession().input.movedAt > 1000);
      spawnSync('xdotool', ['mousemove', '200', '150'], { env: { ...process.env, DISPLAY: pages.xvfb.display } });
      const ring = viewer.locator('.session:not([hidden]) .remote-pointer');
      await ring.waitFor({ state: 'visible', timeout: 10_000 });
      const g = await geometry();
      const width = await viewer.locator('.session:not([hidden]) canvas').evaluate((c) => c.width);
      const box = await ring.boundingBox();
      const k = g.w / width;
      assert.ok(Math.abs(box.x + box.width / 2 - (g.left + 200 * k)) < 2 && Math.abs(box.y + box.height / 2 - (g.top + 150 * k)) < 2,
        JSON.stringify({ box, g, k }));
    });

    it('brings back the text copied on the remote computer', async () => {
      const { spawn, spawnSync } = await import('node:child_process');
      const text = 'Endereço: Rua São João, 123 ✓';
      const env = { ...process.env, DISPLAY: pages.xvfb.display };
      const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
      owner.stdin.end(text);
      try {
        await waitFor(() => spawnSync('xclip', ['-o', '-selection', 'clipboard'], { env, encoding: 'utf8' }).stdout === text,
          { what: 'xclip owning the clipboard' });
        await viewer.evaluate(() => tabs.currentSession().status(''));
        await viewer.click('#menuBtn');
        await viewer.click('#menu button:has-text("Copiar texto do computador remoto")');
        await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent ===
          'Texto do computador remoto copiado. Cole-o onde quiser.', null, { timeout: 10_000 });
        assert.equal(await viewer.evaluate(() => navigator.clipboard.readText()), text);
      } finally {
        owner.kill();
      }
    });

    // X11 keeps no Ctrl+Alt+Del for itself: the keys reach the desktop as the technician's input.
    it('sends Ctrl+Alt+Del from the bar as the three keys, and says it went', async () => {
      const { spawn, spawnSync } = await import('node:child_process');
      const xev = spawn('xev', ['-root', '-event', 'keyboard'], { env: { ...process.env, DISPLAY: pages.xvfb.display } });
      let out = '';
      xev.stdout.on('data', (d) => { out += d; });
      // Presses in order, each event's block naming its keysym.
      const presses = (probe = false) => out.split(/\n(?=\S)/).filter((b) => b.startsWith('KeyPress'))
        .map((b) => /keysym 0x[0-9a-f]+, (\w+)/.exec(b)?.[1]).filter((k) => probe || k !== 'Shift_L');
      try {
        // A key of the test's own first, to know that xev listens.
        const env = { ...process.env, DISPLAY: pages.xvfb.display };
        await waitFor(() => {
          spawnSync('xdotool', ['key', 'shift'], { env });
          return presses(true).includes('Shift_L');
        }, { what: 'xev listening', every: 200 });
        await viewer.evaluate(() => tabs.currentSession().status(''));
        await viewer.click('.session:not([hidden]) .bar button:has-text("Ctrl+Alt+Del")');
        await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent ===
          'Ctrl+Alt+Del enviado.', null, { timeout: 10_000 });
        await waitFor(() => presses().length >= 3, { what: 'the keys on the X display', timeout: 10_000 });
        assert.deepEqual(presses(), ['Control_L', 'Alt_L', 'Delete']);
      } finally {
        xev.kill();
      }

      // A remote program of an older version says nothing to a message it does not know: here the
      // message never leaves the page, which then says what that silence means.
      await viewer.evaluate(() => {
        const s = tabs.currentSession();
        s.status('');
        const send = s.ctl;
        s.ctl = (m) => { if (m.t !== 'sas') send(m); };
        window.restoreCtl = () => { s.ctl = send; };
      });
      try {
        await viewer.click('.session:not([hidden]) .bar button:has-text("Ctrl+Alt+Del")');
        await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent ===
          'Este computador usa uma versão que não recebe Ctrl+Alt+Del.', null, { timeout: 10_000 });
      } finally {
        await viewer.evaluate(() => window.restoreCtl());
      }
    });

    it('enters full screen from the menu, and leaves it the same way, with its hint gone', async () => {
      await viewer.click('#menuBtn');
      await viewer.click('#menu button:has-text("Tela cheia")');
      await viewer.waitForFunction(() => document.fullscreenElement?.classList.contains('viewer'));
      assert.equal(await toast(), 'Tela cheia. Segure Esc para sair.');
      assert.equal(await viewer.evaluate(() => document.activeElement.className), 'viewer');
      await viewer.evaluate(() => tabs.currentSession().fullscreen());
      await viewer.waitForFunction(() => !document.fullscreenElement);
      await viewer.waitForFunction(() => document.querySelector('.session:not([hidden]) .toast').textContent === '');
      assert.deepEqual([...viewer.errors, ...clientPage.errors], []);
    });

    it('ends from the tab once confirmed: the client\'s card says who ended it, then goes away; a recording under way is kept, playable', async () => {
      await clientPage.locator('#hostedBanner').waitFor({ state: 'visible' });
      // Recording: the client is told before anything is recorded, and the bar shows it.
      const { readdirSync, readFileSync, statSync } = await import('node:fs');
      const path = (await import('node:path')).default;
      const folder = path.join(path.dirname(tech.home), 'Desktop', 'Acesso Remoto - Gravações');
      const remote = await viewer.evaluate(() => { const c = tabs.currentSession().screen.canvas; return [c.width, c.height]; });
      await viewer.click('#menuBtn');
      await viewer.click('#menu button:has-text("Gravar sessão")');
      await clientPage.locator('#hostedBanner .banner__recording', { hasText: 'O técnico está gravando esta sessão.' }).waitFor({ timeout: 10_000 });
      await viewer.locator('.session:not([hidden]) .bar__btn--rec').waitFor();
      const recorded = () => { try { return readdirSync(folder).map((f) => path.join(folder, f)); } catch { return []; } };
      // Pieces arrive a second apart while the picture changes (the root's colour here); two of
      // them make a recording worth playing.
      const { spawnSync } = await import('node:child_process');
      let firstSize = 0, shade = 0;
      await waitFor(() => {
        spawnSync('xsetroot', ['-solid', ['#204060', '#406020', '#602040'][shade++ % 3]], { env: { ...process.env, DISPLAY: pages.xvfb.display } });
        return recorded().length === 1 && (firstSize ||= statSync(recorded()[0]).size) > 0 &&
          statSync(recorded()[0]).size > firstSize;
      }, { what: 'a second piece of the recording', timeout: 20_000, every: 300 });
      assert.match(path.basename(recorded()[0]), /^.+ \d{4}-\d\d-\d\d \d\d\.\d\d\.webm$/);
      assert.match(await clientPage.locator('#status').textContent(), /^Em sessão com /);
      assert.equal(await clientPage.locator('#hint').isHidden(), true, 'no "you will have to accept" during a session');
      // One click on the cross only asks; "Cancelar" keeps the session.
      await viewer.click('.tab__close');
      assert.match(await viewer.locator('#confirmText').textContent(), /^Encerrar a sessão com .+\?$/);
      await viewer.click('#confirmNo');
      assert.equal(await viewer.locator('.tab__dot--on').count(), 1);
      await viewer.click('.tab__close');
      await viewer.click('#confirmYes');
      await clientPage.locator('#hostedBanner', { hasText: 'Sessão encerrada pelo técnico.' }).waitFor({ timeout: 10_000 });
      await clientPage.locator('#hostedBanner').waitFor({ state: 'hidden', timeout: 10_000 });
      // The session's end stopped the recording; its file plays in Chromium at the remote size.
      const played = async () => clientPage.evaluate(async (bytes) => {
        const video = document.createElement('video');
        video.muted = true;
        video.src = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: 'video/webm' }));
        await new Promise((resolve, reject) => { video.onloadeddata = resolve; video.onerror = reject; });
        return [video.videoWidth, video.videoHeight];
      }, [...readFileSync(recorded()[0])]).catch(() => null);
      const size = await waitFor(played, { what: 'the recording decoded', timeout: 20_000 });
      assert.deepEqual(size, remote);
      assert.deepEqual(await viewer.locator('#tabs .tab').allTextContents(), ['Início']);
      await viewer.waitForFunction(() => document.querySelector('.sv-device .sv-status')?.textContent === 'Online');
    });
  });
}
