#!/usr/bin/perl
# portun-report's files: logs that are no regular file, planted links where
# temporaries were once written, names shown on the terminal, and the run
# under a memory limit.
#
# usage: report_files.t BIN CASES [--no-memory-limit]
# (--no-memory-limit under the sanitizers, whose shadow memory a limit on
# the address space would refuse.)
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use FindBin;
use POSIX qw(mkfifo WNOHANG);
use Test::More;
use Time::HiRes qw(sleep time);
use lib "$FindBin::Bin/../lib";
use PortunTest qw(slurp spew);

my ($bin, $cases, $option) = @ARGV;
die "usage: report_files.t BIN CASES [--no-memory-limit]\n" unless defined $cases;
($bin, $cases) = map { abs_path($_) } $bin, $cases;
my $program = "$bin/portun-report";
# Every folder holds a copy of a real run's log as single.log.
my $good_log = 'single.log';
my $work = tempdir('report_files_XXXXXX', TMPDIR => 1, CLEANUP => 1);
my $folders = 0;

sub fresh_folder {
  my $dir = "$work/" . ++$folders;
  make_path($dir);
  spew("$dir/single.log", slurp("$cases/single-run/single.log"));
  return $dir;
}

# Runs portun-report in $dir; with `kib`, under that limit of address
# space. Returns the status (undef when it had to be killed) and stderr.
sub run_report {
  my ($dir, $args, %how) = @_;
  my @command = ($program, @$args);
  @command = ('sh', '-c', 'ulimit -v "$1" && shift && exec "$@"', 'sh', $how{kib}, @command) if $how{kib};
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    chdir $dir or die "$dir: $!\n";
    open STDIN, '<', $how{stdin} // '/dev/null' or die;
    open STDOUT, '>', "$work/stdout" or die;
    open STDERR, '>', "$work/stderr" or die;
    exec @command or POSIX::_exit(127);
  }
  my $deadline = time + 30;
  while (waitpid($pid, WNOHANG) == 0) {
    if (time > $deadline) {
      kill 'KILL', $pid;
      waitpid $pid, 0;
      return (undef, slurp("$work/stderr"));
    }
    sleep 0.01;
  }
  return ($? & 127 ? 128 + ($? & 127) : $? >> 8, slurp("$work/stderr"));
}

sub listing {
  my ($dir) = @_;
  opendir my $dh, $dir or die "$dir: $!\n";
  return join ' ', sort grep { !/^\.\.?$/ } readdir $dh;
}

my $single_json = slurp("$cases/single-run/report.json");

