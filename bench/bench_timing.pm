package bench_timing;
# Runs one command the way the benchmark times it, through bench_timed_run,
# which measures the command's own life (wall-clock seconds, peak resident
# set from wait4, exit status), so this process's fork costs stay out.
use strict;
use warnings;
use POSIX ();

use Exporter 'import';
our @EXPORT_OK = qw(set_timer run_timed median run_quietly);

my $timer;

# Runs a command untimed, its output appended to `log`; returns its status.
sub run_quietly {
  my ($log, @argv) = @_;
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    open STDOUT, '>>', $log or POSIX::_exit(126);
    open STDERR, '>&', \*STDOUT or POSIX::_exit(126);
    { exec { $argv[0] } @argv }
    POSIX::_exit(127);
  }
  waitpid $pid, 0;
  return $? >> 8;
}

sub set_timer { ($timer) = @_; -x $timer or die "$timer is missing\n" }

# run_timed(argv => [...], stdout => PATH, stderr => PATH, env => {...},
#           scratch => DIR) -> { secs, rss_kib, status }
sub run_timed {
  my (%run) = @_;
  my $report = "$run{scratch}/timed.txt";
  unlink $report;
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    $ENV{$_} = $run{env}{$_} for keys %{ $run{env} // {} };
    my @argv = ($timer, $report, $run{stdout} // '/dev/null', $run{stderr} // '/dev/null', @{ $run{argv} });
    { exec { $argv[0] } @argv }
    POSIX::_exit(127);
  }
  waitpid $pid, 0;
  die "bench_timed_run failed (status $?) on '@{ $run{argv} }'\n" if $?;
  open my $in, '<', $report or die "$report: $!\n";
  my ($secs, $rss, $status) = split ' ', scalar <$in>;
  close $in;
  return { secs => $secs, rss_kib => $rss, status => $status };
}

sub median {
  my @sorted = sort { $a <=> $b } @_;
  return 0 unless @sorted;
  my $mid = int(@sorted / 2);
  return @sorted % 2 ? $sorted[$mid] : ($sorted[$mid - 1] + $sorted[$mid]) / 2;
}

1;
