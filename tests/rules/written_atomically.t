#!/usr/bin/perl
# portun-rules writes its files under unique names renamed into place: a
# link planted at the output is replaced, never written through, and a
# failed build leaves the old file and nothing else.
#   perl written_atomically.t BIN
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Temp qw(tempdir);
use Test::More;

my ($bin) = @ARGV;
die "usage: written_atomically.t BIN\n" unless defined $bin;
$bin = abs_path($bin);

my $work = tempdir('portun_rules_atomic_XXXXXX', TMPDIR => 1, CLEANUP => 1);
mkdir "$work/tmp" or die;
$ENV{TMP} = "$work/tmp";
umask 022;

sub spew {
  my ($name, $text) = @_;
  open my $fh, '>:raw', $name or die "cannot write $name: $!\n";
  print {$fh} $text;
  close $fh or die;
}

sub slurp {
  my ($name) = @_;
  open my $fh, '<:raw', $name or return undef;
  local $/;
  return scalar(<$fh>) // '';
}

sub entries {
  my ($folder) = @_;
  opendir my $dh, $folder or die;
  return [sort grep { !/^\.\.?$/ } readdir $dh];
}

# Status of portun-rules with the arguments; its output goes nowhere.
sub rules {
  my (@args) = @_;
  my $pid = fork // die;
  if ($pid == 0) {
    chdir "$work/out" or die;
    open STDOUT, '>', '/dev/null';
    open STDERR, '>', '/dev/null';
    exec "$bin/portun-rules", @args;
    exit 126;
  }
  waitpid $pid, 0;
  return $? >> 8;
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
