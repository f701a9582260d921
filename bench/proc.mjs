// What /proc says of a process, for the benchmarks that weigh what a step cost.
import { readdirSync, readFileSync } from 'node:fs';

// The user and system CPU seconds process pid has used so far, all its threads.
export function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks
}

// The bytes of memory process pid holds now (VmRSS).
export const rssBytes = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;

// CPU seconds used so far by Chromium's processes, by kind, and by this system's programs. A
// Chromium process is known by its --type flag: none for the browser process (which, among other
// things, opens and reads the files a page picked), "renderer" for pages, and the network service.
export function cpuByKind() {
  const kinds = { browser: 0, pages: 0, network: 0, programs: 0 };
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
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
