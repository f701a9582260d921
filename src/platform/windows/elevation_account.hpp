#pragma once
// Whose account an elevated restart would run in. Pure: elevate_windows.cpp asks the process token
// and this decides.
namespace platform::win {

// The process token's TokenElevationType.
enum class TokenKind {
  plain,    // TokenElevationTypeDefault: no linked token (a standard user, or UAC off)
  full,     // TokenElevationTypeFull: already elevated
  limited,  // TokenElevationTypeLimited: an administrator's filtered token
};

// True when the administrator token Windows' prompt gives belongs to this same account: the
// limited token's linked one (the prompt only asks to confirm), a full token, or a plain token of
// a member of Administrators. A plain token outside Administrators is a standard user's: the
// prompt asks for another account's password, and the restarted program would run in that
// account's profile, with another data folder and identity.
bool sameAccountElevated(TokenKind kind, bool administratorsMember);

}  // namespace platform::win
