# errno findings in the Win32 text of a converted file.
use strict;
use warnings;
use Test::More;
use FindBin;
use lib "$FindBin::Bin/lib";
use steprun;

chdir scratch() or die;
spew('errno.c', slurp("$FindBin::Bin/fixtures/errno.c"));

sub marked {
  my $number = 0;
  return map { $number++; m{/\* (KVR5\d\d\dI) \*/} ? ($number . " $1") : () } split /\n/, slurp('errno.c');
}

log_with_header('log', 'WIN32');
my $run = run_step('kvrppfen.pl', ['errno.c', 'log']);
is($run->{status}, 0, 'findings are no failure');
my $log = slurp('log');
my @found = map { /^(KVR5\d\d\dI)\(pfen\) errno\.c: line (\d+): / ? "$2 $1" : () } split /\n/, $log;
is_deeply(\@found, [marked()], 'every marked use and no near miss');

my %text = map { /^KVR5\d\d\dI\(pfen\) errno\.c: line (\d+): (.*)$/ ? ($1 => $2) : () } split /\n/, $log;
my $why = 'on Win32 socket errors come from WSAGetLastError(), not errno';
is($text{8}, "uses errno with socket error WSAECONNRESET; $why", 'a WSA form');
is($text{10}, 'uses errno; check that the call before it sets errno on Win32', 'plain use');
is($text{12}, "uses errno after socket call connect(); $why", 'after a socket call');
is($text{14}, "uses perror after socket call connect(); $why", 'perror');
is($text{17}, 'uses strerror(errno); check that the call before it sets errno on Win32', 'out of reach of the call');
is($text{19}, "uses errno with socket error EWOULDBLOCK and after socket call recv(); $why", 'both reasons');
like($log, qr/\nKVR5403I\(pfen\) Lines using errno: 7, of them after socket calls or with socket errors: 5\n\z/, 'summary');

done_testing();
