#!/usr/bin/env perl
# The benchmark: builds a Release binary, prepares its inputs, times every
# case several times, interleaved, and prints one table and the targets.
# Exits 1 on a bad run (a wrong status, or a converter line count that is
# not the input's newline count) or when a target is missed.
#
# usage: perl bench/run.pl [--runs N] [--corpus DIR] [--work DIR] [--jobs N]
#                          [--converter-only] [--keep-inputs] [--user-library FILE]
#                          [--baseline DIR]
#
# --user-library FILE times the converter with that user table library
# beside it (for example the UNIX-only set), removed again at the end, and
# the same converter with the standard tables beside it on real C.
# --baseline DIR times DIR/portunc (another build) on real C beside this one.
use strict;
use warnings;
use FindBin;
use lib $FindBin::Bin, "$FindBin::Bin/../scripts";
use Cwd ();
use File::Copy qw(copy);
use File::Path qw(make_path remove_tree);
use Getopt::Long;
use POSIX ();

use bench_cases qw(benchmark_cases);
use bench_inputs qw(prepare_inputs);
use bench_report qw(print_table check_targets);
use bench_timing qw(set_timer run_timed run_quietly);
use kvrpplog qw(statistics_in);

my $root = Cwd::abs_path("$FindBin::Bin/..");
my %opt = (runs => 5, corpus => "$root/build/corpus", work => "$root/build/bench", jobs => 8);
GetOptions(\%opt, 'runs=i', 'corpus=s', 'work=s', 'jobs=i', 'converter-only', 'keep-inputs', 'user-library=s',
           'baseline=s')
  or die "usage: perl bench/run.pl [--runs N] [--corpus DIR] [--work DIR] [--jobs N] [--converter-only] [--keep-inputs]"
  . " [--user-library FILE] [--baseline DIR]\n";
my $with_pipeline = !$opt{'converter-only'};
make_path($opt{work});

sub step { print STDERR "== @_\n" }

sub quiet_or_die {
  my ($log, @argv) = @_;
  my $status = run_quietly($log, @argv);
  die "'@argv' failed (status $status); see $log\n" if $status;
}

sub build_release {
  my $log = "$opt{work}/build.log";
  unlink $log;
  step 'building the Release binaries';
  chdir $root or die "$root: $!\n";
  quiet_or_die($log, 'cmake', '--preset', 'release');
  quiet_or_die($log, 'cmake', '--build', '--preset', 'release', '-j', $opt{jobs});
  return "$root/build/release/out";
}

sub corpus_files {
  my $log = "$opt{work}/corpus.log";
  step "fetching the corpus into $opt{corpus} (progress in $log)";
  my $pid = open(my $in, '-|') // die "fork: $!\n";
  if ($pid == 0) {
    open STDERR, '>', $log or POSIX::_exit(126);
    { exec "$root/corpus/fetch.sh", $opt{corpus} }
    POSIX::_exit(127);
  }
  chomp(my @files = <$in>);
  close $in or die "corpus/fetch.sh failed; see $log\n";
  print STDERR grep { /^(skipped|\d+ files)/ } do { open my $l, '<', $log; <$l> };
  return \@files;
}

sub function_renames {
  my ($tool) = @_;
  open my $in, '-|', $tool or die "$tool: $!\n";
  my %renames = map { chomp; split /\t/, $_, 2 } <$in>;
  close $in or die "$tool failed\n";
  return \%renames;
}

sub slurp { my ($path) = @_; open my $in, '<:raw', $path or return ''; local $/; return scalar <$in> }

# A driver's log header (up to its empty line), for the steps run alone,
# and the files a pipeline run hands from step to step.
sub prepare_steps {
  my ($bin, $scratch, $steps, $input) = @_;
  make_path("$scratch/tmp", $steps);
  my $log = "$steps/pipeline.log";
  unlink $log;
  my $run = run_timed(argv => ["$bin/portun", $input, "$steps/out.c", $log], env => { TMP => "$scratch/tmp" },
                      scratch => $scratch);
  die "the pipeline failed on $input (status $run->{status}); see $log\n" if $run->{status};
  my ($header) = slurp($log) =~ /\A(.*?\n\n)/s or die "no log header in $log\n";
  open my $out, '>:raw', "$steps/header.log" or die "$!\n";
  print {$out} $header;
  close $out;
  $run = run_timed(argv => ['perl', '-I', $bin, "$bin/kvrppadh.pl", $input, "$steps/t1.c", "$steps/step1.log",
                            "$steps/t2.c"], scratch => $scratch);
  die "step 1 failed on $input (status $run->{status})\n" if $run->{status};
  return "$steps/header.log";
}

