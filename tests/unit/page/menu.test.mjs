// The session menu's entries, computed from the session of the current tab. A plain object stands
// in for the session: the menu reads its fields and calls its ctl, pickFiles, fullscreen and end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { menuItems } from '../../../ui/menu.js';

const quit = () => {};

function session({ connected = true, displays = 1, display = 0, ...perm } = {}) {
  const sent = [];
  return {
    connected, displays, display, sent,
    perm: { files: false, admin: false, elevated: false, blocked: false, ...perm },
    ctl: (m) => sent.push(m),
  };
}

// Entries as [text, enabled], notes as [text, 'note'], separators as '—'.
const shown = (items) => items.map((it) => it === 'sep' ? '—' : it.note ? [it.note, 'note'] : [it.text, it.enabled]);
const entry = (items, start) => items.find((it) => it.text?.startsWith(start));

test('on the home tab the menu holds "Sair do programa" alone', () => {
  const items = menuItems(undefined, quit);
  assert.deepEqual(shown(items), [['Sair do programa', true]]);
  assert.equal(items[0].act, quit);
});

test('a connected session without files and admin: file entries off, own folder on, both notes', () => {
  assert.deepEqual(shown(menuItems(session(), quit)), [
    ['Enviar arquivo…', false], ['Abrir pasta de recebidos no remoto', false], ['Baixar arquivos copiados no remoto', false],
    ['Abrir minha pasta de recebidos', true], '—',
    ['Pedir administrador', false], ['Bloquear entradas do usuário', false], ['Tela cheia', true], ['Copiar texto do computador remoto', true], ['Gravar sessão', true],
    ['O cliente não permitiu a transferência de arquivos.', 'note'],
    ['O cliente não permitiu ações como administrador.', 'note'],
    '—', ['Encerrar sessão', true], '—', ['Sair do programa', true],
  ]);
});

test('the administrator and block entries follow what the remote side reported', () => {
  const needsAdmin = 'Bloquear entradas exige administrador ativo.';
  const cases = [
    // [perm, administrator entry, block entry, notes]
    [{ admin: true }, ['Pedir administrador', true], ['Bloquear entradas do usuário', false], [needsAdmin]],
    [{ admin: true, elevated: true }, ['Administrador ativo', false], ['Bloquear entradas do usuário', true], []],
    [{ admin: true, elevated: true, blocked: true }, ['Administrador ativo', false], ['Desbloquear entradas do usuário', true], []],
  ];
  for (const [perm, admin, block, notes] of cases) {
    const items = menuItems(session({ files: true, ...perm }), quit);
    assert.deepEqual(shown(items).slice(5, 7), [admin, block], JSON.stringify(perm));
    assert.deepEqual(items.filter((it) => it.note).map((it) => it.note), notes, JSON.stringify(perm));
  }
});

test('blocking asks for the opposite of the current state', () => {
  for (const blocked of [false, true]) {
    const s = session({ admin: true, elevated: true, blocked });
    entry(menuItems(s, quit), blocked ? 'Desbloquear' : 'Bloquear').act();
    assert.deepEqual(s.sent, [{ t: 'block', on: !blocked }]);
  }
});

test('a disconnected session: only the own folder, ending and quitting can be chosen, and no notes', () => {
  const items = menuItems(session({ connected: false, files: true, admin: true, elevated: true, displays: 2 }), quit);
  assert.deepEqual(items.filter((it) => it.enabled).map((it) => it.text),
    ['Abrir minha pasta de recebidos', 'Encerrar sessão', 'Sair do programa']);
  assert.equal(items.some((it) => it.note), false);
});

test('the display entry exists only with several displays, counts from 1 and wraps round', () => {
  assert.equal(entry(menuItems(session({ displays: 1 }), quit), 'Trocar de monitor'), undefined);
  const cases = [[0, 3, 'Trocar de monitor (1 de 3)', 1], [2, 3, 'Trocar de monitor (3 de 3)', 0], [1, 2, 'Trocar de monitor (2 de 2)', 0]];
  for (const [display, displays, text, next] of cases) {
    const s = session({ display, displays });
    const it = entry(menuItems(s, quit), 'Trocar de monitor');
    assert.equal(it.text, text);
    it.act();
    assert.deepEqual(s.sent, [{ t: 'display', i: next }]);
  }
});

test('the verification code once worked out, or why there is none', () => {
  const code = 'Código de verificação: 123 456. O computador remoto deve mostrar o mesmo código; se não mostrar, encerre a sessão.';
  const none = 'Código de verificação indisponível: o outro lado usa uma versão anterior.';
  for (const [verification, notes] of [['', []], ['123 456', [code]], [false, [none]]]) {
    const s = { ...session({ files: true, admin: true, elevated: true }), verification };
    assert.deepEqual(menuItems(s, quit).filter((it) => it.note).map((it) => it.note), notes, JSON.stringify(verification));
  }
});
