# The Win32 headers the UNIX-only names are held against: the Win32 API and
# the C run time of MinGW-w64, in strict ANSI and without the old POSIX
# names, so that MinGW's own POSIX compatibility does not count. Its POSIX
# headers (unistd.h, dirent.h, pthread.h, sys/time.h, ...) are not read.
package win32_headers;
use strict;
use warnings;
use Exporter qw(import);

our @EXPORT_OK = qw(win32_compiler win32_source);

my @headers = qw(
  winsock2.h windows.h ws2tcpip.h mswsock.h iphlpapi.h shlobj.h shlwapi.h psapi.h tlhelp32.h lmcons.h
  assert.h complex.h conio.h ctype.h direct.h dos.h errno.h excpt.h fcntl.h fenv.h float.h inttypes.h io.h
  limits.h locale.h malloc.h math.h mbctype.h mbstring.h memory.h process.h search.h setjmp.h share.h
  signal.h stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h tchar.h time.h uchar.h wchar.h wctype.h
  sys/stat.h sys/types.h sys/timeb.h sys/utime.h sys/locking.h);

sub win32_compiler { return ['x86_64-w64-mingw32-gcc', '-std=c11', '-DNO_OLDNAMES'] }

sub win32_source { return join '', map { "#include <$_>\n" } @headers }

1;
