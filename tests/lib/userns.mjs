// A user namespace that maps root and one ordinary user (nobody, 65534) each to itself, the program
// started in it as that user: root's files stay root's, so a root-owned program, a set-user-ID
// stand-in for pkexec and a link the user puts in their own folder all act as on a real system,
// inside the test's own namespace. The maps are written from outside, by the root that runs the
// tests (an unprivileged unshare can map one user only).
export const user = 65534;

// The command that starts the rest of its arguments as `user` in a namespace of its own; what ends
// it (a signal to this command) ends the program.
export function asUserBesideRoot() {
  const script = `
unshare --user -- sh -c 'until grep -q "${user}" /proc/self/uid_map; do sleep 0.01; done
exec setpriv --reuid=${user} --regid=${user} --clear-groups -- "$@"' sh "$@" &
child=$!
until [ "$(readlink /proc/$child/ns/user)" != "$(readlink /proc/self/ns/user)" ]; do sleep 0.01; done
printf '0 0 1\\n${user} ${user} 1\\n' > /proc/$child/uid_map
printf '0 0 1\\n${user} ${user} 1\\n' > /proc/$child/gid_map
trap 'kill -TERM $child 2>/dev/null' TERM INT
wait $child; code=$?
while kill -0 $child 2>/dev/null; do wait $child; code=$?; done
exit $code`;
  return ['sh', '-c', script, 'sh'];
}
