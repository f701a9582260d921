// Three networks for tests of the relay: this process's own (the technician's computer), a host
// computer's, and a relay network between them. Each computer reaches only the relay's service
// address, never the other computer: the relay network does not forward, and neither computer has
// a route to the other. Call from inside a network namespace of the test's own (netns.mjs); needs
// root (or the user namespace loopbackOnly makes).
//
//   relay   198.18.0.1 (service address) — 198.18.1.1 ⇄ host 198.18.1.2, 198.18.2.1 ⇄ this 198.18.2.2
//           2001:2::1 (an IPv6 address for relayed ones, from 2001:2::/48, IPv6's benchmarking range)
//
// The addresses are from 198.18.0.0/15, the range set aside for benchmarking networks: the relay
// refuses peers in private ranges (10/8 and the like), so the computers must not be in one.
import { execFile, spawn } from 'node:child_process';
import { readlinkSync } from 'node:fs';
import net from 'node:net';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const serviceAddress = '198.18.0.1';
export const relayIPv6 = '2001:2::1';
export const hostAddress = '198.18.1.2';
export const technicianAddress = '198.18.2.2';
// The relay's side of each link: a default route through it makes the networks reach each other.
export const hostGateway = '198.18.1.1';
export const technicianGateway = '198.18.2.1';

// A process holding a network namespace of its own, empty, for as long as it lives.
export async function holder() {
  const child = spawn('unshare', ['--net', '--', 'sleep', 'infinity'], { stdio: 'ignore' });
  const mine = readlinkSync('/proc/self/ns/net');
  for (let i = 0; i < 200; i++) {
    try {
      if (readlinkSync(`/proc/${child.pid}/ns/net`) !== mine) return child;
    } catch { /* not started yet */ }
    await new Promise((r) => setTimeout(r, 25));
  }
  child.kill('SIGKILL');
  throw new Error('unshare --net did not start');
}

// A command prefix and helpers for the network of `child` (a holder): wrap runs a program in that
// network, sh(script) a shell script, forward(port) makes 127.0.0.1:port here reach 127.0.0.1:port
// there (a pipe through a process, not a route: only that one TCP port). Servers it opens go in
// `servers`, for the caller to close.
export function inside(child, servers) {
  const wrap = ['nsenter', `--net=/proc/${child.pid}/ns/net`, '--'];
  return {
    wrap,
    sh: (script) => run(wrap[0], [...wrap.slice(1), 'sh', '-ec', script]),
    forward: (port) => new Promise((resolve, reject) => {
      const server = net.createServer((socket) => {
        const pipe = spawn(wrap[0], [...wrap.slice(1), process.execPath, '-e',
          `const s=require('net').connect(${port},'127.0.0.1');process.stdin.pipe(s);s.pipe(process.stdout);s.on('error',()=>process.exit(0));s.on('close',()=>process.exit(0))`],
        { stdio: ['pipe', 'pipe', 'ignore'] });
        socket.pipe(pipe.stdin);
        pipe.stdout.pipe(socket);
        socket.on('error', () => pipe.kill());
        socket.on('close', () => pipe.kill());
        pipe.stdin.on('error', () => {});
      });
      server.once('error', reject);
      server.listen(port, '127.0.0.1', () => resolve(server));
      servers.push(server);
    }),
  };
}

// Returns {relay, host, stop()}; relay and host are what inside() gives for their networks.
export async function splitNetwork() {
  const holders = [await holder(), await holder()];
  const servers = [];
  const [relay, host] = holders.map((child) => inside(child, servers));
  const self = process.pid;
  const stop = () => {
    for (const s of servers) s.close();
    for (const h of holders) h.kill('SIGKILL');
  };
  try {
    await relay.sh(`
      ip link set lo up
      ip addr add ${serviceAddress}/32 dev lo
      ip addr add ${relayIPv6}/128 dev lo
      ip link add h0 type veth peer name h1 netns ${holders[1].pid}
      ip link add t0 type veth peer name t1 netns ${self}
      ip addr add ${hostGateway}/24 dev h0 && ip link set h0 up
      ip addr add ${technicianGateway}/24 dev t0 && ip link set t0 up
      sysctl -qw net.ipv4.ip_forward=0`);
    await host.sh(`
      ip link set lo up
      ip addr add ${hostAddress}/24 dev h1 && ip link set h1 up
      ip route add ${serviceAddress}/32 via ${hostGateway}`);
    await run('sh', ['-ec', `
      ip addr add ${technicianAddress}/24 dev t1 && ip link set t1 up
      ip route add ${serviceAddress}/32 via ${technicianGateway}`]);
  } catch (e) {
    stop();
    throw e;
  }
  return { relay, host, stop };
}