sub reset_case {
  my ($case) = @_;
  unlink @{ $case->{remove} // [] };
  if ($case->{log}) {
    unlink $case->{log};
    copy($case->{log_seed}, $case->{log}) or die "$case->{log}: $!\n" if $case->{log_seed};
  }
}

# Fails the benchmark when a run ended with an unexpected status, or when
# the converter's "Input File" count differs from the input's newlines.
sub check_run {
  my ($case, $input, $run, $stderr) = @_;
  my $what = "'$case->{label}' on $input->{name}";
  my $expected = $case->{status} // 0;
  die "bad run: $what ended with status $run->{status}, expected $expected\n" . slurp($stderr)
    if $run->{status} != $expected;
  die "bad run: $what did not report $case->{message}\n" . slurp($stderr)
    if $case->{message} && slurp($stderr) !~ /^\Q$case->{message}\E/m;
  return unless $case->{counts_lines};
  my @counts = map { $_->{input_lines} } statistics_in(slurp($case->{log}));
  die "bad run: $what logged " . scalar(@counts) . " \"Input File\" counts\n" unless @counts == 1;
  die "bad run: $what counted $counts[0] input lines, the input has $input->{newlines}\n"
    if $counts[0] != $input->{newlines};
}

sub time_cases {
  my ($cases, $inputs, $scratch) = @_;
  for my $round (1 .. $opt{runs}) {
    step "run $round of $opt{runs}";
    for my $case (@$cases) {
      my $input = $inputs->{ $case->{input} };
      reset_case($case);
      my @argv = map { $_ eq '@IN@' ? $input->{path} : $_ } @{ $case->{argv} };
      my $stderr = "$scratch/stderr.txt";
      my $run = run_timed(argv => \@argv, stdout => $case->{stdout}, stderr => $stderr, env => $case->{env},
                          scratch => $scratch);
      check_run($case, $input, $run, $stderr);
      push @{ $case->{results} }, $run;
    }
  }
  reset_case($_) for @$cases;
}

my $bin = build_release();
my $user_library;
END { unlink $user_library if defined $user_library }
my $standard;
if (defined $opt{'user-library'}) {
  # A copy of the converter with nothing beside it but the standard tables.
  $standard = "$opt{work}/standard-tables";
  remove_tree($standard);
  make_path($standard);
  for my $file ('portunc', 'libkvrtmaps.so') {
    copy("$bin/$file", "$standard/$file") or die "cannot copy $bin/$file: $!\n";
  }
  chmod 0755, "$standard/portunc";
  $user_library = "$bin/libkvrtusrt.so";
  copy($opt{'user-library'}, $user_library) or die "cannot copy $opt{'user-library'}: $!\n";
}
set_timer("$root/build/release/bench/bench_timed_run");
my $files = corpus_files();
step 'preparing the inputs';
my $inputs = prepare_inputs(work => $opt{work}, bin => $bin, corpus_dir => $opt{corpus}, corpus_files => $files,
                            workers => $opt{jobs}, keep => $opt{'keep-inputs'});
my $scratch = "$opt{work}/scratch";
my $steps = "$opt{work}/steps";
remove_tree($scratch);
make_path($scratch);
my $header;
if ($with_pipeline) {
  step 'preparing the step inputs';
  $header = prepare_steps($bin, $scratch, $steps, $inputs->{'real-100'}{path});
}
my @cases = benchmark_cases(bin => $bin, scratch => $scratch, steps => $steps, header => $header,
                            renames => function_renames("$root/build/release/bench/bench_rule_names"),
                            pipeline => $with_pipeline, baseline => $opt{baseline}, standard => $standard);
time_cases(\@cases, $inputs, $scratch);
print_table(\@cases, $inputs, $opt{runs});
my $missed = check_targets(\@cases, $inputs, $with_pipeline);
print $missed ? "\n$missed target(s) missed\n"
     : $with_pipeline ? "\nall targets met\n" : "\nconverter targets met (pipeline not measured)\n";
exit($missed ? 1 : 0);
