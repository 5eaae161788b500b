#!/usr/bin/perl
# portun-tree's ends: a signal to its process alone stops Ninja, every job
# and every pipeline before it ends by that signal; a job stopped that way is
# redone by the next run, not taken for a hand edit; a standard output closed
# at the other end does not stop the run. The steps are the stand-ins.
#   perl tree_ends.t BIN STANDIN
use strict;
use warnings;
use File::Path qw(make_path remove_tree);
use FindBin;
use Test::More;
use lib "$FindBin::Bin/../lib";
use PortunTest qw(slurp spew scratch_install start_program wait_for wait_until);

my ($bin, $standin) = @ARGV;
die "usage: tree_ends.t BIN STANDIN\n" unless defined $standin;

my ($root, $install) = scratch_install('tree_ends', $bin, $standin);

my $src = "$root/src";
make_path("$src/sub");
spew("$src/a.c", "int a(void) { return close(0); }\n");
spew("$src/sub/b.c", "int b;\n");
spew("$src/notes.txt", "notes\n");

# A stand-in that waits holds every pipeline in step 4, after the converter
# wrote its output; creating the file it waits for lets them all go.
my $go = "$root/go";
END { spew($go, '') if defined $go && -d $root }

# Starts portun-tree on $src; `env` for the stand-ins, `stdout` a handle.
sub start_tree {
  my ($out, %how) = @_;
  return start_program(command => ["$install/portun-tree", '-j', '2', $src, $out], env => $how{env},
    stdout => $how{stdout} // "$root/tree.out", stderr => "$root/tree.err");
}

sub wait_until_exists {
  my ($file) = @_;
  return wait_until(sub { -e $file });
}

# Every process below $pid, found through /proc.
sub descendants {
  my ($pid) = @_;
  my %children;
  opendir my $dh, '/proc' or return ();
  for my $entry (grep { /^\d+$/ } readdir $dh) {
    my $stat = slurp("/proc/$entry/stat") // next;
    push @{ $children{$1} }, $entry if $stat =~ /\) \S (\d+)/;
  }
  my @found;
  my @queue = ($pid);
  while (@queue) {
    my $parent = shift @queue;
    for my $child (@{ $children{$parent} // [] }) {
      push @found, $child;
      push @queue, $child;
    }
  }
  return @found;
}

# A process that has ended, reaped or not.
sub running {
  my ($pid) = @_;
  my $stat = slurp("/proc/$pid/stat") // return 0;
  return $stat !~ /\) [ZX] /;
}

sub program_of {
  my ($pid) = @_;
  my $cmdline = slurp("/proc/$pid/cmdline") // return '?';
  return (split /\0/, $cmdline)[0] // '?';
}

subtest 'a signal to portun-tree alone stops Ninja, the jobs and their pipelines' => sub {
  plan skip_all => 'needs /proc to see the processes' unless -d '/proc/self';
  for my $case ([INT => 2], [TERM => 15], [HUP => 1]) {
    my ($signal, $number) = @$case;
    unlink $go, "$go.started";
    my $out = "$root/out-$signal";
    my $tree = start_tree($out, env => {STANDIN_WAIT_KVRPPCCN => $go});
    ok(wait_until_exists("$go.started"), "SIG$signal: a pipeline reaches its slow step") or next;
    select undef, undef, undef, 0.2;  # the second job starts too
    my @below = descendants($tree);
    my %programs = map { (program_of($_) =~ m{([^/]+)$})[0] => 1 } @below;
    ok($programs{ninja} && $programs{portun}, "SIG$signal: Ninja and portun run below it")
      or diag(join ' ', sort keys %programs);
    kill $signal, $tree;
    my $status = wait_for($tree);
    is($status & 127, $number, "SIG$signal: portun-tree ends by SIG$signal");
    my @left = grep { running($_) } @below;
    is_deeply([map { program_of($_) } @left], [], "SIG$signal: nothing it started is left running") or diag(map { slurp("/proc/$_/stat") . slurp("/proc/$_/cmdline") . "\n" } @left);
    ok(!-e "$out/.portun-tree/report.done", "SIG$signal: no report is made after it");
  }
  spew($go, '');
};

sub parent_of {
  my ($pid) = @_;
  my $stat = slurp("/proc/$pid/stat") // return 0;
  return $stat =~ /\) \S (\d+)/ ? $1 : 0;
}

# As a full disk or a kill leaves it: the output written, the status not.
subtest 'a job that never finished is redone, not kept as a hand edit' => sub {
  plan skip_all => 'needs /proc to see the processes' unless -d '/proc/self';
  my $out = "$root/out-redo";
  unlink $go, "$go.started";
  is(wait_for(start_tree($out)) >> 8, 0, 'the first run converts the tree');
  spew("$src/a.c", "int a(void) { return close(1); }\n");
  my $tree = start_tree($out, env => {STANDIN_WAIT_KVRPPCCN => $go});
  ok(wait_until_exists("$go.started"), 'the changed file reaches its slow step') or return;
  my $step = slurp("$go.started") + 0;
  my $portun = parent_of($step);
  kill 'KILL', parent_of($portun);  # its job
  spew($go, '');
  wait_for($tree);
  for (1 .. 400) {
    last unless running($portun);
    select undef, undef, undef, 0.05;
  }
  like(slurp("$out/a.c"), qr/close\(1\)/, 'the killed job had written its output');
  is(wait_for(start_tree($out)) >> 8, 0, 'the next run ends with 0');
  my $stdout = slurp("$root/tree.out");
  unlike($stdout, qr/changed since|not written by|not done/, 'and keeps nothing') or diag($stdout);
  like($stdout, qr/\] a\.c$/m, 'it runs the job again');
  is(wait_for(start_tree($out)) >> 8, 0, 'a run after it');
  like(slurp("$root/tree.out"), qr/no work to do/, 'finds nothing left to do');
};

subtest 'a standard output closed at the other end does not stop the run' => sub {
  my $out = "$root/out-head";
  spew("$src/c$_.c", "int c$_;\n") for 1 .. 4;
  pipe my $reader, my $writer or die "pipe: $!\n";
  my $tree = start_tree($out, stdout => $writer);
  close $writer;
  my $first = <$reader>;
  close $reader;  # as `head -1` does
  my $status = wait_for($tree);
  ok(defined $first, 'the first line is read');
  is($status & 127, 0, 'portun-tree is not ended by a signal');
  is($status >> 8, 0, 'and ends with 0');
  ok(-e "$out/$_", "$_ is converted") for map { "c$_.c" } 1 .. 4;
  ok(-e "$out/.portun-tree/report.done", 'the report is made');
  unlink "$src/c$_.c" for 1 .. 4;
};

done_testing();
