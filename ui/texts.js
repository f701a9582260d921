// Every text the script shows, in the page's language, and the identity's display form. The texts
// of the markup itself stay in index.html. Texts built from data are functions, so the rule for a
// missing value (a fallback, an optional suffix) sits beside the words it applies to.

// An identity as people read it: digits only, a space after each group of three that is followed by
// another digit. Nine digits give "123 456 789"; an absent identity gives ''.
export function fmtId(id) {
  return String(id ?? '').replace(/\D/g, '').replace(/(\d{3})(?=\d)/g, '$1 ').trim();
}

// A byte count as people read it, with the decimal comma: "512 B", "1,5 KB", "20,0 MB".
export function fmtSize(n) {
  let v = Math.max(0, Number(n) || 0);
  if (v < 1024) return Math.round(v) + ' B';
  let unit = 0;
  for (; v >= 1024 && unit < 3; unit++) v /= 1024;
  return v.toFixed(1).replace('.', ',') + ' ' + ['B', 'KB', 'MB', 'GB'][unit];
}

const server = 'Não foi possível falar com o servidor.';
const direct = 'Não foi possível conectar direto a este computador.';
const recvDir = '"Acesso Remoto - Recebidos"';
const withFailures = (failed) => failed ? ' (' + failed + ' com falha)' : '';
const technician = (name) => name || 'Técnico';
const ofSize = (size) => size > 0 ? ' de ' + fmtSize(size) : '';
const plural = (n, one, many) => n + ' ' + (n === 1 ? one : many);
// "8 s", "2 min 5 s", "1 h 3 min".
const fmtDuration = (s) => s < 60 ? s + ' s' : s < 3600 ? Math.floor(s / 60) + ' min ' + (s % 60) + ' s'
  : Math.floor(s / 3600) + ' h ' + Math.floor((s % 3600) / 60) + ' min';

