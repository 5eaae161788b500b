# errno findings in the Win32 text of a converted file.
use strict;
use warnings;
use Test::More;
use FindBin;
use lib "$FindBin::Bin/lib";
use steprun;

chdir scratch() or die;
spew('errno.c', slurp("$FindBin::Bin/fixtures/errno.c"));
spew('win32part.c', slurp("$FindBin::Bin/fixtures/win32part.c"));

sub marked {
  my ($name) = @_;
  my $number = 0;
  return map { $number++; m{/\* (KVR5\d\d\dI) \*/} ? ($number . " $1") : () } split /\n/, slurp($name);
}

sub found {
  my ($name, $log) = @_;
  return map { /^(KVR5\d\d\dI)\(pfen\) \Q$name\E: line (\d+): / ? "$2 $1" : () } split /\n/, $log;
}

log_with_header('log', 'WIN32');
my $run = run_step('kvrppfen.pl', ['errno.c', 'log']);
is($run->{status}, 0, 'findings are no failure');
my $log = slurp('log');
is_deeply([found('errno.c', $log)], [marked('errno.c')], 'every marked use and no near miss');

my %text = map { /^KVR5\d\d\dI\(pfen\) errno\.c: line (\d+): (.*)$/ ? ($1 => $2) : () } split /\n/, $log;
my $why = 'on Win32 socket errors come from WSAGetLastError(), not errno';
is($text{8}, "uses errno with socket error WSAECONNRESET; $why", 'a WSA form');
is($text{10}, 'uses errno; check that the call before it sets errno on Win32', 'plain use');
is($text{12}, "uses errno after socket call connect(); $why", 'after a socket call');
is($text{14}, "uses perror after socket call connect(); $why", 'perror');
is($text{17}, 'uses strerror(errno); check that the call before it sets errno on Win32', 'out of reach of the call');
is($text{19}, "uses errno with socket error EWOULDBLOCK and after socket call recv(); $why", 'both reasons');
like($log, qr/\nKVR5403I\(pfen\) Lines using errno: 7, of them after socket calls or with socket errors: 5\n\z/, 'summary');

# Nested conditionals, #elif, blanks around "#", a last line without a
# newline, header names; a "#" after code or a comment on its line.
log_with_header('log', 'WIN32');
run_step('kvrppfen.pl', ['win32part.c', 'log']);
is_deeply([found('win32part.c', slurp('log'))], [marked('win32part.c')], 'only the Win32 text is read');

done_testing();
