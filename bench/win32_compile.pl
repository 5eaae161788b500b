#!/usr/bin/env perl
# The Win32 compile bench: does the Win32 side of a converted file compile?
# Each sample file (bench/win32-sample.txt) is compiled unconverted and
# converted by portunc under each rule set and option set: its UNIX side
# with gcc -fsyntax-only, its Win32 side on the Win32 baseline
# (tools/win32_baseline.pm). A file whose UNIX side does not compile
# unconverted is left out and counted. Prints one table and the targets,
# and exits 1 when one is missed; not a test.
#
# usage: perl bench/win32_compile.pl [--bin DIR] [--corpus DIR] [--sample FILE] [--work DIR]
#                                    [--jobs N] [--rules NAME]... [--options OPTIONS]... [--names N]
#
# --rules NAME    a rule set for portunc --rules (repeatable; default
#                 standard and recommended); "default" runs portunc without
#                 --rules. A portunc without --rules runs its default
#                 tables for standard and skips every other set.
# --options OPTS  portunc's options, as one word list (repeatable; default
#                 "" and "-f -m")
# --names N       the undeclared names the converter wrote, most frequent
#                 first, shown per row (default 12)
use strict;
use warnings;
use Cwd ();
use File::Path qw(make_path remove_tree);
use FindBin;
use Getopt::Long;
use POSIX ();
use lib $FindBin::Bin, "$FindBin::Bin/../tools";
use win32_baseline qw(hidden_header_of);
use win32_sample qw(read_sample include_options unix_command package_of in_workers);

my $root = Cwd::abs_path("$FindBin::Bin/..");
chomp(my $cores = `nproc`);
my %opt = (bin => "$root/build/default/out", corpus => "$root/build/corpus", sample => "$FindBin::Bin/win32-sample.txt",
           work => "$root/build/bench-win32", jobs => $cores, names => 12);
my (@rule_sets, @option_sets);
GetOptions(\%opt, 'bin=s', 'corpus=s', 'sample=s', 'work=s', 'jobs=i', 'rules=s' => \@rule_sets,
           'options=s' => \@option_sets, 'names=i')
  or die "usage: perl bench/win32_compile.pl [--bin DIR] [--corpus DIR] [--sample FILE] [--work DIR]"
  . " [--jobs N] [--rules NAME]... [--options OPTIONS]... [--names N]\n";
@rule_sets = qw(standard recommended) unless @rule_sets;
@option_sets = ('', '-f -m') unless @option_sets;
my $portunc = "$opt{bin}/portunc";
-x $portunc or die "no $portunc: build first (cmake --workflow --preset default) or give --bin\n";
-d $opt{corpus} or die "no corpus in $opt{corpus}: run corpus/fetch.sh DIR first and give --corpus DIR\n";
my $corpus = Cwd::abs_path($opt{corpus});

# The rule sets as portunc's arguments.
my $has_rules_option = (run_captured($portunc, '--help'))[1] =~ /--rules/;
my @configs;
for my $set (@rule_sets) {
  my @rules_args;
  if ($set eq 'default') {
  } elsif ($has_rules_option) {
    @rules_args = ('--rules', $set);
  } elsif ($set ne 'standard') {
    print STDERR "portunc has no --rules: rule set $set skipped\n";
    next;
  }
  my $label = $set eq 'standard' && !$has_rules_option ? 'standard (default tables)' : $set;
  push @configs, map { { set => $set, label => "$label" . ($_ eq '' ? '' : " $_"), args => [@rules_args, split ' ', $_] } }
    @option_sets;
}

my @sample = read_sample($opt{sample});
remove_tree($opt{work});
make_path("$opt{work}/results");
$opt{work} = Cwd::abs_path($opt{work});
my $baseline = win32_baseline->new;

# Runs a command with its output and errors into one text; gives status and text.
sub run_captured {
  my (@command) = @_;
  my $pid = open(my $in, '-|') // die "fork: $!\n";
  if ($pid == 0) {
    open STDERR, '>&', \*STDOUT or POSIX::_exit(126);
    { exec { $command[0] } @command }
    POSIX::_exit(127);
  }
  my $text = do { local $/; <$in> } // '';
  close $in;
  return ($?, $text);
}

sub identifiers_of {
  my ($file) = @_;
  open my $in, '<:raw', $file or die "$file: $!\n";
  my $text = do { local $/; <$in> };
  close $in;
  return { map { $_ => 1 } $text =~ /\b([A-Za-z_]\w*)\b/g };
}

my @WINDOWS_MACROS = qw(IN OUT DELETE near far);

