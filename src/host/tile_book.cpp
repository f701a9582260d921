#include "host/tile_book.hpp"

#include <algorithm>
#include <tuple>

void TileBook::reset(std::size_t tiles, Clock::time_point now) {
  tiles_.assign(tiles, Tile{});
  for (Tile& t : tiles_) {
    t.owed = true;
    t.owedSince = now;
    t.changedAt = now;
  }
}

void TileBook::captured(std::size_t i, bool changed, bool differsFromSent, Clock::time_point now) {
  Tile& t = tiles_[i];
  if (changed) {
    ++t.streak;
    t.changedAt = now;
  } else {
    t.streak = 0;
  }
  if (differsFromSent && !t.owed) t.owedSince = now;
  t.owed = differsFromSent;
}

void TileBook::sent(std::size_t i, bool soft) {
  tiles_[i].owed = false;
  tiles_[i].soft = soft;
}

void TileBook::sentPart(std::size_t i, bool soft) {
  tiles_[i].owed = false;
  tiles_[i].soft = tiles_[i].soft || soft;
}

bool TileBook::anyOwed() const {
  return std::any_of(tiles_.begin(), tiles_.end(), [](const Tile& t) { return t.owed; });
}

std::vector<std::size_t> TileBook::order(Clock::time_point now) const {
  // (urgency, since when, index): 0 changed after standing still, 1 moving, 2 due to be sharpened.
  std::vector<std::tuple<int, Clock::time_point, std::size_t>> due;
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    const Tile& t = tiles_[i];
    if (t.owed)
      due.emplace_back(moving(i) ? 1 : 0, t.owedSince, i);
    else if (t.soft && now - t.changedAt >= sharpAfter)
      due.emplace_back(2, t.changedAt, i);
  }
  std::sort(due.begin(), due.end());
  std::vector<std::size_t> out;
  out.reserve(due.size());
  for (const auto& d : due) out.push_back(std::get<2>(d));
  return out;
}

TileBook::Clock::time_point TileBook::nextSharp() const {
  auto next = Clock::time_point::max();
  for (const Tile& t : tiles_)
    if (t.soft && !t.owed) next = std::min(next, t.changedAt + sharpAfter);
  return next;
}
