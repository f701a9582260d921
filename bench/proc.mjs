// What /proc says of a process, for the benchmarks that weigh what a step cost.
import { readFileSync } from 'node:fs';

// The user and system CPU seconds process pid has used so far, all its threads.
export function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks
}

// The bytes of memory process pid holds now (VmRSS).
export const rssBytes = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;
