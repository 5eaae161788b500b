#!/usr/bin/perl
# Hostile inputs for portunc, one case per run: the case builds its input,
# converts it under a time limit and checks the run with roundtrip_check (a
# complete output, or one clear message), plus what the case itself expects.
#
# usage: run_hostile.pl --bin DIR --checker PROGRAM --measure PROGRAM
#          [--rss-limit-mb N] CASE
#
# --rss-limit-mb bounds the converter's peak resident memory in the cases
# that state a bound (not under the sanitizers, whose shadow memory and
# quarantine would decide it).
use strict;
use warnings;
use File::Temp qw(tempdir);
use Getopt::Long;
use POSIX qw(mkfifo _exit);

my ($bin, $checker, $measure, $rss_limit_mb);
GetOptions('bin=s' => \$bin, 'checker=s' => \$checker, 'measure=s' => \$measure, 'rss-limit-mb=i' => \$rss_limit_mb)
  && defined $bin && defined $checker && defined $measure && @ARGV == 1
  or die "usage: run_hostile.pl --bin DIR --checker PROGRAM --measure PROGRAM [--rss-limit-mb N] CASE\n";
my $case = shift;
my $scratch = tempdir('hostile_XXXXXX', TMPDIR => 1, CLEANUP => 1);
my $time_limit = 600;
my @failures;

sub fail { push @failures, join('', @_) }

sub slurp {
  my ($name) = @_;
  open my $fh, '<:raw', $name or return '';
  local $/;
  return scalar(<$fh>) // '';
}

sub spew {
  my ($name, @pieces) = @_;
  open my $fh, '>:raw', $name or die "cannot write $name: $!\n";
  print $fh @pieces;
  close $fh or die "cannot write $name: $!\n";
}

# Writes `$count` copies of `$piece`, then `$tail`, without holding them all.
sub spew_repeated {
  my ($name, $piece, $count, $tail) = @_;
  open my $fh, '>:raw', $name or die "cannot write $name: $!\n";
  my $block = $piece x 1024;
  print $fh $block for 1 .. int($count / 1024);
  print $fh $piece x ($count % 1024), $tail;
  close $fh or die "cannot write $name: $!\n";
}

sub free_define_name {
  my ($input) = @_;
  my ($name, $n) = ('RTCHK', 0);
  $name = 'RTCHK' . ++$n while index($input, $name) >= 0;
  return $name;
}

# The first line a program prints; no shell is involved.
sub output_of {
  my (@command) = @_;
  open my $fh, '-|', @command or die "cannot run $command[0]: $!\n";
  my $line = <$fh> // '';
  close $fh;
  chomp $line;
  return $line;
}

