#!/usr/bin/env perl
# The report's speed on the whole corpus: runs portun over every corpus file
# on all cores (as a tree run does, its wall time the measure of one), then
# times portun-report over all their logs. Target: the report under 10% of
# that run's time. Not a test: nothing in CI is timed.
#
# usage: perl bench/report_speed.pl [--bin DIR] [--list FILE] [--work DIR] [--jobs N] [--runs N]
use strict;
use warnings;
use Cwd ();
use File::Path qw(make_path remove_tree);
use FindBin;
use Getopt::Long;
use POSIX ();
use Time::HiRes qw(time);

my $root = Cwd::abs_path("$FindBin::Bin/..");
my %opt = (bin => "$root/build/release/out", list => "$root/build/corpus/files.txt", work => "$root/build/bench-report",
  jobs => (`nproc` =~ /(\d+)/)[0] || 2, runs => 3);
GetOptions(\%opt, 'bin=s', 'list=s', 'work=s', 'jobs=i', 'runs=i')
  or die "usage: perl bench/report_speed.pl [--bin DIR] [--list FILE] [--work DIR] [--jobs N] [--runs N]\n";
-x "$opt{bin}/portun-report" or die "$opt{bin}/portun-report is missing: build the release preset first\n";

open my $list, '<', $opt{list} or die "$opt{list}: $!\n";
chomp(my @sources = <$list>);
close $list;
@sources = grep { length } @sources;
die "no corpus files in $opt{list}\n" unless @sources;

remove_tree($opt{work});
make_path("$opt{work}/out", "$opt{work}/logs");
# A temporary folder per job: runs side by side must not meet in one.
make_path(map { "$opt{work}/tmp/$_" } 1 .. $opt{jobs});

# One portun per file, N at a time.
my (@logs, %running, @free_slots);
@free_slots = 1 .. $opt{jobs};
my $next = 0;
my $start = time;
while ($next < @sources || %running) {
  while ($next < @sources && keys %running < $opt{jobs}) {
    my $index = $next++;
    my $log = "$opt{work}/logs/$index.log";
    push @logs, $log;
    my $slot = shift @free_slots;
    my $pid = fork // die "fork: $!\n";
    if ($pid == 0) {
      $ENV{TMPDIR} = $ENV{TMP} = "$opt{work}/tmp/$slot";
      open STDOUT, '>', '/dev/null';
      open STDERR, '>', '/dev/null';
      exec("$opt{bin}/portun", '-f', '-m', $sources[$index], "$opt{work}/out/$index.c", $log) or POSIX::_exit(127);
    }
    $running{$pid} = $slot;
  }
  my $done = waitpid(-1, 0);
  push @free_slots, delete $running{$done} if exists $running{$done};
}
my $pipelines = time - $start;

open my $names, '>', "$opt{work}/logs.txt" or die;
print {$names} "$_\n" for @logs;
close $names;
my @times;
for (1 .. $opt{runs}) {
  my $t = time;
  system("$opt{bin}/portun-report", '-o', "$opt{work}/report", '--root', "$opt{work}/out", "\@$opt{work}/logs.txt") == 0
    or die "portun-report failed (status $?)\n";
  push @times, time - $t;
}
my @sorted = sort { $a <=> $b } @times;
my $report = $sorted[int(@sorted / 2)];
my $share = 100 * $report / $pipelines;
my $failed = 0;
for my $log (@logs) {
  open my $in, '<', $log or next;
  $failed += grep { /^KVR2052E/ } <$in>;
}
printf "%d files (%d failed): portun over all on %d jobs %.1f s; portun-report over all logs %.2f s (median of %d) = %.1f%%; target under 10%%: %s\n",
  scalar @sources, $failed, $opt{jobs}, $pipelines, $report, $opt{runs}, $share, $share < 10 ? 'met' : 'MISSED';
printf "report sizes: json %d KB, sarif %d KB, html %d KB\n", map { (-s "$opt{work}/report/report.$_") / 1024 } qw(json sarif html);
exit($share < 10 ? 0 : 1);
