#!/usr/bin/perl
# A signal while step 1's code conversion command runs: the real step 1
# under the driver, with a slow stand-in command (-k). Every end must stop
# the command, remove the run's folder and end the driver by that signal.
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Temp qw(tempdir);
use FindBin;
use POSIX ();
use Test::More;
use lib "$FindBin::Bin/lib";
use PortunTest qw(slurp spew);

my ($bin) = @ARGV;
die "usage: code_command_signals.t BIN\n" unless defined $bin;
$bin = abs_path($bin);

my $root = abs_path(tempdir('code_signals_XXXXXX', TMPDIR => 1, CLEANUP => 1));
# Records its process number where the test waits for it, waits long, and
# leaves a mark if it was let run to its end.
my $slow = "$root/slow-converter";
spew($slow, "#!$^X\n" . 'open my $f, ">", "$ENV{SLOW_PID}.new" or die; print {$f} $$; close $f;'
  . ' rename "$ENV{SLOW_PID}.new", $ENV{SLOW_PID}; sleep 1 for 1 .. 60;'
  . ' open $f, ">", "$ENV{SLOW_PID}.done";' . "\n");
chmod 0755, $slow;

sub wait_for_file {
  my ($name) = @_;
  for (1 .. 400) {
    return slurp($name) if -s $name;
    select undef, undef, undef, 0.05;
  }
  die "not started: $name\n";
}

my @CASES = (
  ['INT', 'the driver alone'], ['QUIT', 'the driver alone'], ['TERM', 'the driver alone'],
  ['HUP', 'the driver alone'], ['INT', 'the process group, as Ctrl-C at a terminal'],
);
my $case = 0;
for my $c (@CASES) {
  my ($signal, $to) = @$c;
  my $what = "SIG$signal to $to";
  my $work = "$root/work" . ++$case;
  mkdir $work;
  mkdir "$work/tmp";
  spew("$work/input.c", "/* \xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf */\nint x;\n");    # EUC-JP
  my $driver = fork // die "fork: $!\n";
  if ($driver == 0) {
    setpgrp(0, 0);
    chdir $work or die;
    @ENV{qw(TMP SLOW_PID)} = ("$work/tmp", "$work/slow.pid");
    open STDIN, '<', '/dev/null';
    open STDOUT, '>', "$work/.stdout";
    open STDERR, '>', "$work/.stderr";
    exec("$bin/portun", '-k', $slow, qw(input.c out.c out.log)) or POSIX::_exit(126);
  }
  my $command = wait_for_file("$work/slow.pid");
  kill $signal, ($to =~ /group/ ? -$driver : $driver);
  waitpid $driver, 0;
  is($? & 127, POSIX->can("SIG$signal")->(), "$what: the driver ends by it");
  ok(!kill(0, $command), "$what: the command is gone");
  ok(!-e "$work/slow.pid.done", "$what: it was stopped, not waited for");
  opendir my $dh, "$work/tmp" or die;
  is_deeply([grep { !/^\.\.?\z/ } readdir $dh], [], "$what: the run's folder is removed");
  like(slurp("$work/out.log"), qr/^KVR2052E\(fu2n\) .*PORTUN\(kvrppadh\.pl\)/m, "$what: step 1 is the failed step");
}

done_testing();
