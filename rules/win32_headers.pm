# The names Win32 declares, as the UNIX-only names are held against them:
# the Win32 API and C run-time headers read on the Win32 baseline
# (tools/win32_baseline.pm), whose hidden headers are not read.
#
# Of the old POSIX names MinGW-w64 shows outside strict ANSI, only those
# of a Microsoft function count: NAME where the headers declare _NAME too
# (open for _open, strdup for _strdup). MinGW-w64 puts its own among them
# (strcasecmp, strncasecmp), which the Microsoft headers do not have.
package win32_headers;
use strict;
use warnings;
use Exporter qw(import);
use header_names qw(declared_names);

our @EXPORT_OK = qw(win32_source win32_names);

my @headers = qw(
  winsock2.h windows.h ws2tcpip.h mswsock.h iphlpapi.h shlobj.h shlwapi.h psapi.h tlhelp32.h lmcons.h
  assert.h complex.h conio.h ctype.h direct.h dos.h errno.h excpt.h fcntl.h fenv.h float.h inttypes.h io.h
  limits.h locale.h malloc.h math.h mbctype.h mbstring.h memory.h process.h search.h setjmp.h share.h
  signal.h stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h tchar.h time.h uchar.h wchar.h wctype.h
  sys/stat.h sys/types.h sys/timeb.h sys/utime.h sys/locking.h);

sub win32_source { return join '', map { "#include <$_>\n" } @headers }

# win32_names($baseline): { name => header file } of every function, macro
# (called as a function or not) and typedef name, or undef when the headers
# do not compile.
sub win32_names {
  my ($baseline) = @_;
  my $strict = declared_names($baseline->reader('-std=c11', '-DNO_OLDNAMES'), win32_source()) or return undef;
  my $with_old = declared_names($baseline->reader, win32_source()) or return undef;
  my %names = map { %{$strict->{$_}} } qw(functions macros constants typedefs);
  my %old = map { %{$with_old->{$_}} } qw(functions macros constants typedefs);
  for my $name (keys %old) {
    $names{$name} //= $old{$name} if exists $names{"_$name"};
  }
  return \%names;
}

1;
