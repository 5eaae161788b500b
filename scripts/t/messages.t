# The step scripts' catalogue is generated and committed: it must be what
# the generator makes of common/messages.txt today.
use strict;
use warnings;
use Test::More;
use FindBin;

my $root = "$FindBin::Bin/../..";
my $generated = qx{"$^X" "$root/tools/make_message_module.pl" --print};
is($?, 0, 'the generator reads the catalogue');
open(my $fh, '<:raw', "$root/scripts/kvrppmsg.pm") or die $!;
my $committed = do { local $/; <$fh> };
close $fh;
ok($generated eq $committed, 'scripts/kvrppmsg.pm matches common/messages.txt (run tools/make_message_module.pl)');

require "$root/scripts/kvrppmsg.pm";
is_deeply($kvrppmsg::MESSAGES{KVR3001E}, ['mpar', '-', '%s: line %d: EOF in argument of function'],
  'a 64-bit line number is a plain %d in Perl');
done_testing;