export const T = {
  // home view
  programClosed: 'Programa fechado ou reiniciando…',
  ready: 'Pronto para receber acesso',
  noServer: 'Sem conexão com o servidor',
  support: 'Suporte',
  client: 'Cliente',
  noId: '— — —',
  hintSupport: 'Outro técnico pode acessar este computador com este ID. Você vai precisar aceitar.',
  hintClient: 'Informe este ID ao técnico de suporte. Você vai precisar aceitar o acesso.',
  version: (version, elevated) => 'Versão ' + (version || '') + (elevated ? ' · rodando como administrador' : ''),
  copyId: 'Copiar ID',
  copied: 'Copiado',
  badId: 'O ID tem 9 dígitos.',
  ownId: 'Este é o ID deste computador.',
  hostedBy: (name) => technician(name) + ' está controlando este computador',
  technician,
  inSession: (names) => 'Em sessão com ' + names.map(technician).join(', '),
  endedByTechnician: 'Sessão encerrada pelo técnico.',
  hostedDetail: (h) => 'ID ' + fmtId(h.peer) +
    (h.files ? ' · pode transferir arquivos' : '') +
    (h.admin ? ' · pode pedir administrador' : '') +
    (h.blocked ? ' · teclado e mouse bloqueados pelo técnico (Ctrl+Alt+Del libera)' : ''),
  // files the hosted session moved: name, size, which way (in: from the technician), outcome
  transfer: (t) => t.name + ' · ' + fmtSize(t.size) + ' · ' + (t.direction === 'in' ? 'do técnico' : 'para o técnico') +
    ' · ' + (t.ok ? 'concluído' : t.cancelled === true ? 'cancelado pelo técnico' : 'falhou'),
  // The file arriving now: how much of it has come, of how much when the sender said.
  receiving: (r) => r.name + ' · ' + fmtSize(r.got) +
    (r.size > 0 ? ' de ' + fmtSize(r.size) + ' (' + Math.min(100, Math.floor(r.got * 100 / r.size)) + '%)' : '') +
    ' · do técnico · recebendo…',
  moreTransfers: (n) => 'e mais ' + n + (n === 1 ? ' arquivo' : ' arquivos'),
  // The verification code, on each side of a session: the same on both screens, or someone is in between.
  hostedVerification: (code) => 'Código de verificação: ' + code + '. O técnico deve ver o mesmo código; se não vir, encerre a sessão.',
  viewerVerification: (code) => 'Código de verificação: ' + code + '. O computador remoto deve mostrar o mesmo código; se não mostrar, encerre a sessão.',
  verificationUnavailable: 'Código de verificação indisponível: o outro lado usa uma versão anterior.',
  keyChanged: 'Atenção: a chave deste computador mudou desde a última conexão. Confirme com a pessoa antes de continuar.',
  keyContinue: 'Continuar',
  verificationFailed: 'A verificação de segurança falhou: alguém pode estar entre você e este computador. A conexão foi interrompida.',
  endSession: 'Encerrar sessão',
  quitted: 'Programa encerrado. Pode fechar esta janela.',

  // access prompt and first-run setup
  promptWho: (name) => name || 'Técnico de suporte',
  promptId: (from) => 'ID ' + fmtId(from) + ' quer controlar este computador',
  timeLeft: (s) => 'Responda em ' + s + ' s',
  setupFailed: (error) => 'Não foi possível concluir: ' + (error || 'erro') +
    '. O programa continua funcionando a partir deste arquivo.',

  // recent devices
  noDevices: 'Os computadores que você acessar aparecem aqui.',
  renameHint: 'Clique duas vezes para renomear',
  unnamed: 'Sem nome',
  deviceConnected: 'Conectado',
  online: 'Online',
  offline: 'Offline',
  open: 'Abrir',
  connect: 'Conectar',
  remove: 'Remover',
  removeLabel: (who) => 'Remover ' + who + ' da lista',
  rename: 'Renomear',
  removed: (who) => who + ' removido da lista.',
  undo: 'Desfazer',
  // After the identity: when it was last reached, as people say it; nothing for a device never
  // reached or a clock that disagrees.
  lastAccess: (last, now) => {
    const ago = Math.floor(now - Number(last));
    if (!(Number(last) > 0) || !(ago >= 0)) return '';
    const days = Math.floor(ago / 86400);
    if (ago < 60) return ' · agora há pouco';
    if (ago < 3600) return ' · há ' + plural(Math.floor(ago / 60), 'minuto', 'minutos');
    if (days < 1) return ' · há ' + plural(Math.floor(ago / 3600), 'hora', 'horas');
    if (days < 30) return days === 1 ? ' · ontem' : ' · há ' + days + ' dias';
    if (days < 365) return ' · há ' + plural(Math.floor(days / 30), 'mês', 'meses');
    return ' · há ' + plural(Math.floor(days / 365), 'ano', 'anos');
  },

  // tabs
  homeTab: 'Início',
  endSessionWith: (label) => 'Encerrar sessão com ' + label,
  confirmEnd: (label) => 'Encerrar a sessão com ' + label + '?',
  confirmQuit: (n) => n === 1 ? 'Encerrar 1 sessão e sair?' : 'Encerrar ' + n + ' sessões e sair?',

  // viewer session
  screenOf: (label) => 'Tela de ' + label,
  retry: 'Tentar de novo',
  waiting: (label) => 'Aguardando ' + label + ' aceitar o acesso…',
  requestFailed: (error) => error === 'offline' ? 'O computador remoto está offline.'
    : error === 'destino' ? 'Não existe computador com este ID.' : server,
  noAnswer: 'Sem resposta do computador remoto.',
  refused: (reason) => typeof reason === 'string' && reason ? reason : 'O acesso foi recusado.',
  unanswered: 'O cliente não respondeu a tempo.',
  cancel: 'Cancelar',
  accepted: 'Acesso aceito. Conectando…',
  connectedTo: (label) => 'Conectado a ' + label,
  negotiation: 'Falha ao negociar a conexão.',
  server,
  direct,
  directBlocked: direct + ' A rede de um dos lados bloqueia conexões diretas.',
  dropped: 'A conexão caiu.',
  stale: 'Conexão instável… aguardando o computador remoto.',
  ended: (text) => typeof text === 'string' && text ? text : 'A sessão foi encerrada.',
  blocked: (on) => on ? 'Teclado e mouse do cliente bloqueados.' : 'Teclado e mouse do cliente liberados.',
  restarting: 'Reiniciando o programa remoto como administrador…',
  notBack: 'O computador remoto não voltou.',
  fullscreen: 'Tela cheia. Segure Esc para sair.',
  pasteTooBig: 'Texto grande demais para colar.',
  noFiles: 'O cliente não permitiu a transferência de arquivos.',
  sendDropped: 'A conexão caiu durante o envio.',
  transferring: 'Transferindo arquivos',
  // The percentage, then of how much when the size is known.
  sendingFile: (name, pct, pace = '', size) => 'Enviando ' + name + '… ' + pct + '%' + ofSize(size) + pace,
  // After a transfer's percentage: its speed and the time left, once they are known.
  pace: (speed, left) => !(speed > 0) ? ''
    : ' · ' + fmtSize(speed) + '/s' + (left == null ? '' : ' · faltam ' + fmtDuration(left)),
  sendFailed: (name, error) => 'Falha ao enviar ' + name + ': ' + error,
  sentSummary: (sent, failed) => sent + (sent === 1 ? ' arquivo enviado' : ' arquivos enviados') +
    ' para a pasta ' + recvDir + ' na área de trabalho remota' + withFailures(failed) + '.',
  // Follows the summary (hence the leading space), or stands alone when nothing was confirmed.
  unconfirmed: (n) => ' ' + n + (n === 1 ? ' arquivo' : ' arquivos') + ' sem confirmação do computador remoto.',
  receivingFile: (label, pct, pace = '', size) => 'Baixando ' + label + '… ' + pct + '%' + ofSize(size) + pace,
  cancelTransfer: 'Cancelar',
  cancelTransferOf: (label) => 'Cancelar a transferência com ' + label,
  sendCancelled: 'Envio cancelado.',
  pullCancelled: 'Recebimento cancelado.',
  pullPosition: (name, n, of) => name + ' (' + n + ' de ' + of + ')',
  savedSummary: (saved, failed) => (saved === 1 ? '1 arquivo salvo' : saved + ' arquivos salvos') +
    ' em ' + recvDir + ' na sua área de trabalho' + withFailures(failed) + '.',

  // session menu
  sendFile: 'Enviar arquivo…',
  openRemoteFolder: 'Abrir pasta de recebidos no remoto',
  pullFiles: 'Baixar arquivos copiados no remoto',
  copyRemoteText: 'Copiar texto do computador remoto',
  startRecording: 'Gravar sessão',
  stopRecording: 'Parar gravação',
  recordingMark: 'Gravando',
  recordRefused: 'Este computador usa uma versão que não avisa sobre gravação; a sessão não será gravada.',
  recordSaved: 'Gravação salva na pasta "Acesso Remoto - Gravações" da sua área de trabalho.',
  recordFailed: (error) => 'A gravação parou: ' + (error || 'erro') + '.',
  recordingNotice: 'O técnico está gravando esta sessão.',
  remoteTextCopied: 'Texto do computador remoto copiado. Cole-o onde quiser.',
  remoteTextRefused: 'O navegador não deixou copiar o texto do computador remoto.',
  pullLimit: 'Recebimento interrompido: limite de arquivos ou de tamanho atingido.',
  openMyFolder: 'Abrir minha pasta de recebidos',
  adminOn: 'Administrador ativo',
  askAdmin: 'Pedir administrador',
  unblockInput: 'Desbloquear entradas do usuário',
  blockInput: 'Bloquear entradas do usuário',
  switchDisplay: (display, displays) => 'Trocar de monitor (' + (display + 1) + ' de ' + displays + ')',
  fullscreenEntry: 'Tela cheia',
  secureAttention: 'Ctrl+Alt+Del',
  secureAttentionTitle: 'Enviar Ctrl+Alt+Del ao computador remoto',
  secureAttentionSent: 'Ctrl+Alt+Del enviado.',
  // The remote computer's own reason, or a plain one when it gave none.
  secureAttentionFailed: (text) => typeof text === 'string' && text ? text : 'O computador remoto não pôde receber Ctrl+Alt+Del.',
  secureAttentionUnknown: 'Este computador usa uma versão que não recebe Ctrl+Alt+Del.',
  fitToWindow: 'Ajustar à janela',
  actualSize: '100 %',
  barLabel: 'Ações da sessão',
  noAdmin: 'O cliente não permitiu ações como administrador.',
  blockNeedsAdmin: 'Bloquear entradas exige administrador ativo.',
  quit: 'Sair do programa',

  // history (history.js): what happened with each device, newest first
  historyAll: 'Todos os dispositivos',
  historyCsvColumns: ['Data e hora', 'ID', 'Nome', 'Evento', 'Arquivo', 'Tamanho (bytes)', 'Resultado', 'Permissões'],
  historyDeviceLabel: (name, peer) => (name ? name + ' · ' : '') + fmtId(peer),
  // The event's name; a pulled file reads from the side of whoever reads it.
  historyEvent: (e, support) => ({
    sessionStart: 'Sessão iniciada',
    sessionEnd: 'Sessão encerrada',
    fileReceived: 'Arquivo recebido do técnico',
    fileSent: 'Arquivo enviado',
    filePulled: support ? 'Arquivo baixado' : 'Arquivo copiado pelo técnico',
    elevation: e.ok === true ? 'Reiniciado como administrador' : e.ok === false ? 'Administrador não confirmado' : 'Administrador pedido',
    inputBlocked: 'Teclado e mouse bloqueados',
    inputReleased: e.local === true ? 'Teclado e mouse liberados pelo usuário' : 'Teclado e mouse liberados',
    recordingStarted: 'Gravação iniciada',
    recordingStopped: 'Gravação parada',
  })[e.kind] ?? String(e.kind ?? ''),
  historyResult: (ok, cancelled) => ok === true ? 'concluído' : cancelled === true ? 'cancelado' : ok === false ? 'falhou' : '',
  historyGrant: (e) => [e.files === true ? 'arquivos' : '', e.admin === true ? 'administrador' : ''].filter(Boolean).join(', ') || 'nenhuma',
  historyDetail: (e) => e.kind === 'sessionStart' ? 'Permissões: ' + T.historyGrant(e)
    : typeof e.file === 'string' ? e.file + ' · ' + fmtSize(e.size) + ' · ' + T.historyResult(e.ok, e.cancelled) : '',
};
