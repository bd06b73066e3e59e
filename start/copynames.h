// The names through which the copies of the program meet on the desktop, and
// by which the tests find them: written here once.
#pragma once

// The class of a copy's hidden window.
inline constexpr wchar_t kCopyWindowClass[] = L"Quorvel.Copy";
// The properties that a running copy sets on that window: its process id, and
// its standing.
inline constexpr wchar_t kRunningCopyMark[] = L"Quorvel.RunningCopy";
inline constexpr wchar_t kRunningCopyStanding[] = L"Quorvel.RunningCopy.Standing";
// The standing of a copy that holds the mutex.
inline constexpr unsigned kStandingLocked = 4;
// The mutex of the running copy, in the session's namespace: this, a full
// stop, and the name of the desktop.
inline constexpr wchar_t kRunningCopyLockPrefix[] = L"Local\\Quorvel.RunningCopy.{5B0C2E71-3D8A-4F69-9A1E-6C27D40B8F13}";
// The registered messages: the request to the front, and to close.
inline constexpr wchar_t kToTheFrontMessage[] = L"Quorvel.ToTheFront.{5B0C2E71-3D8A-4F69-9A1E-6C27D40B8F13}";
inline constexpr wchar_t kCloseMessage[] = L"Quorvel.Close.{5B0C2E71-3D8A-4F69-9A1E-6C27D40B8F13}";
