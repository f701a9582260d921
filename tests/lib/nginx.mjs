// nginx from Debian as a plain HTTP load balancer in front of brevanto-signal nodes, with its own
// configuration in a temporary folder: no system service, no system configuration touched.
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { post } from './signal-server.mjs';

const nginxBinary = '/usr/sbin/nginx';

export function nginxMissing() {
  return existsSync(nginxBinary) ? null : `${nginxBinary} não existe: instale nginx-light (scripts/install-deps)`;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
}

// upstreams: ports of brevanto-signal nodes on 127.0.0.1. Requests go round-robin; a node that
// refuses connections is skipped (and left alone for a few seconds) so its clients continue at
// the others. Each request tells the node its client's address in X-Real-IP, which a node started
// with --trust-proxy 127.0.0.1 counts its limits by. Returns {url, port, stop()}.
export async function startNginx(upstreams) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'brevanto-nginx-'));
  // Started as root, the workers run as nobody and write request bodies under the folder.
  chmodSync(dir, 0o777);
  for (const sub of ['body', 'proxy']) mkdirSync(path.join(dir, sub), { mode: 0o777 });
  const port = await freePort();
  const conf = path.join(dir, 'nginx.conf');
  writeFileSync(conf, `daemon off;
worker_processes 1;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path ${dir}/body;
  proxy_temp_path ${dir}/proxy;
  fastcgi_temp_path ${dir}/proxy;
  uwsgi_temp_path ${dir}/proxy;
  scgi_temp_path ${dir}/proxy;
  upstream signal {
${upstreams.map((p) => `    server 127.0.0.1:${p} max_fails=1 fail_timeout=5s;`).join('\n')}
    keepalive 16;
  }
  server {
    listen 127.0.0.1:${port};
    client_max_body_size 300k;
    location / {
      proxy_pass http://signal;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header X-Real-IP $remote_addr;
      proxy_connect_timeout 2s;
    }
  }
}
`);
  const child = spawn(nginxBinary, ['-p', dir, '-e', path.join(dir, 'error.log'), '-c', conf], { stdio: 'ignore' });
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const errors = () => (existsSync(path.join(dir, 'error.log')) ? readFileSync(path.join(dir, 'error.log'), 'utf8') : '');
  const stop = async () => {
    process.removeListener('exit', killOnExit);
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGQUIT');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    rmSync(dir, { recursive: true, force: true });
  };
  const url = `http://127.0.0.1:${port}/remote/api.php`;
  const deadline = Date.now() + 10000;
  for (;;) {
    if (child.exitCode !== null) {
      const e = errors();
      await stop();
      throw new Error(`nginx terminou: ${e}`);
    }
    try {
      const r = await post(url, { a: 'poll' });
      if (typeof r.body === 'object') break;
    } catch { /* not listening yet */ }
    if (Date.now() > deadline) {
      const e = errors();
      await stop();
      throw new Error(`nginx não responde em ${url}: ${e}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return { url, port, stop, errors };
}
