#include "platform/windows/shared_copy.hpp"

#include "platform/windows/dirty_area.hpp"

#include <algorithm>

namespace platform::win {

namespace {
class Handle;
}

struct CopyShare::Source {
  Rect display;
  std::unique_ptr<ScreenCopy> copy;
  std::mutex mu;        // the duplication, `broken` and every handle's state
  bool broken = false;  // failed once: no handle uses it again, and no new one is given it
  std::vector<Handle*> handles;

  // After the duplication may have taken images (`image`: it said it took one): every handle
  // learns of them and of where they changed. Held: mu.
  void spread(bool image);
};

namespace {

class Handle final : public ScreenCopy {
 public:
  explicit Handle(std::shared_ptr<CopyShare::Source> source) : source_(std::move(source)) {
    std::lock_guard lock(source_->mu);
    source_->handles.push_back(this);
  }
  ~Handle() override {
    std::lock_guard lock(source_->mu);
    std::erase(source_->handles, this);
  }

  Seen look(std::chrono::milliseconds wait) override {
    std::lock_guard lock(source_->mu);
    if (source_->broken) return Seen::failed;
    // Another loop's look may have taken an image this loop has not captured yet.
    if (!fresh_) {
      const Seen seen = source_->copy->look(wait);
      if (seen == Seen::failed) {
        source_->broken = true;
        return seen;
      }
      if (seen == Seen::image) source_->spread(true);
    }
    return std::exchange(fresh_, false) ? Seen::image : Seen::nothing;
  }

  Result<> copy(Rect display, std::vector<std::uint8_t>& into) override {
    std::lock_guard lock(source_->mu);
    if (source_->broken) return Failure{"captura: duplicação perdida"};
    Result<> copied = source_->copy->copy(display, into);
    if (!copied.ok()) {
      source_->broken = true;
      return copied;
    }
    // The copy looks for a new image itself.
    source_->spread(false);
    fresh_ = false;
    // Fixed now: an image another loop takes before this one asks belongs to its next copy.
    copied_ = dirty_.take();
    return copied;
  }

  // Where the last copy differs from the one before it.
  std::optional<std::vector<Rect>> takeDirty() override {
    std::lock_guard lock(source_->mu);
    return std::exchange(copied_, std::nullopt);
  }

  // Held: the source's mu.
  void learn(const std::optional<std::vector<Rect>>& dirty) {
    fresh_ = true;
    if (!dirty) {
      dirty_.unknown();
      return;
    }
    for (const Rect& r : *dirty) dirty_.add(r);
  }

 private:
  std::shared_ptr<CopyShare::Source> source_;
  bool fresh_ = false;  // an image came that this handle's loop has not looked at
  DirtyArea dirty_;     // since this handle's last copy
  std::optional<std::vector<Rect>> copied_;  // what changed up to that copy, until asked
};

}  // namespace

void CopyShare::Source::spread(bool image) {
  const std::optional<std::vector<Rect>> dirty = copy->takeDirty();
  // Nothing changed anywhere: no image came.
  if (!image && dirty && dirty->empty()) return;
  for (Handle* h : handles) h->learn(dirty);
}

std::unique_ptr<ScreenCopy> CopyShare::open(Rect display) {
  std::lock_guard lock(mu_);
  std::erase_if(sources_, [](const std::weak_ptr<Source>& s) { return s.expired(); });
  for (const auto& weak : sources_) {
    auto source = weak.lock();
    if (!source || source->display != display) continue;
    bool broken;
    {
      std::lock_guard held(source->mu);
      broken = source->broken;
    }
    if (!broken) return std::make_unique<Handle>(source);
  }
  std::unique_ptr<ScreenCopy> copy = make_(display);
  if (!copy) return nullptr;
  auto source = std::make_shared<Source>();
  source->display = display;
  source->copy = std::move(copy);
  sources_.push_back(source);
  return std::make_unique<Handle>(source);
}

}  // namespace platform::win
