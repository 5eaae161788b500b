package bench_cases;
# What the benchmark times: the commands and the inputs each one gets.
# A case is { label, input (name), argv, stdout, log, log_seed, status,
# counts_lines, message, remove }; the runner resets log and outputs before
# every run and checks the status and the converter's line count after it.
use strict;
use warnings;

use Exporter 'import';
our @EXPORT_OK = qw(benchmark_cases);

use constant REAL_INPUTS => qw(real-100 real-10 real-1);
use constant WORST_CASES => qw(blank-lines includes long-line comments nested-x1 nested-x10);
use constant OPTION_SETS => ([], ['-f', '-m']);

sub options_label { my ($options) = @_; return @$options ? ' ' . join(' ', @$options) : '' }

# The one-pass rename a user would write instead: one alternation of the
# converter's function names and a hash lookup.
sub perl_rename_program {
  my ($renames) = @_;
  my $quote = sub { my ($s) = @_; $s =~ s/([\\'])/\\$1/g; "'$s'" };
  my $pairs = join ',', map { $quote->($_) . '=>' . $quote->($renames->{$_}) } sort keys %$renames;
  my $alternation = join '|', map { quotemeta } sort { length $b <=> length $a || $a cmp $b } keys %$renames;
  return "BEGIN { %r = ($pairs) } s/\\b($alternation)\\b/\$r{\$1}/g";
}

sub converter_cases {
  my ($bin, $scratch, $input, $suffix) = @_;
  return map {
    my $options = $_;
    { label => 'portunc' . options_label($options) . ($suffix // ''), input => $input,
      argv => ["$bin/portunc", @$options, '@IN@', "$scratch/out.c", "$scratch/out.log"],
      log => "$scratch/out.log", counts_lines => 1, remove => ["$scratch/out.c"] }
  } OPTION_SETS;
}

sub copy_cases {
  my ($scratch, $input, $perl_program) = @_;
  my @cases = ({ label => 'cat', input => $input, argv => ['cat', '@IN@'], stdout => "$scratch/out.c",
                 remove => ["$scratch/out.c"] });
  push @cases, { label => 'perl rename', input => $input, argv => ['perl', '-pe', $perl_program, '@IN@'],
                 stdout => "$scratch/out.c", remove => ["$scratch/out.c"] } if $perl_program;
  return @cases;
}

# The six steps as the driver starts them, each alone on the files it gets
# in a pipeline run: step 1's result (t1.c) and step 3's (out.c) were made
# once beforehand; every step appends to a copy of a driver's log header.
sub step_cases {
  my ($bin, $scratch, $steps, $header) = @_;
  my $log = "$scratch/step.log";
  my @perl = ('perl', '-I', $bin);
  my @steps = (
    ['kvrppadh.pl', [@perl, "$bin/kvrppadh.pl", '@IN@', "$scratch/t1.c", $log, "$scratch/t2.c"],
     ["$scratch/t1.c", "$scratch/t2.c"]],
    ['kvrppcdn.pl', [@perl, "$bin/kvrppcdn.pl", 'WIN32', "$steps/t1.c", $log], []],
    ['portunc', ["$bin/portunc", '-d', 'WIN32', "$steps/t1.c", "$scratch/out.c", $log], ["$scratch/out.c"]],
    ['kvrppccn.pl', [@perl, "$bin/kvrppccn.pl", "$steps/t1.c", $log], []],
    ['kvrppfen.pl', [@perl, "$bin/kvrppfen.pl", "$steps/out.c", $log], []],
    ['kvrppfle.pl', [@perl, "$bin/kvrppfle.pl", "$steps/out.c", $log], []],
  );
  my $number = 0;
  return map {
    my ($name, $argv, $remove) = @$_;
    ++$number;
    { label => "step $number $name", step => $number, input => 'real-100', argv => $argv, log => $log,
      log_seed => $header, counts_lines => $name eq 'portunc', remove => $remove }
  } @steps;
}

sub pipeline_case {
  my ($bin, $scratch) = @_;
  return { label => 'portun pipeline', input => 'real-100', pipeline => 1,
           argv => ["$bin/portun", '@IN@', "$scratch/out.c", "$scratch/pipe.log"],
           env => { TMP => "$scratch/tmp" }, stdout => "$scratch/pipe.stdout",
           log => "$scratch/pipe.log", counts_lines => 1, remove => ["$scratch/out.c"] };
}

# benchmark_cases(bin => DIR, scratch => DIR, steps => DIR, header => PATH,
#                 renames => {name => replacement}, pipeline => BOOL,
#                 baseline => DIR of another build's portunc, timed beside it on real C,
#                 standard => DIR of this portunc without the user library, the same)
#   -> list of cases
sub benchmark_cases {
  my (%arg) = @_;
  my ($bin, $scratch) = @arg{qw(bin scratch)};
  my $perl_program = perl_rename_program($arg{renames});
  my @cases;
  for my $input (REAL_INPUTS) {
    # The Perl rename last: a run right after it found caches full of Perl
    # and took 11% longer on real-10.
    my ($cat, $perl) = copy_cases($scratch, $input, $perl_program);
    push @cases, $cat, converter_cases($bin, $scratch, $input);
    push @cases, converter_cases($arg{baseline}, $scratch, $input, ' (baseline)') if $arg{baseline};
    push @cases, converter_cases($arg{standard}, $scratch, $input, ' (standard tables)') if $arg{standard};
    push @cases, $perl;
  }
  push @cases, pipeline_case($bin, $scratch), step_cases($bin, $scratch, $arg{steps}, $arg{header})
    if $arg{pipeline};
  for my $input (WORST_CASES) {
    push @cases, copy_cases($scratch, $input), converter_cases($bin, $scratch, $input);
  }
  push @cases, converter_cases($bin, $scratch, 'empty');
  for my $case (converter_cases($bin, $scratch, 'nested-over')) {
    push @cases, { %$case, status => 1, counts_lines => 0, message => 'KVR3006E' };
  }
  return @cases;
}

1;
