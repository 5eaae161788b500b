package bench_report;
# The benchmark's table and its targets. Every figure is the median over the
# runs; ratios compare commands measured side by side in the same run.
use strict;
use warnings;
use bench_inputs qw(MB);
use bench_timing qw(median);

use Exporter 'import';
our @EXPORT_OK = qw(print_table check_targets);

use constant {
  MIN_CAT_RATIO => 0.25,     # portunc on real C, throughput relative to cat
  GOAL_CAT_RATIO => 0.5,
  MAX_RSS_KIB => 8 * 1024,   # portunc on real C
  MAX_LINE_RSS_FACTOR => 4,  # peak RSS over the length of the 100 MB line
  LINEAR_TOLERANCE => 0.2,   # MB/s at 100 MB against 10 MB; nested x10
  WORST_FACTOR => 3,         # time per MB of a worst case over real C
  PIPELINE_TOLERANCE => 0.05,
  USER_LIBRARY_TOLERANCE => 0.1,  # real C with a user library against the standard tables
};

sub summarise {
  my ($case, $input) = @_;
  my $secs = median(map { $_->{secs} } @{ $case->{results} });
  return { %$case, secs => $secs, rss_kib => median(map { $_->{rss_kib} } @{ $case->{results} }),
           mbps => $secs > 0 ? $input->{bytes} / MB / $secs : 0,
           spmb => $input->{bytes} ? $secs / ($input->{bytes} / MB) : 0 };
}

sub summaries {
  my ($cases, $inputs) = @_;
  return map { summarise($_, $inputs->{ $_->{input} }) } @$cases;
}

sub print_table {
  my ($cases, $inputs, $runs) = @_;
  my @rows = summaries($cases, $inputs);
  my %cat = map { $_->{input} => $_->{mbps} } grep { $_->{label} eq 'cat' } @rows;
  printf "%-26s %-12s %8s %10s %9s %7s %9s\n", 'command', 'input', 'MB', "median s", 'MB/s', 'x cat',
    'RSS MiB';
  for my $row (@rows) {
    my $ratio = $cat{ $row->{input} } ? sprintf('%7.3f', $row->{mbps} / $cat{ $row->{input} }) : '      -';
    printf "%-26s %-12s %8.1f %10.4f %9.1f %s %9.1f\n", $row->{label}, $row->{input},
      $inputs->{ $row->{input} }{bytes} / MB, $row->{secs}, $row->{mbps}, $ratio, $row->{rss_kib} / 1024;
  }
  print "(median of $runs runs each, interleaved; MB = 10^6 bytes; RSS = peak resident set)\n";
}

sub find_row {
  my ($rows, $label, $input) = @_;
  my ($row) = grep { $_->{label} eq $label && $_->{input} eq $input } @$rows;
  die "no benchmark row '$label' on $input\n" unless $row;
  return $row;
}

sub within { my ($value, $target, $tolerance) = @_; return abs($value - $target) <= $tolerance * $target }

sub converter_targets {
  my ($rows, $inputs, $label) = @_;
  my $real = find_row($rows, $label, 'real-100');
  my $ratio = $real->{mbps} / find_row($rows, 'cat', 'real-100')->{mbps};
  my $prefix = find_row($rows, $label, 'real-10');
  my $line = find_row($rows, $label, 'long-line');
  my ($x1, $x10) = map { find_row($rows, $label, $_)->{secs} } qw(nested-x1 nested-x10);
  # What a run pays once (the process's start, memory and caches touched
  # for the first time) is no cost per MB: the linearity is judged on the
  # cost of what comes after the first MB, the time of the 1 MB run taken
  # off both.
  my $warm_up = find_row($rows, $label, 'real-1');
  my $beyond = sub {
    my ($row) = @_;
    my $secs = $row->{secs} - $warm_up->{secs};
    my $bytes = $inputs->{ $row->{input} }{bytes} - $inputs->{'real-1'}{bytes};
    return $secs > 0 ? $bytes / MB / $secs : 0;
  };
  my @targets = (
    ["$label: real C at >= " . MIN_CAT_RATIO . " x cat (goal " . GOAL_CAT_RATIO . ")",
     $ratio >= MIN_CAT_RATIO, sprintf('%.3f x cat', $ratio)],
    ["$label: peak RSS on real C <= 8 MiB", $real->{rss_kib} <= MAX_RSS_KIB,
     sprintf('%.1f MiB', $real->{rss_kib} / 1024)],
    ["$label: peak RSS on the 100 MB line <= " . MAX_LINE_RSS_FACTOR . " x its length",
     $line->{rss_kib} * 1024 <= MAX_LINE_RSS_FACTOR * $inputs->{'long-line'}{bytes},
     sprintf('%.2f x', $line->{rss_kib} * 1024 / $inputs->{'long-line'}{bytes})],
    ["$label: MB/s at 100 MB within 20% of 10 MB (beyond the first MB)",
     within($beyond->($real), $beyond->($prefix), LINEAR_TOLERANCE),
     sprintf('%.0f against %.0f MB/s', $beyond->($real), $beyond->($prefix))],
    ["$label: 10 x the nested statements take 10 x as long (20%)", within($x10, 10 * $x1, LINEAR_TOLERANCE),
     sprintf('%.1f x', $x1 > 0 ? $x10 / $x1 : 0)],
  );
  # Nor is the process's start, most of a run on 1 MB: the time per MB
  # counts what follows it, the time of the run on an empty input taken off.
  my $start = find_row($rows, $label, 'empty')->{secs};
  my $started_spmb = sub {
    my ($row) = @_;
    return ($row->{secs} - $start) / ($inputs->{ $row->{input} }{bytes} / MB);
  };
  for my $worst (qw(blank-lines includes long-line comments)) {
    my $ratio = $started_spmb->(find_row($rows, $label, $worst)) / $started_spmb->($real);
    push @targets, ["$label: $worst within " . WORST_FACTOR . " x the time per MB of real C (after the start)",
                    $ratio <= WORST_FACTOR, sprintf('%.2f x', $ratio)];
  }
  return @targets;
}

