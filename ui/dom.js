// Element helpers for the view modules. They touch the document only when called, so a module that
// imports them can still be loaded by node for its unit tests.

export const $ = (id) => document.getElementById(id);

// el('button', {class: 'sv-btn', onclick: f, disabled: true}, 'text', child…): "class" sets the
// class list, "html" the inner markup (only the script's own fixed icons), "on…" adds a listener;
// any other attribute is set unless false or absent, true setting it empty. Absent children are
// skipped.
export function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (key === 'class') node.className = value || '';
    else if (key === 'html') node.innerHTML = value;
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else if (value !== false && value != null) node.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children) if (child != null && child !== false) node.append(child);
  return node;
}
