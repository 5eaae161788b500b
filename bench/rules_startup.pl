#!/usr/bin/env perl
# What --rules costs at start-up: the converter on a one-line input, with
# the standard tables, with --rules standard and with --rules recommended,
# interleaved, each timed by bench_timed_run. Prints the median of each and
# how much more the recommended set takes than the standard tables; exits 1
# when that is over the target (2 ms) or a run fails.
#
# usage: perl bench/rules_startup.pl [--bin DIR] [--timer FILE] [--runs N] [--work DIR]
# (defaults: build/release/out, build/release/bench/bench_timed_run, 200,
# build/bench/rules_startup)
use strict;
use warnings;
use FindBin;
use lib $FindBin::Bin;
use Cwd ();
use File::Path qw(make_path);
use Getopt::Long;

use bench_timing qw(set_timer run_timed median);

my $root = Cwd::abs_path("$FindBin::Bin/..");
my %opt = (bin => "$root/build/release/out", timer => "$root/build/release/bench/bench_timed_run", runs => 200,
           work => "$root/build/bench/rules_startup");
GetOptions(\%opt, 'bin=s', 'timer=s', 'runs=i', 'work=s')
  or die "usage: perl bench/rules_startup.pl [--bin DIR] [--timer FILE] [--runs N] [--work DIR]\n";
my $TARGET_MS = 2;

set_timer($opt{timer});
make_path($opt{work});
my $input = "$opt{work}/input.c";
open my $fh, '>', $input or die "$input: $!\n";
print {$fh} "int main(void) { return close(1); }\n";
close $fh or die "$input: $!\n";

my @cases = (['standard tables', []], ['--rules standard', [qw(--rules standard)]],
             ['--rules recommended', [qw(--rules recommended)]]);
my %times;
for my $run (1 .. $opt{runs}) {
  for my $case (@cases) {
    my ($label, $options) = @$case;
    unlink "$opt{work}/out.c", "$opt{work}/out.log";
    my $timed = run_timed(argv => ["$opt{bin}/portunc", @$options, $input, "$opt{work}/out.c", "$opt{work}/out.log"],
                          scratch => $opt{work});
    die "portunc$label failed (status $timed->{status})\n" if $timed->{status};
    push @{ $times{$label} }, $timed->{secs} * 1000;
  }
}
my %ms = map { $_->[0] => median(@{ $times{$_->[0]} }) } @cases;
printf "%-22s %8.3f ms\n", $_->[0], $ms{$_->[0]} for @cases;
my $more = $ms{'--rules recommended'} - $ms{'standard tables'};
printf "recommended set start-up: %+.3f ms over the standard tables (target at most %d ms)\n", $more, $TARGET_MS;
exit($more <= $TARGET_MS ? 0 : 1);
