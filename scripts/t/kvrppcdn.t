# The define value: refused when it is no identifier, noted when reserved,
# and every line that already uses it listed.
use strict;
use warnings;
use Test::More;
use FindBin;
use lib "$FindBin::Bin/lib";
use steprun;

chdir scratch() or die;
spew("plain.c", "z = 0;\n");

for my $bad ('', '9WIN', 'WIN-32', 'WIN 32', "WIN32\n", "W\xe9N", '$X') {
  unlink 'log';
  my $run = run_step('kvrppcdn.pl', [$bad, 'plain.c', 'log']);
  is($run->{status}, 1, "refused: '$bad'");
  my $message = "KVR5251E(pcdn) Invalid define value ($bad): not a C identifier\n";
  # A line end in the value is escaped on the terminal, kept in the log.
  (my $shown = $message) =~ s/\n(?=.)/\\012/;
  is($run->{stderr}, $shown, 'on standard error');
  is(slurp('log'), $message, 'and in the log');
}

my @RESERVED = (
  ['_WIN32', 'names beginning with an underscore and a capital letter or a second underscore are reserved'],
  ['__port', 'names beginning with an underscore and a capital letter or a second underscore are reserved'],
  ['EPORT', 'names beginning with E and a digit or a capital letter are reserved for errno values'],
  ['SIGWIN', 'names beginning with SIG are reserved for signals'],
  ['LC_NT', 'names beginning with LC_ are reserved for locale categories'],
  ['TRUE', 'defined by the Win32 headers'],
  ['NULL', 'defined by the C library headers'],
  ['int', 'a C keyword'],
  (map { [$_, 'predefined by UNIX compilers, so the UNIX build would compile the Win32 text'] }
    qw(linux unix i386 __linux__ __unix__ sun)),
);
for my $case (@RESERVED) {
  my ($name, $why) = @$case;
  unlink 'log';
  my $run = run_step('kvrppcdn.pl', [$name, 'plain.c', 'log']);
  is($run->{status}, 0, "$name: a note, not a failure");
  is(slurp('log'), "KVR5202I(pcdn) Define value $name: $why\nKVR5203I(pcdn) Lines using $name already: 0\n", $name);
}
for my $fine (qw(WIN32 _win32 E Eport SIG Signal PORTUN_NT y)) {
  unlink 'log';
  run_step('kvrppcdn.pl', [$fine, 'plain.c', 'log']);
  is(slurp('log'), "KVR5203I(pcdn) Lines using $fine already: 0\n", "$fine is free");
}

spew('uses.c', <<'C');
#ifdef WIN32
#include <windows.h>
#endif
int WIN32X, XWIN32, WIN32_flag;
/* WIN32 in a comment
   WIN32 still in it */
const char *s = "WIN32";
#if defined(WIN32) && !defined(__unix)
x = WIN32+1; // WIN32
#endif /* WIN32 */
C
unlink 'log';
my $run = run_step('kvrppcdn.pl', ['WIN32', 'uses.c', 'log']);
is($run->{status}, 0, 'findings are no failure');
is(slurp('log'), join('', map { "KVR5201I(pcdn) uses.c: line $_: WIN32 used already; conditional blocks on it would nest with the converted ones\n" } 1, 8, 9)
  . "KVR5203I(pcdn) Lines using WIN32 already: 3\n", 'code uses, not words in comments or strings');

# A double-byte character ending in 0x5C closes no literal early and escapes
# nothing; a comment left open at the end hides the rest.
spew('tail.c', "t = \"\x95\x5c\"; WIN32;\nu = '\x95\x5c'; v = \"WIN32\";\n/* WIN32 never closed\nWIN32\n");
unlink 'log';
run_step('kvrppcdn.pl', ['WIN32', 'tail.c', 'log']);
is(slurp('log'), "KVR5201I(pcdn) tail.c: line 1: WIN32 used already; conditional blocks on it would nest with the converted ones\n"
  . "KVR5203I(pcdn) Lines using WIN32 already: 1\n", 'double-byte characters and an open comment');

done_testing();
