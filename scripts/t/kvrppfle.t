# Byte-order findings in the Win32 text of a converted file.
use strict;
use warnings;
use Test::More;
use FindBin;
use lib "$FindBin::Bin/lib";
use steprun;

my $fixture = "$FindBin::Bin/fixtures/byteorder.c";
chdir scratch() or die;

# The (line, id) pairs that the markers of a fixture ask for.
sub marked {
  my ($name) = @_;
  my @wanted;
  my $number = 0;
  for my $line (split /\n/, slurp($name)) {
    $number++;
    push @wanted, map { "$number $_" } $line =~ /\b(KVR5\d\d\dI)\b/g if $line =~ m{/\* KVR};
  }
  return @wanted;
}

sub found {
  my ($log) = @_;
  return map { /^(KVR5\d\d\dI)\(pfle\) \S+: line (\d+): / ? "$2 $1" : () } split /\n/, $log;
}

log_with_header('log', 'WIN32');
my $run = run_step('kvrppfle.pl', [$fixture, 'log']);
is($run->{status}, 0, 'findings are no failure');
my $log = slurp('log');
is_deeply([found($log)], [marked($fixture)], 'every marked shape and no near miss');
my @reminders = grep { /KVR5506I/ } marked($fixture);
my $faults = marked($fixture) - @reminders;
like($log, qr/\nKVR5507I\(pfle\) Byte-order findings: $faults, reminders: ${\ scalar @reminders}\n\z/, 'summary last');
like($log, qr/line 49: byte-order conversion by htonl\(\), ntohs\(\) \(reminder\)\n/, 'reminders of a line in one');
like($log, qr/line 36: binary write of an integer or a structure\n/, 'the call named');

# The UNIX part is the one under the define value of the log header.
spew('nt.c', "#ifndef NT\nn = htonl(n);\n#else\nn = htons(n);\n#endif\n#ifndef WIN32\nx = ntohl(x);\n#endif\n");
log_with_header('log', 'NT');
run_step('kvrppfle.pl', ['nt.c', 'log']);
is_deeply([found(slurp('log'))], ['4 KVR5506I', '7 KVR5506I'], 'define value from the log header');

spew('log', '');
run_step('kvrppfle.pl', ['nt.c', 'log']);
is(slurp('log'), "KVR5006I(pfle) No define value in the log header of log; WIN32 assumed\n"
  . "KVR5506I(pfle) nt.c: line 2: byte-order conversion by htonl() (reminder)\n"
  . "KVR5506I(pfle) nt.c: line 4: byte-order conversion by htons() (reminder)\n"
  . "KVR5507I(pfle) Byte-order findings: 0, reminders: 2\n", 'no header: WIN32');

done_testing();
