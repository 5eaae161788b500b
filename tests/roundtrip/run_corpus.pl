#!/usr/bin/perl
# Converts every corpus file with portunc under every option set and checks
# each run with roundtrip_check; prints a summary and exits 1 on any
# mismatch or bad end.
#
# usage: run_corpus.pl --bin DIR [--checker PROGRAM] [--jobs N] [--every K]
#          [--timeout SECONDS] [--unifdef] [--keep DIR] [--if-present]
#          [--compare-bin DIR] [--pipeline] (--list FILE | PATH...)
#
#   --bin      the folder holding portunc and its table library
#   --checker  the roundtrip_check program (optional with --compare-bin:
#              the runs are then only compared)
#   --list     a file naming one corpus file a line (corpus/fetch.sh writes one)
#   PATH       files, or folders searched for *.c and *.h
#   --every K  only every K-th file (a quick slice)
#   --unifdef  also compare `unifdef -x2 -K -UNAME` with the input; reported,
#              never counted as a mismatch
#   --keep DIR copy the files of every failing run into DIR
#   --if-present  exit 77 (a skip to CTest) when the --list file is missing
#   --compare-bin DIR  also run DIR/portunc (another build) on every run's
#              command line: any byte of output, log, standard output or
#              error, or a status that differs, counts as a mismatch
#   --pipeline runs the whole portun pipeline instead of portunc, under the
#              option sets and three more with -h, -k (a pinned stand-in
#              filter) and -z; needs --compare-bin, as only the two builds'
#              runs are compared. The clock readings in the logs and
#              standard output (dates, hh:mm:ss) and the name of portun's
#              run folder are masked on both sides before comparing.
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Copy qw(copy);
use File::Find qw(find);
use File::Path qw(make_path remove_tree);
use File::Spec;
use File::Temp qw(tempdir);
use Getopt::Long;
use POSIX qw(_exit);

my ($bin, $checker, $list, $keep, $unifdef, $if_present, $compare_bin, $pipeline);
my ($jobs, $every, $timeout) = (8, 1, 120);
GetOptions('bin=s' => \$bin, 'checker=s' => \$checker, 'list=s' => \$list, 'jobs=i' => \$jobs,
           'every=i' => \$every, 'timeout=i' => \$timeout, 'unifdef' => \$unifdef, 'keep=s' => \$keep,
           'if-present' => \$if_present, 'compare-bin=s' => \$compare_bin, 'pipeline' => \$pipeline)
  && defined $bin && (defined $checker || defined $compare_bin) && (defined $list || @ARGV) && $jobs > 0 && $every > 0
  && !($pipeline && (defined $checker || !defined $compare_bin || $unifdef))
  or die "usage: run_corpus.pl --bin DIR [--checker PROGRAM] [--jobs N] [--every K] [--timeout S]"
       . " [--unifdef] [--keep DIR] [--if-present] [--compare-bin DIR] [--pipeline] (--list FILE | PATH...)\n";
if ($if_present && defined $list && !-e $list) {
  print "no corpus list $list: skipped (corpus/fetch.sh makes one)\n";
  exit 77;
}

# The comment texts of the option sets: several lines, and one without its
# final newline (the converter then adds one).
my %comments = (lines => "/* PORTUN: converted */\n/* check the Win32 text */\n",
                open_line => "/* PORTUN: converted */");
my @option_sets;
for my $comment (undef, 'lines', 'open_line') {
  for my $flags ([], ['-f'], ['-m'], ['-f', '-m']) {
    my $label = join(' ', @$flags, defined $comment ? "-c:$comment" : ()) || 'none';
    push @option_sets, {label => $label, flags => $flags, comment => $comment};
  }
}
my $program = $pipeline ? 'portun' : 'portunc';
# The pipeline's own options: a history file, the code filter of the golden
# cases (it converts EUC-JP and refuses other high bytes, so both of its
# paths are met) and the staff credits.
my $history = "/* history: converted for Win32 */\n/* second line */\n";
my $standin = dirname(__FILE__) . '/../golden/portun/sample-all-options-stand-in/euc-to-sjis';
$standin = File::Spec->rel2abs($standin);
push @option_sets, {label => '-h -k -z', flags => ['-z'], comment => undef, history => 1, filter => 1},
  {label => '-h -f -m -c:lines', flags => ['-f', '-m'], comment => 'lines', history => 1},
  {label => '-k -z -f -c:open_line', flags => ['-z', '-f'], comment => 'open_line', filter => 1} if $pipeline;

sub slurp {
  my ($name) = @_;
  open my $fh, '<:raw', $name or return undef;
  local $/;
  my $text = <$fh>;
  return $text // '';
}

sub spew {
  my ($name, $text) = @_;
  open my $fh, '>:raw', $name or die "cannot write $name: $!\n";
  print $fh $text;
  close $fh or die "cannot write $name: $!\n";
}