# A log that is no regular file is unreadable, never waited on; the others
# are reported as usual.
{
  my $dir = fresh_folder();
  mkfifo("$dir/fifo.log", 0600) or die "mkfifo: $!\n";
  make_path("$dir/folder.log");
  my @kinds = (['a FIFO', 'fifo.log'], ['a folder', 'folder.log']);
  push @kinds, ['a device', '/dev/zero'] if -c '/dev/zero';
  for my $kind (@kinds) {
    my ($what, $name) = @$kind;
    my ($status, $stderr) = run_report($dir, [$name, $good_log]);
    is($status, 1, "$what as a log: status 1, in time");
    is($stderr, "KVR7006E(rept) $name: not a regular file\n", "$what as a log: named on standard error");
    like(slurp("$dir/report.json") // '', qr/"status": "unreadable",\n      "last_step": 0,[^{]*"message": "not a regular file"/,
      "$what as a log: unreadable in the report");
    like(slurp("$dir/report.json") // '', qr/"complete": 1,/, "$what as a log: the other log reported");
  }
}

# Links planted at the temporary names once used, and at a target: every
# file is written under a new name and renamed, never through a link.
{
  my $dir = fresh_folder();
  my @planted = qw(report.json.tmp report.sarif.tmp report.html.tmp report.sarif);
  for my $i (0 .. $#planted) {
    spew("$dir/victim$i", "victim\n");
    symlink("victim$i", "$dir/$planted[$i]") or die "symlink: $!\n";
  }
  my ($status, $stderr) = run_report($dir, [$good_log]);
  is($status, 0, 'planted links: status 0');
  is($stderr, '', 'planted links: nothing on standard error');
  is(slurp("$dir/victim$_"), "victim\n", "planted links: the file behind $planted[$_] unchanged") for 0 .. $#planted;
  ok(!-l "$dir/report.sarif" && -f "$dir/report.sarif", 'planted links: a link at a target replaced by the file');
  is(slurp("$dir/report.sarif"), slurp("$cases/single-run/report.sarif"), 'planted links: the SARIF as ever');
  is(listing($dir), join(' ', sort(qw(report.html report.json single.log), @planted, map { "victim$_" } 0 .. $#planted)),
    'planted links: no temporary left');
}

# Names reach the terminal with control bytes escaped; the report keeps them.
{
  my $dir = fresh_folder();
  my ($status, $stderr) = run_report($dir, ["t\033]0;x\007.log"]);
  is($status, 1, 'a name with escapes: status 1');
  is($stderr, "KVR7006E(rept) t\\033]0;x\\007.log: cannot open the log\n", 'a name with escapes: shown escaped');
  like(slurp("$dir/report.json"), qr/"log": "t\\u001b\]0;x\\u0007\.log"/, 'a name with escapes: kept in the report');
  ($status, $stderr) = run_report($dir, ["-\033[2J"]);
  is($status, 3, 'an option with escapes: refused');
  like($stderr, qr/^KVR7002E\(rept\) unknown option -\\033\[2J\n/, 'an option with escapes: shown escaped');
}

# Standard input can be named once, on the command line or in a list.
{
  my $dir = fresh_folder();
  spew("$dir/list", "single.log\n-\n");
  for my $args (['-', '-'], ['-', '@list']) {
    my ($status, $stderr) = run_report($dir, $args, stdin => "$dir/single.log");
    is($status, 3, "@$args: refused");
    like($stderr, qr/^KVR7004E\(rept\) standard input \(-\) is named more than once\n/, "@$args: said so");
  }
}

# A rename that fails after others: the files renamed before it are new, the
# rest old, and no temporary is left (as the README says).
{
  my $dir = fresh_folder();
  make_path("$dir/report.html/kept");
  spew("$dir/report.json", "old\n");
  my ($status, $stderr) = run_report($dir, [$good_log]);
  is($status, 2, 'a failed rename: status 2');
  is($stderr, "KVR7007E(rept) cannot write ./report.html\n", 'a failed rename: the file named');
  is(slurp("$dir/report.json"), $single_json, 'a failed rename: the file renamed before it is new');
  ok(-d "$dir/report.html/kept", 'a failed rename: its target as it was');
  is(listing($dir), 'report.html report.json report.sarif single.log', 'a failed rename: no temporary left');
}

if (($option // '') eq '--no-memory-limit') {
  note('skipped: the memory limit cases (address space limits and the sanitizers do not mix)');
  done_testing();
  exit 0;
}

# The least address space (KiB, to 1 MiB) in which the report of one small
# log is written: the program's own size, the measure for the rest.
my ($low, $high) = (1024, 4 * 1024 * 1024);
while ($high - $low > 1024) {
  my $mid = int(($low + $high) / 2);
  my ($status) = run_report(fresh_folder(), [$good_log], kib => $mid);
  if (defined $status && $status == 0) { $high = $mid } else { $low = $mid }
}
my $base_kib = $high;
note("portun-report runs in $base_kib KiB of address space");

# A large log in about twice its size over that.
{
  my $dir = fresh_folder();
  open my $log, '>:raw', "$dir/large.log" or die;
  print {$log} "PORTUN Version 1.1\n*** Convert Information ***\nInput File   : a.c\nOutput File  : b.c\n\n",
    "KVR2001I(fu2n) *** PORTUN(Convert Source) Start. 01:02:03 ***\n";
  my $block = join '', map { sprintf "line %8d: SHOULD-BE-MODIFIED fork\nline %8d: FUNC-NAME-CONVERT  bzero\n", $_, $_ } 1 .. 1000;
  print {$log} $block for 1 .. 300;
  print {$log} "Input File :   300000 lines\nOutput File:  1500000 lines\nConverted  :  1200000 lines,       80%\n",
    "KVR2002I(fu2n) *** PORTUN(Convert Source) End.   01:02:04 ***\nEnd Time     : 01:02:04\n";
  close $log or die;
  my $kib = $base_kib + 2 * int((-s "$dir/large.log") / 1024);
  my ($status, $stderr) = run_report($dir, ['large.log'], kib => $kib);
  is($status, 0, "a log of " . int((-s "$dir/large.log") / 1048576) . " MiB in $kib KiB: status 0");
  is($stderr, '', 'the large log: nothing on standard error');
  like(slurp("$dir/report.json") // '', qr/"conversions": 600000,/, 'the large log: every conversion counted');
}

# Memory runs out: a message, status 2, the old report kept whole.
{
  my $dir = fresh_folder();
  spew("$dir/report.$_", "old $_\n") for qw(json sarif html);
  open my $log, '>:raw', "$dir/long-line.log" or die;
  print {$log} "line        1: SHOULD-BE-MODIFIED ", 'x' x (64 * 1024 * 1024), "\n";
  close $log or die;
  my ($status, $stderr) = run_report($dir, ['long-line.log'], kib => $base_kib + 16 * 1024);
  is($status, 2, 'out of memory: status 2');
  is($stderr, "KVR7008E(rept) out of memory; no file of the report was replaced\n", 'out of memory: said so');
  is(slurp("$dir/report.$_"), "old $_\n", "out of memory: the old report.$_ kept") for qw(json sarif html);
  is(listing($dir), 'long-line.log report.html report.json report.sarif single.log', 'out of memory: nothing left behind');
}

done_testing();
