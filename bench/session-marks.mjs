// Marks in the technician's page of a connected session, for the benchmarks that time transfers
// (files, relay): when the session was handed files ("start") and each status text it showed,
// with the page's own clock. Leaves tabs, texts and marks on window for the callers' own hooks.
export function markSession(viewer) {
  return viewer.evaluate(async () => {
    window.tabs = await import('./tabs.js');
    window.texts = (await import('./texts.js')).T;
    const s = tabs.currentSession();
    window.marks = [];
    const status = s.status.bind(s);
    s.status = (text, keep) => { marks.push({ text, at: performance.now() }); status(text, keep); };
    const sendFiles = s.sendFiles.bind(s);
    s.sendFiles = (files) => { marks.push({ text: 'start', at: performance.now() }); sendFiles(files); };
  });
}

// Seconds from the page's start mark to the first mark whose text is `summaryText`; with `mark`,
// also to the first mark of that text (extra).
export async function pageSeconds(viewer, summaryText, { mark = null, timeout }) {
  const at = await viewer.waitForFunction(([summary, mark]) => {
    const start = marks.find((m) => m.text === 'start');
    const end = marks.find((m) => m.text === summary);
    const extra = mark && marks.find((m) => m.text === mark);
    return start && end && (!mark || extra) ? { start: start.at, end: end.at, extra: extra?.at } : null;
  }, [summaryText, mark], { timeout, polling: 100 }).then((h) => h.jsonValue());
  return { seconds: (at.end - at.start) / 1000, extra: at.extra === undefined ? undefined : (at.extra - at.start) / 1000 };
}
