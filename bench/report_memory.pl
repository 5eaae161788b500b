#!/usr/bin/env perl
# The report's peak memory: portun-report over one large log (a converter's
# worth of conversion lines and the steps' findings, repeated to the size
# asked), then over many copies of a small real log, each measured by
# bench_timed_run (peak resident set from wait4). Prints the figures; not a
# test: nothing in CI is timed or measured this way.
#
# usage: perl bench/report_memory.pl [--bin DIR] [--timer PROGRAM] [--size MB] [--files N] [--work DIR]
use strict;
use warnings;
use Cwd ();
use File::Path qw(make_path remove_tree);
use FindBin;
use Getopt::Long;
use lib $FindBin::Bin;
use bench_timing qw(set_timer run_timed);

my $root = Cwd::abs_path("$FindBin::Bin/..");
my %opt = (bin => "$root/build/release/out", timer => "$root/build/release/bench/bench_timed_run", size => 500,
  files => 20000, work => "$root/build/bench-report-memory");
GetOptions(\%opt, 'bin=s', 'timer=s', 'size=i', 'files=i', 'work=s')
  or die "usage: perl bench/report_memory.pl [--bin DIR] [--timer PROGRAM] [--size MB] [--files N] [--work DIR]\n";
my $program = "$opt{bin}/portun-report";
-x $program or die "$program is missing: build the release preset first\n";
set_timer($opt{timer});
remove_tree($opt{work});
make_path("$opt{work}/report");

# One block of a log's body: every kind of line the report keeps.
sub block {
  my ($first) = @_;
  my $text = '';
  for my $n ($first .. $first + 99) {
    $text .= sprintf "line %8d: SHOULD-BE-MODIFIED fork\n", 5 * $n;
    $text .= sprintf "line %8d: FUNC-NAME-CONVERT  close\n", 5 * $n + 1;
    $text .= sprintf "line %8d: HEADER-DELETE      sys/socket.h\n", 5 * $n + 2;
  }
  for my $n ($first .. $first + 19) {
    $text .= "KVR5301I(pccn) /tmp/u2n2: line $n: 81 columns\n";
    $text .= "KVR5402I(pfen) out.c: line $n: uses errno after socket call recv(); on Win32 socket errors come from WSAGetLastError(), not errno\n";
    $text .= "KVR5506I(pfle) out.c: line $n: byte-order conversion by htons() (reminder)\n";
  }
  return $text;
}

my $large = "$opt{work}/large.log";
open my $log, '>:raw', $large or die "$large: $!\n";
print {$log} "PORTUN Version 1.1\n*** Convert Information ***\nInput File   : src/a.c\nOutput File  : out.c\n\n",
  "KVR2001I(fu2n) *** PORTUN(Convert Source) Start. 01:02:03 ***\n";
my $written = 0;
for (my $first = 1; $written < $opt{size} * 1024 * 1024; $first += 100) {
  my $text = block($first);
  print {$log} $text;
  $written += length $text;
}
print {$log} "Input File :   100000 lines\nOutput File:   500000 lines\nConverted  :   300000 lines,       60%\n",
  "KVR2002I(fu2n) *** PORTUN(Convert Source) End.   01:02:04 ***\nEnd Time     : 01:02:04\n";
close $log or die "$large: $!\n";

sub measure {
  my ($what, $bytes, @args) = @_;
  my $run = run_timed(argv => [$program, '-o', "$opt{work}/report", @args], scratch => $opt{work},
    stderr => "$opt{work}/stderr");
  die "portun-report failed on $what (status $run->{status})\n" if $run->{status} != 0;
  printf "%s: %.1f MiB of logs; peak resident %.1f MiB (%.2f x the largest log); %.2f s\n", $what,
    $bytes / 1048576, $run->{rss_kib} / 1024, $run->{rss_kib} * 1024 / $bytes, $run->{secs};
  printf "  report sizes: json %d MiB, sarif %d MiB, html %d MiB\n",
    map { (-s "$opt{work}/report/report.$_") / 1048576 } qw(json sarif html);
  return $run;
}

my $one = measure('one large log', -s $large, $large);

# Many small logs: what each file costs beyond the first.
my $small = "$root/tests/report/cases/single-run/single.log";
make_path("$opt{work}/logs");
open my $list, '>', "$opt{work}/logs.txt" or die;
for my $n (1 .. $opt{files}) {
  my $name = "$opt{work}/logs/$n.log";
  link($small, $name) or die "link $name: $!\n";
  print {$list} "$name\n";
}
close $list;
my $many = run_timed(argv => [$program, '-o', "$opt{work}/report", "\@$opt{work}/logs.txt"], scratch => $opt{work},
  stderr => "$opt{work}/stderr");
die "portun-report failed on the small logs (status $many->{status})\n" if $many->{status} != 0;
my $single = run_timed(argv => [$program, '-o', "$opt{work}/report", $small], scratch => $opt{work});
printf "%d small logs of %d bytes: peak resident %.1f MiB, one of them %.1f MiB: %.2f KiB per file; %.2f s\n",
  $opt{files}, -s $small, $many->{rss_kib} / 1024, $single->{rss_kib} / 1024,
  ($many->{rss_kib} - $single->{rss_kib}) / ($opt{files} - 1), $many->{secs};
