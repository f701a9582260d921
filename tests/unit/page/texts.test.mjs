// The identity's display form and the texts whose words depend on data: fallbacks for missing or
// wrongly typed values, and optional parts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { T, fmtId, fmtSize } from '../../../ui/texts.js';

test('fmtId groups digits by three and drops everything else', () => {
  const cases = [
    ['123456789', '123 456 789'],
    [123456789, '123 456 789'],
    ['12345678', '123 456 78'],
    ['1234567890', '123 456 789 0'],
    ['12a3', '123'],
    [' 123 456 789 ', '123 456 789'],
    ['123', '123'],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ];
  for (const [id, shown] of cases) assert.equal(fmtId(id), shown, JSON.stringify(id));
});

test('a refused request names the reason the relay gave, anything unknown reads as the server', () => {
  const cases = [
    ['offline', 'O computador remoto está offline.'],
    ['destino', 'Não existe computador com este ID.'],
    ['local', 'Não foi possível falar com o servidor.'],
    [undefined, 'Não foi possível falar com o servidor.'],
  ];
  for (const [error, text] of cases) assert.equal(T.requestFailed(error), text, String(error));
});

test('a reject or goodbye shows its own text only when it is a non-empty string', () => {
  for (const given of ['', null, undefined, 42, ['x']]) {
    assert.equal(T.refused(given), 'O acesso foi recusado.', JSON.stringify(given));
    assert.equal(T.ended(given), 'A sessão foi encerrada.', JSON.stringify(given));
  }
  assert.equal(T.refused('Ocupado agora.'), 'Ocupado agora.');
  assert.equal(T.ended('O usuário encerrou.'), 'O usuário encerrou.');
});

test('the banner line lists what the technician may do, in a fixed order', () => {
  const peer = '123456789';
  assert.equal(T.hostedDetail({ peer }), 'ID 123 456 789');
  assert.equal(T.hostedDetail({ peer, files: true, admin: true, blocked: true }),
    'ID 123 456 789 · pode transferir arquivos · pode pedir administrador' +
    ' · teclado e mouse bloqueados pelo técnico (Ctrl+Alt+Del libera)');
  assert.equal(T.hostedDetail({ peer, admin: true }), 'ID 123 456 789 · pode pedir administrador');
  assert.equal(T.hostedBy(''), 'Técnico está controlando este computador');
});

test('missing values in composed lines', () => {
  assert.equal(T.version(undefined, false), 'Versão ');
  assert.equal(T.version('1.4.0', true), 'Versão 1.4.0 · rodando como administrador');
  assert.equal(T.promptWho(''), 'Técnico de suporte');
  assert.equal(T.setupFailed(undefined), 'Não foi possível concluir: erro. O programa continua funcionando a partir deste arquivo.');
  assert.equal(T.switchDisplay(0, 3), 'Trocar de monitor (1 de 3)', 'displays count from 1 on screen');
});

test('sizes read with the decimal comma, in the largest unit that keeps a number from 1 up', () => {
  const cases = [[0, '0 B'], [1023, '1023 B'], [1024, '1,0 KB'], [1536, '1,5 KB'], [20 * 1048576, '20,0 MB'],
    [3 * 2 ** 30, '3,0 GB'], [undefined, '0 B'], [-5, '0 B']];
  for (const [n, shown] of cases) assert.equal(fmtSize(n), shown, String(n));
});

test('a moved file says which way it went and how it ended', () => {
  const cases = [
    [{ name: 'a.pdf', size: 2048, direction: 'in', ok: true }, 'a.pdf · 2,0 KB · do técnico · concluído'],
    [{ name: 'Docs/b.txt', size: 10, direction: 'out', ok: false }, 'Docs/b.txt · 10 B · para o técnico · falhou'],
    [{ name: 'c.iso', size: 4096, direction: 'in', ok: false, cancelled: true }, 'c.iso · 4,0 KB · do técnico · cancelado pelo técnico'],
  ];
  for (const [t, line] of cases) assert.equal(T.transfer(t), line);
});