# Runs portunc under measure_run; returns the status ('timeout' when killed)
# and the peak memory in KB.
sub run_portunc {
  my (@arguments) = @_;
  my $report = output_of($measure, $time_limit, '/dev/null', "$scratch/stdout", "$scratch/stderr", "$bin/portunc",
                         @arguments);
  my ($status, $rss_kb) = $report =~ /^(?:status (\d+)|timeout) rss_kb (\d+)$/ or die "measure_run: $report\n";
  return ($status // 'timeout', $rss_kb);
}

# Converts `$input` (a file name) into out.c and out.log of the scratch folder.
sub convert {
  my ($input, @options) = @_;
  unlink "$scratch/out.c", "$scratch/out.log";
  return run_portunc(@options, $input, "$scratch/out.c", "$scratch/out.log");
}

# Checks the last run of convert with roundtrip_check; returns its verdict
# ("complete", "stopped", ...), the block count and the message id.
sub check_run {
  my ($input, $status, $define, $comment) = @_;
  return ('timeout', 0, '-') if $status eq 'timeout';
  spew("$scratch/out.c") unless -e "$scratch/out.c";
  spew("$scratch/out.log") unless -e "$scratch/out.log";
  my @comment = defined $comment ? ('--comment', $comment) : ();
  my $line = output_of($checker, '--define', $define, @comment, '--status', $status, $input, "$scratch/out.c",
                       "$scratch/out.log", "$scratch/stderr", "$scratch/stdout");
  my ($verdict, $blocks, $id, $problem) = split / /, $line, 4;
  fail("$verdict: $problem") unless $verdict eq 'complete' || $verdict eq 'stopped';
  return ($verdict, $blocks, $id);
}

# One conversion that must end with `$want` ("complete", or a message id).
sub expect_run {
  my (%run) = @_;
  my $input = $run{input};
  my $text = slurp($input);
  my $define = $run{define} // free_define_name($text);
  my @options = defined $run{define_option} ? @{$run{define_option}} : ('-d', $define);
  push @options, '-c', $run{comment} if defined $run{comment};
  push @options, @{$run{flags} // []};
  my ($status, $rss_kb) = convert($input, @options);
  my ($verdict, $blocks, $id) = check_run($input, $status, $define, $run{comment});
  my $label = "[@options]";
  if ($run{want} eq 'complete') {
    fail("$label: ended $verdict ($id), not complete") unless $verdict eq 'complete';
  } else {
    fail("$label: ended $verdict ($id), not with $run{want}") unless $verdict eq 'stopped' && $id eq $run{want};
  }
  fail("$label: only $blocks blocks, expected $run{blocks}") if defined $run{blocks} && $blocks != $run{blocks};
  printf "%s: %s %s, %d blocks, peak RSS %.1f MB for %.1f MB of input\n", $case, $label, $verdict eq 'stopped' ? $id : $verdict,
    $blocks, $rss_kb / 1024, (-s $input) / 1048576;
  return $rss_kb;
}

sub check_rss_bound {
  my ($rss_kb, $input) = @_;
  return unless defined $rss_limit_mb;
  fail(sprintf "peak RSS %.1f MB above the bound of %d MB", $rss_kb / 1024, $rss_limit_mb)
    if $rss_kb > $rss_limit_mb * 1024;
}

my %cases;

# A 100 MB file of one line, one conversion in every kilobyte of it.
$cases{long_line} = sub {
  my $piece = 'x = unlink(p); /*';
  $piece .= '.' x (1024 - length($piece) - 3) . '*/ ';
  spew_repeated("$scratch/in.c", $piece, 100 * 1024, "\n");
  check_rss_bound(expect_run(input => "$scratch/in.c", want => 'complete', blocks => 1));
};

# A million nested parentheses inside the arguments of a converted call.
$cases{nested_parentheses} = sub {
  spew("$scratch/in.c", 'int a;', "\n", 'mkdir(', '(' x 1_000_000, 'dir', ')' x 1_000_000, ", 0755);\n");
  expect_run(input => "$scratch/in.c", want => 'complete', blocks => 1);
};

# A hundred thousand nested converted calls: deeper than the converter
# follows, so it stops with its message.
$cases{nested_calls} = sub {
  spew("$scratch/in.c", "int a;\n", 'mkdir(' x 100_000, 'dir', ')' x 100_000, ";\n");
  expect_run(input => "$scratch/in.c", want => 'KVR3006E', flags => ['-m']);
};

# A megabyte of random bytes, under both conversion flags; then the same
# without quotes and apostrophes, so that no literal stops the run early.
$cases{random_bytes} = sub {
  srand(20261222);
  my $bytes = join '', map { chr int rand 256 } 1 .. 1 << 20;
  for my $text ($bytes, $bytes =~ tr/"'//dr) {
    spew("$scratch/in.c", $text);
    my $define = free_define_name($text);
    my ($status) = convert("$scratch/in.c", '-d', $define, '-f', '-m');
    my ($verdict, $blocks, $id) = check_run("$scratch/in.c", $status, $define);
    print "$case: $verdict $id, $blocks blocks\n";
  }
};

# NUL bytes in code, names, comments, literals and after the last newline.
$cases{nul_bytes} = sub {
  my $text = "int a\0b;\nx = unlink(p\0);\n#include <a\0io.h>\n/* \0 */ y = getpid();\ns = \"\0\";\n";
  spew("$scratch/in.c", $text x 1000, "z = dup(1);\0\0");
  expect_run(input => "$scratch/in.c", want => 'complete', blocks => 2001);
};

# CR LF line ends, lone carriage returns, and continuations ending in CR LF.
$cases{crlf_and_cr} = sub {
  my $text = "int a;\r\nx = unlink(p);\r\ny = 1;\rz = getpid();\r\n#define M(x) \\\r\n  unlink(x)\r\n"
           . "#ifdef PATH_MAX\r\nint m = PATH_MAX;\r\n#endif\r\n\r\r\n";
  spew("$scratch/in.c", $text x 500, "w = unlink(q);\r");
  expect_run(input => "$scratch/in.c", want => 'complete', blocks => 2001);
};

# Directive lines of a megabyte: a converted #define and a plain #if.
$cases{long_directive} = sub {
  spew("$scratch/in.c", '#define BIG ', 'unlink(a) + ' x 87_382, "0\n", '#if ', 'A || ' x 209_715, "A\n",
       "int x;\n#endif\n");
  expect_run(input => "$scratch/in.c", want => 'complete', blocks => 1);
};

# An output that cannot be written, larger than any stream buffer.
$cases{output_full_large} = sub {
  spew_repeated("$scratch/in.c", "x = unlink(p);\n", 600_000, '');
  my ($status) = run_portunc("$scratch/in.c", '/dev/full', "$scratch/full.log");
  my $message = "KVR1005E(mini) Cannot write file (outputfile)\n";
  fail("ended with $status, not status 1") unless $status eq '1';
  fail('standard error is not the one message and its reason')
    unless slurp("$scratch/stderr") eq "$message  /dev/full: No space left on device\n";
  my $log = slurp("$scratch/full.log");
  fail('the log does not end with the message, or has statistics')
    unless substr($log, -length $message) eq $message && $log !~ /^Input File/m;
  print "$case: status $status, the one message in the log and on standard error\n";
};

# A FIFO as the input, fed in pieces by a writer that this test starts.
$cases{fifo_input} = sub {
  my $fifo = "$scratch/in.fifo";
  mkfifo($fifo, 0600) or die "mkfifo: $!\n";
  my $text = join '', map { "int v$_;\nx = unlink(p$_);\n" } 1 .. 50_000;
  spew("$scratch/written.c", $text);
  my $writer = fork // die "fork: $!\n";
  if ($writer == 0) {
    open my $fh, '>:raw', $fifo or _exit(1);
    for (my $at = 0; $at < length $text; $at += 4096) {
      print $fh substr($text, $at, 4096);
      select(undef, undef, undef, 0.001) if $at % (256 * 1024) == 0;
    }
    close $fh;
    _exit(0);
  }
  my ($status) = convert($fifo, '-d', 'RTCHK');
  waitpid $writer, 0;
  fail("the writer failed") if $?;
  my ($verdict, $blocks) = check_run("$scratch/written.c", $status, 'RTCHK');
  fail("only $blocks blocks, expected 50000") unless $blocks == 50_000;
  print "$case: $verdict, $blocks blocks\n";
};

# One input under every combination of the options: -f, -m, each kind of
# comment file, the default and a given define name.
$cases{every_option} = sub {
  spew("$scratch/in.c", "#include <aio.h>\n#include <unistd.h>\n#include \"alloca.h\"\nint a;\n",
       "pid = fork();\np = malloc(n);\nfree(p);\nfd = open(name, O_RDONLY);\nn = read(fd, buf, 10);\n",
       "close(fd);\nsleep(2);\nx = realpath(name, buf);\nmkdir(d,\n 0755);\npid_t pid;\nlast = unlink(q);");
  my %comments = (empty => '', lines => "/* one */\n/* two */\n", open_line => '/* no newline */');
  for my $name (sort keys %comments) { spew("$scratch/$name.txt", $comments{$name}) }
  for my $flags ([], ['-f'], ['-m'], ['-f', '-m']) {
    for my $comment (undef, map { "$scratch/$_.txt" } sort keys %comments) {
      for my $define (undef, 'UNIX_OFF') {
        expect_run(input => "$scratch/in.c", want => 'complete', flags => $flags, comment => $comment,
                   define => $define // 'WIN32', define_option => defined $define ? ['-d', $define] : []);
      }
    }
  }
};

my $body = $cases{$case} or die "no case $case; cases: @{[sort keys %cases]}\n";
$body->();
if (@failures) {
  print STDERR "FAIL $case: $_\n" for @failures;
  exit 1;
}
print "ok $case\n";
exit 0;
