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

our @EXPORT_OK = qw(win32_source win32_names win32_declarations);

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
  my $declared = win32_declarations($baseline) or return undef;
  return { %{$declared->{names}}, %{$declared->{callable}} };
}

# win32_declarations($baseline): the same names by how a program may use
# them, each { name => header file }, or undef:
#   callable  functions, function-like macros, and object-like macros that
#             stand for a callable name (stat for _stat64)
#   names     every other macro, typedef name and enumeration constant
#   tags      struct and union tags with a body
sub win32_declarations {
  my ($baseline) = @_;
  my $strict = declared_names($baseline->reader('-std=c11', '-DNO_OLDNAMES'), win32_source()) or return undef;
  my $with_old = declared_names($baseline->reader, win32_source()) or return undef;
  # A tag of an old POSIX name (struct stat, struct timeb) counts as well.
  my %declared = (callable => {}, names => {}, tags => { %{$with_old->{tags}}, %{$strict->{tags}} });
  for my $names ($strict, $with_old) {
    my %callable = map { %{$names->{$_}} } qw(functions macros);
    my $stands_for_call = sub {
      my ($name) = @_;
      for (1 .. 8) {
        return 1 if $callable{$name};
        my $value = $names->{values}{$name} // return 0;
        ($name) = $value =~ /^\(?\s*([A-Za-z_]\w*)\s*\)?\s*$/ or return 0;
      }
      return 0;
    };
    for my $name (map { keys %{$names->{$_}} } qw(functions macros constants typedefs enumerators)) {
      # The old POSIX names count only as those of a Microsoft function.
      next if $names == $with_old && !exists $strict->{functions}{"_$name"} && !exists $strict->{macros}{"_$name"}
        && !exists $strict->{constants}{"_$name"} && !exists $strict->{typedefs}{"_$name"};
      my $file = (map { $names->{$_}{$name} // () } qw(functions macros constants typedefs enumerators))[0];
      $declared{$stands_for_call->($name) ? 'callable' : 'names'}{$name} //= $file;
    }
  }
  delete $declared{names}{$_} for keys %{$declared{callable}};
  return \%declared;
}

1;
