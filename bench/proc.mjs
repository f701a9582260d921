// What /proc says of a process, for the benchmarks that weigh what a step cost.
import { readdirSync, readFileSync } from 'node:fs';

// The user and system CPU seconds process pid has used so far, all its threads.
export function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks
}

// The bytes of memory process pid holds now (VmRSS).
export const rssBytes = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;

// The parent of each process now, by pid (both as strings).
function parents() {
  const parent = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      parent.set(pid, readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[1]);
    } catch {
      // ended meanwhile
    }
  }
  return parent;
}

// CPU seconds used so far by Chromium's processes, by kind, and by this system's programs. A
// Chromium process is known by its --type flag: none for the browser process (which, among other
// things, opens and reads the files a page picked), "renderer" for pages, and the network service.
// `under`: only the processes descended from that pid (this process's own, say): the machine is
// shared, and another run's browser would count as well.
export function cpuByKind({ under } = {}) {
  const kinds = { browser: 0, pages: 0, network: 0, programs: 0 };
  const parent = under === undefined ? null : parents();
  const ours = (pid) => {
    for (let p = pid; p && p !== '0'; p = parent.get(p)) if (p === String(under)) return true;
    return false;
  };
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (parent && !ours(pid)) continue;
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = /--type=([a-z-]+)/.exec(cmd)?.[1];
      let kind = null;
      if (name.startsWith('BrevantoRemote') || name === 'brevanto-signal') kind = 'programs';
      else if (name === 'chromium' && !type) kind = 'browser';
      else if (type === 'renderer') kind = 'pages';
      else if (/NetworkService/.test(cmd)) kind = 'network';
      if (kind) kinds[kind] += cpuSeconds(pid);
    } catch {
      // ended meanwhile
    }
  }
  return kinds;
}
