#!/usr/bin/env perl
# The tree benchmark: the corpus as one tree through portun-tree on all
# cores, against each file's own portun time; then the unchanged re-run and
# portun-report over every log. Prints the figures and the targets; exits 1
# when a target is missed. Not a test: nothing in CI is timed.
#
# usage: perl bench/tree.pl [--corpus DIR] [--work DIR] [--jobs N] [--every K] [--bin DIR]
use strict;
use warnings;
use Cwd ();
use File::Basename qw(dirname);
use File::Find ();
use File::Path qw(make_path remove_tree);
use FindBin;
use Getopt::Long;
use POSIX ();
use Time::HiRes qw(time);
use lib $FindBin::Bin;
use bench_timing qw(run_quietly);

my $root = Cwd::abs_path("$FindBin::Bin/..");
chomp(my $cores = `nproc`);
my %opt = (corpus => "$root/build/corpus", work => "$root/build/bench-tree", jobs => $cores, every => 1);
GetOptions(\%opt, 'corpus=s', 'work=s', 'jobs=i', 'every=i', 'bin=s')
  or die "usage: perl bench/tree.pl [--corpus DIR] [--work DIR] [--jobs N] [--every K] [--bin DIR]\n";
make_path($opt{work});
$opt{work} = Cwd::abs_path($opt{work});

sub step { print STDERR "== @_\n" }

my $bin = $opt{bin};
unless ($bin) {
  step 'building the Release binaries';
  chdir $root or die;
  my $log = "$opt{work}/build.log";
  unlink $log;
  run_quietly($log, 'cmake', '--preset', 'release') == 0 && run_quietly($log, 'cmake', '--build', '--preset', 'release', '-j', $opt{jobs}) == 0
    or die "the build failed; see $log\n";
  $bin = "$root/build/release/out";
}
-d $opt{corpus} or die "no corpus in $opt{corpus}: run corpus/fetch.sh first\n";

# The tree: every K-th corpus file, hard-linked into a folder of its own so
# that the corpus's own lists stay out of it.
step "linking every $opt{every}. corpus file into the tree";
my $tree = "$opt{work}/tree";
remove_tree($tree);
my @files;
File::Find::find({no_chdir => 1, wanted => sub { push @files, $File::Find::name if -f && /\.c\z/ }}, $opt{corpus});
@files = sort @files;
my @slice = @files[grep { $_ % $opt{every} == 0 } 0 .. $#files];
for my $file (@slice) {
  (my $relative = $file) =~ s{^\Q$opt{corpus}\E/}{};
  make_path(dirname("$tree/$relative"));
  link $file, "$tree/$relative" or die "cannot link $file: $!\n";
}

# Each file's own pipeline, timed one by one in --jobs workers.
step sprintf 'timing %d single portun runs on %d workers', scalar @slice, $opt{jobs};
my $single = "$opt{work}/single";
remove_tree($single);
make_path($single);
my @inputs = map { s{^\Q$opt{corpus}\E/}{}r } @slice;
my %worker;
for my $w (0 .. $opt{jobs} - 1) {
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    open my $times, '>', "$single/times.$w" or POSIX::_exit(1);
    for (my $i = $w; $i < @inputs; $i += $opt{jobs}) {
      my $start = time;
      run_quietly('/dev/null', "$bin/portun", "$tree/$inputs[$i]", "$single/out.$w.c", "$single/log.$w");
      printf {$times} "%.6f\n", time - $start;
    }
    close $times;
    POSIX::_exit(0);
  }
  $worker{$pid} = 1;
}
waitpid $_, 0 for keys %worker;
my ($sum, $longest) = (0, 0);
for my $w (0 .. $opt{jobs} - 1) {
  open my $times, '<', "$single/times.$w" or die;
  while (<$times>) {
    $sum += $_;
    $longest = $_ if $_ > $longest;
  }
}

my $out = "$opt{work}/out";
remove_tree($out);
my $tree_log = "$opt{work}/tree.log";
unlink $tree_log;
step 'the whole tree through portun-tree';
my $start = time;
my $status = run_quietly($tree_log, "$bin/portun-tree", '-j', $opt{jobs}, $tree, $out);
my $tree_time = time - $start;
die "portun-tree ended with $status; see $tree_log\n" if $status > 1;
step 'the unchanged re-run';
$start = time;
run_quietly($tree_log, "$bin/portun-tree", '-j', $opt{jobs}, $tree, $out);
my $rerun_time = time - $start;

my $report_time;
if (-x "$bin/portun-report") {
  step 'portun-report over every log';
  my @logs;
  File::Find::find({no_chdir => 1, wanted => sub { push @logs, $File::Find::name if -f && /\.log\z/ }},
    "$out/.portun-tree/logs");
  # Named from the private folder, as the report edge names them.
  s{^\Q$out/.portun-tree/\E}{} for @logs;
  chdir "$out/.portun-tree" or die;
  $start = time;
  run_quietly("$opt{work}/report.log", "$bin/portun-report", '-o', "$opt{work}/report", '--root', $out, @logs) == 0
    or die "portun-report failed; see $opt{work}/report.log\n";
  $report_time = time - $start;
  chdir $root or die;
}

my $bound = 1.25 * (($sum / $opt{jobs}) > $longest ? $sum / $opt{jobs} : $longest);
my @rows = (
  [sprintf('files %d, jobs %d', scalar @slice, $opt{jobs}), ''],
  [sprintf('sum of single runs %.2f s, longest %.2f s', $sum, $longest), ''],
  [sprintf('tree run %.2f s', $tree_time), sprintf('<= %.2f s (1.25 x max(sum/jobs, longest))', $bound),
    $tree_time <= $bound],
  [sprintf('unchanged re-run %.2f s', $rerun_time), '< 2 s', $rerun_time < 2],
);
push @rows, [sprintf('portun-report %.2f s', $report_time), sprintf('< %.2f s (10%% of the tree run)', 0.1 * $tree_time),
  $report_time < 0.1 * $tree_time] if defined $report_time;
my $missed = 0;
for my $row (@rows) {
  my ($figure, $target, $ok) = @$row;
  my $verdict = $target eq '' ? '' : $ok ? 'met' : 'MISSED';
  $missed ||= $target ne '' && !$ok;
  printf "%-48s %-48s %s\n", $figure, $target, $verdict;
}
exit($missed ? 1 : 0);