sub corpus_files {
  my @files;
  if (defined $list) {
    open my $fh, '<', $list or die "cannot read $list: $!\n";
    chomp(@files = grep { /\S/ } <$fh>);
  }
  for my $path (@ARGV) {
    if (-d $path) {
      find({wanted => sub { push @files, $File::Find::name if -f && /\.[ch]\z/ }, no_chdir => 1}, $path);
    } else {
      push @files, $path;
    }
  }
  @files = sort @files;
  return @files[grep { $_ % $every == 0 } 0 .. $#files];
}

# A define name that occurs nowhere in the input.
sub free_define_name {
  my ($text) = @_;
  my $name = 'RTCHK';
  my $n = 0;
  $name = 'RTCHK' . ++$n while index($text, $name) >= 0;
  return $name;
}

# Runs a program with its standard streams on files; returns its status
# (128 + signal when killed), or 'timeout'.
sub run_program {
  my ($stdout, $stderr, @command) = @_;
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    open STDIN, '<', '/dev/null';
    open STDOUT, '>', $stdout or _exit(126);
    open STDERR, '>', $stderr or _exit(126);
    exec @command or _exit(127);
  }
  my $timed_out = 0;
  local $SIG{ALRM} = sub { $timed_out = 1; kill 'KILL', $pid };
  alarm $timeout;
  waitpid $pid, 0;
  alarm 0;
  return 'timeout' if $timed_out;
  return $? & 127 ? 128 + ($? & 127) : $? >> 8;
}

sub unifdef_agrees {
  my ($scratch, $input, $name) = @_;
  return undef if index($input, "\0") >= 0;
  run_program("$scratch/unifdef.out", "$scratch/unifdef.err", 'unifdef', '-x2', '-K', "-U$name", "$scratch/out.c");
  my $unix = slurp("$scratch/unifdef.out") // '';
  return $unix eq $input || $unix eq "$input\n";
}

sub keep_run {
  my ($scratch, $file, $set, $number) = @_;
  my $dir = "$keep/$number";
  make_path($dir);
  copy($file, "$dir/input.c");
  copy("$scratch/$_", "$dir/$_") for grep { -e "$scratch/$_" } qw(out.c out.log err.txt out.txt comment.txt history.txt out.c.other out.log.other err.txt.other out.txt.other);
  spew("$dir/args", "$file\n$set->{label}\n");
}

# Runs the other build's program on the same command line, its files
# beside the first run's; returns what differs, or undef.
# What two runs may differ in: the clock, and the name of portun's run folder.
sub masked {
  my ($text) = @_;
  return undef unless defined $text;
  return $text unless $pipeline;
  $text =~ s/\b[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}\b/<DATE>/g;
  $text =~ s/\b\d\d:\d\d:\d\d\b/<TIME>/g;
  $text =~ s{([/\\])portun-[A-Za-z0-9]{6}(?=[/\\])}{$1<RUN>}g;
  return $text;
}

