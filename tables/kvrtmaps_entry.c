/* Entry point of kvrtmaps.dll, its only code: the library is data, so every
   attach and detach succeeds and nothing else happens. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

BOOL WINAPI kvrtmaps_entry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
