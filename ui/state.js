// The last state snapshot the program sent (null until the first one arrives). The page keeps no
// state of its own beyond this, its sessions and the view shown (tabs.js): every state repaints all.
export let state = null;

export function setState(next) {
  state = next;
}