# The lines of FILE's converted blocks that hold a mark: from the block's
# "#ifndef WIN32" to its "#endif", so an error anywhere in the statement
# the user was told to look at counts as marked.
sub marked_lines_of {
  my ($file) = @_;
  open my $in, '<:raw', $file or die "$file: $!
";
  my @lines = <$in>;
  close $in;
  my (%marked, @open);  # @open: [first line, depth, holds a mark] of each open block
  my $depth = 0;
  for my $number (1 .. @lines) {
    my $line = $lines[$number - 1];
    if ($line =~ /^#\s*if/) {
      $depth++;
      push @open, [$number, $depth, 0] if $line =~ /^#ifndef WIN32\r?$/;
    } elsif ($line =~ /^#\s*endif/) {
      if (@open && $open[-1][1] == $depth) {
        my ($first, undef, $mark) = @{pop @open};
        @marked{$first .. $number} = () if $mark;
      }
      $depth-- if $depth > 0;
    } elsif (@open && $line =~ /\@\@\@ PORTUN:/) {
      $open[-1][2] = 1;
    }
  }
  return \%marked;
}

# What the Win32 side's compile says about FILE, whose input named INPUT_NAMES.
sub win32_compile {
  my ($entry, $file, $input_names, $converted) = @_;
  my @options = (include_options($corpus, $entry->{path}), @{$entry->{defines}});
  my (undef, $text) = run_captured($baseline->command(@options, $file));
  my %result = (errors => 0, hidden => 0, missing => 0, implicit => {}, undeclared => {}, macro_broken => 0);
  my @error_lines;
  for (split /\n/, $text) {
    next unless /^(.*?):(\d+):\d+: (?:fatal )?error: (.*)/;
    my ($where, $line, $what) = ($1, $2, $3);
    $result{errors}++;
    $result{hidden} = 1 if defined hidden_header_of($_);
    $result{missing} = 1 if $what =~ /No such file or directory/;
    push @error_lines, $line if $where eq $file;
    # Only the file itself holds what the converter wrote. Quotes are the
    # locale's: any non-word run around the name.
    next unless $where eq $file;
    if ($what =~ /implicit declaration of function \W*(\w+)/ && !$input_names->{$1}) {
      $result{implicit}{$1}++;
    } elsif ($what =~ /^\W*(\w+)\W* undeclared/ && !$input_names->{$1}) {
      $result{undeclared}{$1}++;
    }
  }
  $result{zero} = $result{errors} == 0 ? 1 : 0;
  $result{file_errors} = @error_lines;
  if ($converted && @error_lines) {
    my $marked = marked_lines_of($file);
    $result{marked_errors} = grep { exists $marked->{$_} } @error_lines;
  }
  if (@error_lines) {
    open my $in, '<:raw', $file or die "$file: $!\n";
    my @lines = <$in>;
    close $in;
    my %on_error_line = map { $_ => 1 } map { $lines[$_ - 1] =~ /\b([A-Za-z_]\w*)\b/g } grep { $_ <= @lines } @error_lines;
    if (grep { $on_error_line{$_} } @WINDOWS_MACROS) {
      # A name of those on a failing line, that the Windows headers (and not
      # the program) made a macro.
      my (undef, $macros) = run_captured(@{$baseline->reader(@options, '-E', '-dM')}, $file);
      my %defined = map { $_ => 1 } $macros =~ /^#define (\w+)/mg;
      my $own = do { open my $src, '<:raw', $file or die; local $/; <$src> };
      $result{macro_broken} = 1
        if grep { $on_error_line{$_} && $defined{$_} && $own !~ /^\s*#\s*define\s+\Q$_\E\b/m } @WINDOWS_MACROS;
    }
  }
  return \%result;
}

sub unix_compiles {
  my ($entry, $file) = @_;
  my ($status) = run_captured(unix_command($corpus, $entry, $file));
  return $status == 0 ? 1 : 0;
}

print STDERR "compiling ", scalar @sample, " files unconverted and under ", scalar @configs, " conversions on $opt{jobs} workers\n";
my @results = in_workers($opt{jobs}, "$opt{work}/results", \@sample, sub {
  my ($entry, $worker) = @_;
  my $source = "$corpus/$entry->{path}";
  return { left_out => 1 } unless unix_compiles($entry, $source);
  my $names = identifiers_of($source);
  my %result = (unconverted => win32_compile($entry, $source, $names));
  my $folder = "$opt{work}/$worker";
  make_path($folder);
  for my $i (0 .. $#configs) {
    my $out = "$folder/converted.c";
    unlink $out, "$folder/converted.log";
    my ($status) = run_captured($portunc, @{$configs[$i]{args}}, $source, $out, "$folder/converted.log");
    if ($status != 0) {
      $result{$i} = { failed => 1 };
      next;
    }
    $result{$i} = win32_compile($entry, $out, $names, 1);
    $result{$i}{unix_broken} = unix_compiles($entry, $out) ? 0 : 1;
  }
  return \%result;
});

# The table.
my @kept = grep { !$results[$_]{left_out} } 0 .. $#sample;
my %packages = map { package_of($sample[$_]{path}) => 1 } @kept;
printf "Win32 side of %d sample files from %d packages (%d left out: their UNIX side does not compile)\n\n",
  scalar @kept, scalar keys %packages, @sample - @kept;
my @columns = (['0 errors', 'zero'], ['hidden header', 'hidden'], ['missing header', 'missing'], ['errors', 'errors'],
               ['implicit written', 'implicit'], ['undeclared written', 'undeclared'], ['newly broken', 'newly_broken'],
               ['IN/OUT/DELETE/near/far', 'macro_broken'], ['UNIX side broken', 'unix_broken'],
               ['not converted', 'failed'], ['errors in the file', 'file_errors'],
               ['in marked places', 'marked_errors']);
my @rows = (['unconverted', 'unconverted'], map { [$configs[$_]{label}, $_] } 0 .. $#configs);
print '| files | ', join(' | ', map { $_->[0] } @columns), " |\n";
print '|---', '|---:' x @columns, "|\n";
my (@name_lines, %row_sum, %row_names, %newly_broken);
for my $row (@rows) {
  my ($label, $key) = @$row;
  my (%sum, %written);
  for my $i (@kept) {
    my $r = $results[$i]{$key};
    my $before = $results[$i]{unconverted};
    if ($r->{failed}) {
      $sum{failed}++;
      next;
    }
    $sum{$_} += $r->{$_} // 0 for qw(zero hidden missing errors macro_broken unix_broken file_errors marked_errors);
    for my $kind (qw(implicit undeclared)) {
      for (keys %{$r->{$kind}}) {
        $sum{$kind} += $r->{$kind}{$_};
        $written{$_} += $r->{$kind}{$_};
      }
    }
    if ($key ne 'unconverted' && $before->{zero} && !$r->{zero}) {
      $sum{newly_broken}++;
      push @{$newly_broken{$label}}, $sample[$i]{path};
    }
  }
  my @cells = map { $key eq 'unconverted' && $_->[1] =~ /^(newly_broken|unix_broken|failed|marked_errors)\z/ ? '' : $sum{$_->[1]} // 0 } @columns;
  print "| $label | ", join(' | ', @cells), " |\n";
  $row_sum{$key} = \%sum;
  $row_names{$key} = scalar keys %written;
  my @top = sort { $written{$b} <=> $written{$a} || $a cmp $b } keys %written;
  push @name_lines, sprintf "%s: %d names (%s%s)", $label, scalar @top, join(', ', @top[0 .. ($opt{names} < @top ? $opt{names} : @top) - 1]),
    @top > $opt{names} ? ', ...' : '' if @top;
}
print "\nNames the converter wrote, used undeclared on the Win32 side:\n", map { "  $_\n" } @name_lines if @name_lines;
print "\nFiles newly broken:\n", map { "  $_: @{$newly_broken{$_}}\n" } sort keys %newly_broken if %newly_broken;
print <<'EOF';

0 errors: files whose Win32 side compiles; hidden header, missing header:
files stopped by a header the baseline hides or lacks; errors: all error
lines; implicit written, undeclared written: errors on names not in the
input (functions called undeclared, other names undeclared); newly broken:
files whose unconverted text compiles and converted text does not; the
Windows headers' macros: files with an error on a line that uses one of
them; UNIX side broken: converted files whose UNIX side does not compile;
errors in the file: error lines on the file's own lines (not its headers');
in marked places: of those, the ones inside a converted block that holds a
mark.
EOF

# The targets: the UNIX side of every conversion compiles; with the
# recommended rules nothing compiles worse than unconverted, no name the
# converter wrote is undeclared, and more files compile than unconverted.
my @missed;
for my $i (0 .. $#configs) {
  my ($label, $sum) = ($configs[$i]{label}, $row_sum{$i});
  push @missed, "$label: $sum->{unix_broken} files whose UNIX side no longer compiles" if $sum->{unix_broken};
  next unless $configs[$i]{set} eq 'recommended';
  push @missed, "$label: $sum->{newly_broken} files newly broken" if $sum->{newly_broken};
  push @missed, "$label: $row_names{$i} written names undeclared" if $row_names{$i};
  my ($zero, $before) = ($sum->{zero} // 0, $row_sum{unconverted}{zero} // 0);
  push @missed, "$label: $zero files without errors, not more than the $before unconverted" if $zero <= $before;
}
print "\n", @missed ? map({ "target missed: $_\n" } @missed) : "targets met\n";
exit(@missed ? 1 : 0);
