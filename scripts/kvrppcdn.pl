#!/usr/bin/perl
# Step "Check define-value": refuses a define value that cannot guard the
# converted blocks, and lists the lines that use it already, since their own
# conditional blocks would nest with the converted ones.
use strict;
use warnings;
use re '/a';
use kvrppcom qw(start_step refuse_arguments open_log note fail finish read_whole refuse_same_files);
use kvrpplog qw(origin_of_copy);
use kvrppsrc qw(each_code_word new_line_index);

my @KEYWORDS = qw(auto break case char const continue default do double else enum extern
  float for goto if inline int long register restrict return short signed sizeof static
  struct switch typedef union unsigned void volatile while);

# Macros the C library or the Win32 headers define themselves.
my @LIBRARY_MACROS = qw(NULL EOF BUFSIZ FILENAME_MAX FOPEN_MAX TMP_MAX L_tmpnam SEEK_SET
  SEEK_CUR SEEK_END EXIT_SUCCESS EXIT_FAILURE RAND_MAX MB_CUR_MAX MB_LEN_MAX CLOCKS_PER_SEC
  CHAR_BIT CHAR_MAX CHAR_MIN SCHAR_MAX SCHAR_MIN UCHAR_MAX SHRT_MAX SHRT_MIN USHRT_MAX
  INT_MAX INT_MIN UINT_MAX LONG_MAX LONG_MIN ULONG_MAX errno assert offsetof stdin stdout
  stderr va_arg va_start va_end setjmp);
my @WIN32_MACROS = qw(TRUE FALSE WINAPI CALLBACK APIENTRY PASCAL FAR NEAR CONST VOID IN OUT
  OPTIONAL BOOL BYTE WORD DWORD INT UINT LONG ULONG HANDLE MAX_PATH INFINITE WINVER UNICODE
  STRICT NOMINMAX WIN32_LEAN_AND_MEAN INVALID_HANDLE_VALUE INVALID_SOCKET SOCKET_ERROR
  FD_SETSIZE min max);

# Names UNIX compilers define themselves for the system and the machine:
# "#ifndef linux" would leave the Win32 text to the UNIX build.
my @UNIX_PREDEFINED = qw(unix __unix __unix__ linux __linux __linux__ __gnu_linux__ sun __sun __sun__
  sparc __sparc __sparc__ __svr4__ __SVR4 i386 __i386 __i386__ __x86_64 __x86_64__ __amd64 __amd64__
  __aarch64__ __arm__ __mips__ mips __powerpc__ __ppc__ hpux __hpux __hppa _AIX __osf__ sgi __sgi
  __FreeBSD__ __NetBSD__ __OpenBSD__ __DragonFly__ __APPLE__ __MACH__ __ELF__);

my %KNOWN;
$KNOWN{$_} = 'a C keyword' for @KEYWORDS;
$KNOWN{$_} = 'defined by the C library headers' for @LIBRARY_MACROS;
$KNOWN{$_} = 'defined by the Win32 headers' for @WIN32_MACROS;
$KNOWN{$_} = 'predefined by UNIX compilers, so the UNIX build would compile the Win32 text' for @UNIX_PREDEFINED;

my @RESERVED_FORMS = (
  [qr/^_[A-Z_]/, 'names beginning with an underscore and a capital letter or a second underscore are reserved'],
  [qr/^E[0-9A-Z]/, 'names beginning with E and a digit or a capital letter are reserved for errno values'],
  [qr/^SIG_?[A-Z]/, 'names beginning with SIG are reserved for signals'],
  [qr/^LC_[A-Z]/, 'names beginning with LC_ are reserved for locale categories'],
);

sub reservation_of {
  my ($name) = @_;
  return $KNOWN{$name} if exists $KNOWN{$name};
  for my $form (@RESERVED_FORMS) {
    return $form->[1] if $name =~ $form->[0];
  }
  return undef;
}

start_step('pcdn');
refuse_arguments('kvrppcdn.pl defname insrcname logname') unless @ARGV == 3;
my ($defname, $source, $logname) = @ARGV;
refuse_same_files([$source, $logname]);
open_log($logname);
fail('KVR5251E', $defname) unless $defname =~ /\A[A-Za-z_][A-Za-z0-9_]*\z/;

my $reservation = reservation_of($defname);
note('KVR5202I', $defname, $reservation) if defined $reservation;

my $bytes = read_whole($source);
my $line_of = new_line_index(\$bytes);
# Named as lines of the user's input: the history comment before them is a
# comment, where no use is found.
my ($input, $head_lines) = origin_of_copy($logname, $source);
my ($used, $last_line) = (0, 0);
each_code_word(\$bytes, $defname, sub {
  my $line = $line_of->($_[0]);
  return if $line == $last_line;
  note('KVR5201I', $input, $line - $head_lines, $defname);
  ($used, $last_line) = ($used + 1, $line);
});
note('KVR5203I', $defname, $used);
finish();