sub differs_from_other_build {
  my ($scratch, $status, @arguments) = @_;
  my @files = qw(out.c out.log out.txt err.txt);
  my %first = map { $_ => slurp("$scratch/$_") } @files;
  unlink map { "$scratch/$_" } @files;
  my $other = run_program("$scratch/out.txt", "$scratch/err.txt", "$compare_bin/$program", @arguments);
  my @differ = grep { (masked(slurp("$scratch/$_")) // "\0absent") ne (masked($first{$_}) // "\0absent") } @files;
  unshift @differ, "status $status / $other" if $other ne $status;
  for my $name (@files) {
    rename "$scratch/$name", "$scratch/$name.other" if -e "$scratch/$name";
    spew("$scratch/$name", $first{$name}) if defined $first{$name};
  }
  return @differ ? join(', ', @differ) : undef;
}

# Converts and checks one file under every option set; returns result lines
# "verdict<TAB>blocks<TAB>id<TAB>set<TAB>file<TAB>problem<TAB>unifdef".
sub check_file {
  my ($scratch, $file, $number) = @_;
  my $input = slurp($file);
  return ("bad-end\t0\t-\t-\t$file\tcannot read the file\t-") unless defined $input;
  my $name = free_define_name($input);
  my @results;
  for my $set (@option_sets) {
    unlink map { "$scratch/$_" } qw(out.c out.log err.txt out.txt);
    my @comment;
    if (defined $set->{comment}) {
      spew("$scratch/comment.txt", $comments{$set->{comment}});
      @comment = ('-c', "$scratch/comment.txt");
    }
    my @pipeline_only;
    if ($set->{history}) {
      spew("$scratch/history.txt", $history);
      push @pipeline_only, '-h', "$scratch/history.txt";
    }
    push @pipeline_only, '-k', $standin if $set->{filter};
    my @arguments = ('-d', $name, @comment, @pipeline_only, @{$set->{flags}}, $file, "$scratch/out.c", "$scratch/out.log");
    local @ENV{qw(TMP TMPDIR)} = ($scratch, $scratch) if $pipeline;
    my $status = run_program("$scratch/out.txt", "$scratch/err.txt", "$bin/$program", @arguments);
    my $differs = defined $compare_bin ? differs_from_other_build($scratch, $status, @arguments) : undef;
    my ($verdict, $blocks, $id, $problem) = ('bad-end', 0, '-', "$program ran past $timeout s");
    if ($status ne 'timeout' && !defined $checker) {
      ($verdict, $blocks, $id, $problem) = ($status ? 'stopped' : 'complete', 0, '-', '');
    } elsif ($status ne 'timeout') {
      spew("$scratch/out.log", '') unless -e "$scratch/out.log";
      spew("$scratch/out.c", '') unless -e "$scratch/out.c";
      run_program("$scratch/check.txt", "$scratch/check.err", $checker, '--define', $name,
                  (@comment ? ('--comment', "$scratch/comment.txt") : ()), '--status', $status, $file,
                  "$scratch/out.c", "$scratch/out.log", "$scratch/err.txt", "$scratch/out.txt");
      my $line = slurp("$scratch/check.txt") // '';
      chomp $line;
      ($verdict, $blocks, $id, $problem) = split / /, $line, 4;
      ($verdict, $blocks, $id, $problem) = ('mismatch', 0, '-', 'checker failed: ' . (slurp("$scratch/check.err") // ''))
        unless defined $problem;
    }
    ($verdict, $problem) = ('mismatch', "differs from $compare_bin/$program: $differs") if defined $differs;
    # unifdef knows nothing of the comment text before each block.
    my $agrees = '-';
    if ($unifdef && $verdict eq 'complete' && !defined $set->{comment}) {
      my $same = unifdef_agrees($scratch, $input, $name);
      $agrees = defined $same ? ($same ? 'agrees' : 'differs') : '-';
    }
    keep_run($scratch, $file, $set, "$number-" . scalar @results) if defined $keep && $verdict =~ /^(mismatch|bad-end)$/;
    $problem =~ s/[\t\n]/ /g;
    push @results, join("\t", $verdict, $blocks, $id, $set->{label}, $file, $problem, $agrees);
  }
  return @results;
}

my @files = corpus_files();
die "no corpus files\n" unless @files;
my $results_dir = tempdir('corpus_XXXXXX', TMPDIR => 1, CLEANUP => 1);
my @workers;
for my $worker (0 .. $jobs - 1) {
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    my $scratch = "$results_dir/scratch$worker";
    make_path($scratch);
    open my $out, '>', "$results_dir/results$worker" or _exit(2);
    for (my $i = $worker; $i < @files; $i += $jobs) {
      print $out "$_\n" for check_file($scratch, $files[$i], $i);
    }
    close $out;
    _exit(0);
  }
  push @workers, $pid;
}
waitpid $_, 0 for @workers;

my (%runs, %stopped_by, %converted_files, %failed_files, @failures, @unifdef_differs, %unifdef);
my $run_count = 0;
for my $worker (0 .. $jobs - 1) {
  open my $in, '<', "$results_dir/results$worker" or die "worker $worker left no results\n";
  while (my $line = <$in>) {
    chomp $line;
    my ($verdict, $blocks, $id, $set, $file, $problem, $agrees) = split /\t/, $line, 7;
    ++$run_count;
    ++$runs{$verdict};
    ++$stopped_by{$id} if $verdict eq 'stopped';
    $converted_files{$file} = 1 if $blocks > 0;
    $failed_files{$file} = 1 if $verdict eq 'stopped';
    ++$unifdef{$agrees} if $agrees ne '-';
    push @failures, "$verdict [$set] $file: $problem" if $verdict eq 'mismatch' || $verdict eq 'bad-end';
    push @unifdef_differs, "unifdef differs (not counted) [$set] $file" if $agrees eq 'differs';
  }
}

my $bad = ($runs{mismatch} // 0) + ($runs{'bad-end'} // 0);
printf "files:       %d, under %d option sets: %d runs\n", scalar @files, scalar @option_sets, $run_count;
printf "complete:    %d runs; %d files converted (at least one block)\n", $runs{complete} // 0,
  scalar keys %converted_files;
printf "stopped:     %d runs in %d files%s\n", $runs{stopped} // 0, scalar keys %failed_files,
  join('', map { "; $_ $stopped_by{$_}" } sort keys %stopped_by);
printf "mismatches:  %d\n", $runs{mismatch} // 0;
printf "bad ends:    %d\n", $runs{'bad-end'} // 0;
printf "unifdef:     %d agree, %d differ (cross-check only, runs without a comment file)\n",
  $unifdef{agrees} // 0, $unifdef{differs} // 0 if $unifdef;
sub show_some {
  my ($limit, @lines) = @_;
  print "  $_\n" for @lines[0 .. ($#lines < $limit - 1 ? $#lines : $limit - 1)];
  print "  ... and ", @lines - $limit, " more\n" if @lines > $limit;
}
show_some(50, @failures);
show_some(10, @unifdef_differs);
exit($bad ? 1 : 0);