sub pipeline_targets {
  my ($rows) = @_;
  my $baseline = find_row($rows, 'perl rename', 'real-100');
  my @steps = grep { $_->{step} } @$rows;
  my @targets = map {
    ["$_->{label}: at least as fast per MB as the perl rename", $_->{spmb} <= $baseline->{spmb},
     sprintf('%.1f against %.1f MB/s', $_->{mbps}, $baseline->{mbps})]
  } grep { $_->{label} !~ /portunc/ } @steps;
  # The median of the rounds' sums: a pipeline run is one sum of six steps,
  # and with noise that only ever adds time the sum of six medians sits below
  # the median of such sums (by 8% in a noisy run here).
  my @round_sums = map {
    my $round = $_;
    my $sum = 0;
    $sum += $_->{results}[$round]{secs} for @steps;
    $sum
  } 0 .. $#{ $steps[0]{results} };
  my $sum = median(@round_sums);
  my $pipeline = find_row($rows, 'portun pipeline', 'real-100');
  # At most 5% over: the driver adds process starts to the steps; a pipeline
  # that comes out faster than its steps is noise, not a cost.
  push @targets, ['portun pipeline at most 5% over the sum of its steps alone (median of rounds)',
                  $pipeline->{secs} <= (1 + PIPELINE_TOLERANCE) * $sum,
                  sprintf('%.3f s against %.3f s', $pipeline->{secs}, $sum)];
  return @targets;
}

# With a user library beside the converter: its real-C ratio to cat at
# most 10% below that of the same converter with the standard tables.
sub user_library_targets {
  my ($rows) = @_;
  my $cat = find_row($rows, 'cat', 'real-100')->{mbps};
  return map {
    my $label = $_;
    my $user = find_row($rows, $label, 'real-100')->{mbps} / $cat;
    my $standard = find_row($rows, "$label (standard tables)", 'real-100')->{mbps} / $cat;
    ["$label: real C with the user library within 10% of the standard tables",
     $user >= (1 - USER_LIBRARY_TOLERANCE) * $standard, sprintf('%.3f against %.3f x cat', $user, $standard)]
  } ('portunc', 'portunc -f -m');
}

# Prints every target with its figure; returns the number missed.
sub check_targets {
  my ($cases, $inputs, $with_pipeline) = @_;
  my @rows = summaries($cases, $inputs);
  my @targets = (converter_targets(\@rows, $inputs, 'portunc'), converter_targets(\@rows, $inputs, 'portunc -f -m'));
  push @targets, pipeline_targets(\@rows) if $with_pipeline;
  push @targets, user_library_targets(\@rows) if grep { $_->{label} =~ /\(standard tables\)$/ } @rows;
  my $missed = 0;
  print "\ntargets:\n";
  for my $target (@targets) {
    my ($text, $ok, $figure) = @$target;
    printf "  %-4s %-80s %s\n", $ok ? 'ok' : 'MISS', $text, $figure;
    ++$missed unless $ok;
  }
  return $missed;
}

1;
