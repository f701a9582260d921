// The history's CSV: quoting as spreadsheets read it, times in the reader's zone, one row per
// event with the event's words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { csvField, toCSV } from '../../../ui/csv.js';
import { historyCSV } from '../../../ui/history.js';

process.env.TZ = 'America/Sao_Paulo';  // UTC-3 all year since 2019

test('a field is quoted only when it holds a comma, a quote or a line break', () => {
  const cases = [
    ['Loja', 'Loja'],
    ['Loja, matriz', '"Loja, matriz"'],
    ['o "caixa"', '"o ""caixa"""'],
    ['linha 1\nlinha 2', '"linha 1\nlinha 2"'],
    ['fim\r', '"fim\r"'],
    ['ação.txt', 'ação.txt'],
    [1234, '1234'],
    [-5, '-5'],             // a number we wrote, not a formula
    ['', ''],
    [null, ''],
    // text from the other side that a spreadsheet would run as a formula
    ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
    ['+1', "'+1"],
    ['@soma', "'@soma"],
    ['-2', "'-2"],
  ];
  for (const [value, field] of cases) assert.equal(csvField(value), field, JSON.stringify(value));
});

test('the file starts with the byte order mark and ends every row with CR LF', () => {
  assert.equal(toCSV([['a', 'b'], ['c,d', '']]), '\uFEFFa,b\r\n"c,d",\r\n');
});

test('each event is one row in the reader\'s local time', () => {
  const csv = historyCSV([
    { time: 1800000000, peer: '123456789', name: 'Loja, "Centro"', kind: 'filePulled', file: 'a\nb.txt', size: 10, ok: false },
    { time: 1800000000, peer: '123456789', name: 'Loja', kind: 'sessionStart', files: true, admin: false },
  ], true);
  assert.equal(csv,
    '\uFEFFData e hora,ID,Nome,Evento,Arquivo,Tamanho (bytes),Resultado,Permissões\r\n' +
    '2027-01-15 05:00:00,123456789,"Loja, ""Centro""",Arquivo baixado,"a\nb.txt",10,falhou,\r\n' +
    '2027-01-15 05:00:00,123456789,Loja,Sessão iniciada,,,,arquivos\r\n');
});
