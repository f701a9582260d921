#include "platform/windows/elevation_account.hpp"

namespace platform::win {

bool sameAccountElevated(TokenKind kind, bool administratorsMember) {
  return kind != TokenKind::plain || administratorsMember;
}

}  // namespace platform::win
