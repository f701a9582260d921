// Rows of text as a CSV file (RFC 4180): fields joined by commas, lines ended by CR LF, a field
// quoted when it holds a comma, a quote or a line break, its quotes doubled.
//
// Text that came from another computer (a device's or a file's name) may begin like a formula;
// a spreadsheet opening the file would run "=HYPERLINK(…)" or "=cmd|…". Such a field gets a leading
// apostrophe, which spreadsheets take as "text" and do not show.
const FORMULA = /^[=+\-@\t\r]/;

export function csvField(value) {
  let text = value == null ? '' : String(value);
  if (typeof value === 'string' && FORMULA.test(text)) text = "'" + text;
  return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}

// With the byte order mark first, so that spreadsheets read the file as UTF-8.
export function toCSV(rows) {
  return '\uFEFF' + rows.map((row) => row.map(csvField).join(',') + '\r\n').join('');
}
