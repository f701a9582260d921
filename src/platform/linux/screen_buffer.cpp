/*
 * Copies a rectangle of the root window into an XImage kept between grabs and exposes its pixels
 * as a Frame. grab() tries shared memory first and turns to XGetImage once createShm() has failed.
 * Both paths leave their image in img_, and isShm_ tells release() how to free it. A Frame points
 * into that image, so its pixels last only until the next grab() or the destructor.
 */
#include "platform/linux/screen_buffer.hpp"

#include "platform/linux/x11_display.hpp"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform::x11 {

namespace {

// Frames are handed out as BGRX bytes; anything else would need a conversion pass per frame.
bool isBgrx(const XImage* img) {
  // Red in bits 16 to 23, stored low byte first, puts blue at byte 0, green at 1 and red at 2.
  return img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xff0000 &&
         img->green_mask == 0xff00 && img->blue_mask == 0xff;
}

}  // namespace

ScreenBuffer::~ScreenBuffer() { release(); }

void ScreenBuffer::release() {
  if (!img_) return;
  if (isShm_) {
    XShmDetach(dpy_, &seg_);
    XSync(dpy_, False);
    XDestroyImage(img_);  // frees the structure only; the segment is ours
    shmdt(seg_.shmaddr);
  } else {
    XDestroyImage(img_);
  }
  img_ = nullptr;
  isShm_ = false;
  seg_ = {};
}

bool ScreenBuffer::createShm(int w, int h) {
  const int scr = DefaultScreen(dpy_);
  XImage* img = XShmCreateImage(dpy_, DefaultVisual(dpy_, scr), DefaultDepth(dpy_, scr), ZPixmap,
                                nullptr, &seg_, w, h);
  if (!img) return false;
  seg_.shmid =
      shmget(IPC_PRIVATE, static_cast<std::size_t>(img->bytes_per_line) * h, IPC_CREAT | 0600);
  if (seg_.shmid < 0) {
    XDestroyImage(img);
    return false;
  }
  seg_.shmaddr = img->data = static_cast<char*>(shmat(seg_.shmid, nullptr, 0));
  seg_.readOnly = False;
  bool ok = seg_.shmaddr != reinterpret_cast<char*>(-1);
  if (ok) {
    // XShmAttach only queues the request; a refusal comes back later as an X error, so XSync waits
    // for it before lastError() is read.
    clearError();
    XShmAttach(dpy_, &seg_);
    XSync(dpy_, False);
    ok = lastError() == 0;
  }
  // Marked for removal at once: the segment then disappears with its last user, even after a crash.
  shmctl(seg_.shmid, IPC_RMID, nullptr);
  if (!ok) {
    if (seg_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(seg_.shmaddr);
    img->data = nullptr;
    XDestroyImage(img);
    seg_ = {};
    return false;
  }
  img_ = img;
  isShm_ = true;
  return true;
}

Result<> ScreenBuffer::grab(Window root, Rect r) {
  if (!dpy_) return Failure{"sem monitor"};
  const int w = r.width(), h = r.height();
  // XShmGetImage takes its width and height from the image, so another size needs a new one, while
  // a moved rectangle of the same size reuses it.
  if (img_ && (img_->width != w || img_->height != h)) release();

  if (useShm_) {
    if (!img_ && !createShm(w, h)) useShm_ = false;
    if (img_) {
      clearError();
      const bool ok = XShmGetImage(dpy_, root, img_, r.left, r.top, AllPlanes);
      if (!ok || lastError()) return Failure{"falha na captura da tela"};
      if (!isBgrx(img_)) return Failure{"formato de tela não suportado"};
      return {};
    }
  }

  clearError();
  XImage* img = XGetImage(dpy_, root, r.left, r.top, w, h, AllPlanes, ZPixmap);
  if (!img) return Failure{"falha na captura da tela"};
  // Released only now, so that after a failed XGetImage the previous picture is still there.
  release();
  img_ = img;
  if (!isBgrx(img_)) return Failure{"formato de tela não suportado"};
  return {};
}

Frame ScreenBuffer::frame() const {
  if (!img_) return {};
  return Frame{reinterpret_cast<const std::uint8_t*>(img_->data), img_->width, img_->height,
               static_cast<std::size_t>(img_->bytes_per_line)};
}

}  // namespace platform::x11
