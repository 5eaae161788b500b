#!/usr/bin/perl
# portun-rules writes its files under unique names renamed into place: a
# link planted at the output is replaced, never written through, and a
# failed build leaves the old file and nothing else.
#   perl written_atomically.t BIN
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Temp qw(tempdir);
use FindBin;
use Test::More;
use lib "$FindBin::Bin/../lib";
use PortunTest qw(slurp spew folder_entries start_program wait_for);

my ($bin) = @ARGV;
die "usage: written_atomically.t BIN\n" unless defined $bin;
$bin = abs_path($bin);

my $work = tempdir('portun_rules_atomic_XXXXXX', TMPDIR => 1, CLEANUP => 1);
mkdir "$work/tmp" or die;
$ENV{TMP} = "$work/tmp";
umask 022;

sub entries { return [folder_entries(@_)] }

# Status of portun-rules with the arguments; its output goes nowhere.
sub rules {
  my (@args) = @_;
  return wait_for(start_program(command => ["$bin/portun-rules", @args], dir => "$work/out")) >> 8;
}

mkdir "$work/out" or die;
spew("$work/victim", "the victim's\n");
spew("$work/out/good.rules", "hand-work  should-be-modified  vfork\n");

# At the target, and at a name a temporary could have had.
symlink "$work/victim", "$work/out/$_" or die for qw(dump.rules dump.rules.partial);
is(rules(qw(dump good.rules -o dump.rules)), 0, 'dump through a planted link: status 0');
ok(!-l "$work/out/dump.rules" && slurp("$work/out/dump.rules") =~ /vfork/, 'the link is replaced by the dump');

symlink "$work/victim", "$work/out/lib.so" or die;
{
  local $ENV{CC} = 'false';
  is(rules(qw(build good.rules -o lib.so)), 1, 'a failing compiler: status 1');
}
ok(-l "$work/out/lib.so", 'the old file is left as it was');
is_deeply(entries("$work/out"), [qw(dump.rules dump.rules.partial good.rules lib.so)], 'and nothing beside it');

SKIP: {
  skip 'no C compiler', 3 unless grep { -x "$_/cc" } split /:/, $ENV{PATH};
  is(rules(qw(build good.rules -o lib.so)), 0, 'a build over the link: status 0');
  ok(!-l "$work/out/lib.so", 'the link is replaced by the library');
  is((stat "$work/out/lib.so")[2] & 07777, 0755, "with the compiler's bits less the umask");
}
is(slurp("$work/victim"), "the victim's\n", 'what the links pointed to is untouched');
is_deeply(entries("$work/tmp"), [], 'no work folder left');

done_testing();
