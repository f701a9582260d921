// A session recording as Chromium plays it: the newest file in the technician's recordings folder,
// and what a <video> element in a page makes of it.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';

export const recordingsFolder = (tech) => path.join(path.dirname(tech.home), 'Desktop', 'Acesso Remoto - Gravações');

// The files in the folder, oldest first.
export function recordings(tech) {
  const folder = recordingsFolder(tech);
  try {
    return readdirSync(folder).map((f) => path.join(folder, f))
      .sort((a, b) => statSync(a).mtimeMs - statSync(b).mtimeMs);
  } catch {
    return [];
  }
}

// Plays the file in `page`: its picture size and duration, and at each of `at` (seconds from its
// start, past the end meaning its last frame) the colour of each of `points` ([x, y] as fractions
// of the picture), as [r, g, b]. Rejects when Chromium cannot decode it.
export function playRecording(page, file, { at = [], points = [] } = {}) {
  return page.evaluate(async ({ bytes, at, points }) => {
    const video = document.createElement('video');
    video.muted = true;
    video.src = URL.createObjectURL(new Blob([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], { type: 'video/webm' }));
    const event = (name) => new Promise((resolve, reject) => {
      video.addEventListener(name, resolve, { once: true });
      video.addEventListener('error', () => reject(new Error('not decoded: ' + video.error?.message)), { once: true });
    });
    await event('loadeddata');
    // A recording made in pieces carries no duration: seeking past its end makes the browser find it.
    if (!Number.isFinite(video.duration)) {
      const found = event('durationchange');
      video.currentTime = 1e9;
      await found;
    }
    const duration = video.duration;
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    const colours = [];
    for (const t of at) {
      const seeked = event('seeked');
      video.currentTime = Math.min(t, duration);
      await seeked;
      ctx.drawImage(video, 0, 0);
      colours.push(points.map(([x, y]) => [...ctx.getImageData(Math.floor(x * canvas.width), Math.floor(y * canvas.height), 1, 1).data.slice(0, 3)]));
    }
    return { w: video.videoWidth, h: video.videoHeight, duration, colours };
  }, { bytes: readFileSync(file).toString('base64'), at, points });
}
