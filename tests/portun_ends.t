#!/usr/bin/perl
# The driver's temporary folder and its ends, where a golden case cannot
# reach: runs that overlap, links planted in the temporary directory,
# signals, a standard output that is closed or closed at the other end, and
# output or log names that are no plain files. The steps are the stand-ins.
use strict;
use warnings;
use FindBin;
use POSIX qw(mkfifo);
use Test::More;
use lib "$FindBin::Bin/lib";
use PortunTest qw(slurp spew scratch_install fresh_portun_work start_program wait_for wait_until as_other_user
  OTHER_UID);

my ($bin, $standin) = @ARGV;
die "usage: portun_ends.t BIN STANDIN\n" unless defined $standin;

my ($root, $install) = scratch_install('portun_ends', $bin, $standin);

sub fresh_work { return fresh_portun_work($root) }

sub run_folders {
  my ($tmp) = @_;
  opendir my $dh, $tmp or return ();
  return grep { /^portun-/ } readdir $dh;
}

# Starts portun in $work; `how` may set env, stdout (a handle or 'closed')
# and args. Returns the process number.
sub start_portun {
  my ($work, %how) = @_;
  return start_program(command => ["$install/portun", @{ $how{args} // [qw(input.c out.c out.log)] }],
    dir => $work, env => { TMP => "$work/tmp", %{ $how{env} // {} } },
    stdout => $how{stdout} // "$work/.stdout", stderr => "$work/.stderr");
}

# The step's process number, once the stand-in has written it.
sub wait_started {
  my ($marker) = @_;
  wait_until(sub { -s $marker }) or die "the step did not start: $marker\n";
  return slurp($marker) + 0;
}

sub records {
  my ($log, $id) = @_;
  return scalar(() = $log =~ /^\Q$id\E/mg);
}

subtest 'two runs sharing TMP, each waiting after its step 1 removed its scratch file' => sub {
  my $work = fresh_work();
  mkdir "$work/second";
  spew("$work/second/input.c", "int y;\n");
  my $first = start_portun($work, env => { STANDIN_WAIT_KVRPPCDN => "$work/gate1" });
  wait_started("$work/gate1.started");
  my @folders = run_folders("$work/tmp");
  is(scalar @folders, 1, 'the first run has one folder');
  my $folder = "$work/tmp/$folders[0]";
  is((stat $folder)[2] & 07777, 0700, 'private to the user');
  opendir my $dh, $folder or die;
  is_deeply([sort grep { !/^\./ } readdir $dh], [qw(output u2n2)],
    "holding T1 and the converter's empty output once step 1 has ended");
  my $second = start_portun("$work/second", env => { TMP => "$work/tmp", STANDIN_WAIT_KVRPPCDN => "$work/gate2" });
  wait_started("$work/gate2.started");
  my ($other) = grep { $_ ne $folders[0] } run_folders("$work/tmp");
  ok(defined $other && -f "$work/tmp/$other/u2n2", 'the second run has a folder of its own, with its T1');
  spew("$work/gate1", '');
  is(wait_for($first), 0, 'the first run ends and cleans up');
  ok(!-e $folder, "the first run's folder is gone");
  ok(-f "$work/tmp/$other/u2n2", "the second run's T1 is untouched");
  spew("$work/gate2", '');
  is(wait_for($second), 0, 'the second run succeeds');
  is(slurp("$work/out.c"), "int x;\n#ifndef WIN32\nx = unlink(p);\n#else\nx = _unlink(p);\n#endif\n", 'the first output');
  is(slurp("$work/second/out.c"), "int y;\n", 'the second output');
  is_deeply([run_folders("$work/tmp")], [], 'both folders are gone');
};

subtest 'links planted in TMP are neither followed nor removed' => sub {
  my $work = fresh_work();
  spew("$work/target", "kept\n");
  symlink "$work/target", "$work/tmp/$_" or die "symlink: $!\n" for qw(u2n2 u2n3);
  is(wait_for(start_portun($work)), 0, 'the run succeeds');
  is(slurp("$work/target"), "kept\n", 'what the links point to is untouched');
  ok(-l "$work/tmp/u2n2" && -l "$work/tmp/u2n3", 'the links stay');
  is_deeply([run_folders("$work/tmp")], [], 'no folder left');
};

subtest 'a signal to the driver ends the step, the folder and then the driver by that signal' => sub {
  for my $signal (qw(INT TERM HUP QUIT)) {
    my $work = fresh_work();
    my $gate = "$work/never";
    my $driver = start_portun($work, env => { STANDIN_WAIT_KVRPPCDN => $gate });
    my $step = wait_started("$gate.started");
    kill $signal, $driver;
    my $status = wait_for($driver);
    my $number = { INT => 2, TERM => 15, HUP => 1, QUIT => 3 }->{$signal};
    is($status & 127, $number, "SIG$signal: the driver ends by SIG$signal");
    ok(!kill(0, $step), "SIG$signal: the step is gone");
    is_deeply([run_folders("$work/tmp")], [], "SIG$signal: no folder left");
    my $log = slurp("$work/out.log");
    like($log, qr/^KVR2052E\(fu2n\) \*\*\*\* Error Occured at PORTUN\(kvrppcdn\.pl\)\. Code = ${\ (128 + $number)} \*\*\*\*\nKVR2053E/m,
      "SIG$signal: the step's error records are written");
    is(records($log, 'KVR2001I'), 2, "SIG$signal: no step starts after it");
    select undef, undef, undef, 0.2;
    is(slurp("$work/out.log"), $log, "SIG$signal: nothing is written after the driver ended");
  }
};

subtest 'a standard output closed at the other end, as by | head -1' => sub {
  my $work = fresh_work();
  pipe my $reader, my $writer or die;
  my $driver = start_portun($work, stdout => $writer);
  close $writer;
  my $first = <$reader>;
  close $reader;
  is($first, "PORTUN Version 1.1\n", 'the first line arrives');
  is(wait_for($driver), 0, 'the run goes on to its end');
  my $log = slurp("$work/out.log");
  is(records($log, 'KVR2002I'), 6, 'every step ran, its records in the log');
  like($log, qr/^End Time/m, 'to the end-time line');
  is_deeply([run_folders("$work/tmp")], [], 'no folder left');
};

subtest 'a standard output closed at start' => sub {
  my $work = fresh_work();
  is(wait_for(start_portun($work, stdout => 'closed')), 0, 'the run succeeds');
  my $log = slurp("$work/out.log");
  is(records($log, 'PORTUN Version'), 1, 'the first header line once');
  is(records($log, 'KVR2001I'), 6, 'each start record once');
  is(records($log, 'KVR2002I'), 6, 'each end record once');
};

subtest 'output and log must be plain files, and not the standard output' => sub {
  my $work = fresh_work();
  mkfifo("$work/fifo", 0600) or die "mkfifo: $!\n";
  spew("$work/stdout.c", '');
  my @refused = (
    [[qw(input.c /dev/stdout out.log)], 'the output /dev/stdout'],
    [[qw(input.c out.c /dev/stdout)], 'the log /dev/stdout'],
    [[qw(input.c fifo out.log)], 'the output a FIFO'],
    [[qw(input.c out.c fifo)], 'the log a FIFO'],
    [[qw(input.c ./stdout.c out.log)], 'the output the file standard output goes to'],
  );
  for my $case (@refused) {
    my ($args, $what) = @$case;
    unlink "$work/out.log";
    open my $stdout, '>', "$work/stdout.c" or die;
    is(wait_for(start_portun($work, args => $args, stdout => $stdout)) >> 8, 3, "$what: refused with status 3");
    close $stdout;
    like(slurp("$work/.stderr"), qr/\AKVR1001E\(fu2n\) Invalid Arguments\nusage: portun /, "$what: with the usage line");
    ok(!-e "$work/out.log", "$what: no log written");
  }
  is(slurp("$work/stdout.c"), '', 'nothing went to standard output');
};

subtest 'a step killed in mid-line: the report reads the run as failed at that step' => sub {
  my $work = fresh_work();
  my $driver = start_portun($work,
    env => { STANDIN_PARTIAL_KVRPPCCN => 'KVR5201I(pccn) input.c: line 2: 81 col', STANDIN_SIGNAL_KVRPPCCN => 'KILL' });
  is(wait_for($driver) >> 8, 137, 'the step\'s status');
  like(slurp("$work/out.log"), qr/ 81 col\nKVR2052E\(fu2n\) /, 'the error record on a line of its own');
  is(system("$bin/portun-report", '-o', "$work/report", "$work/out.log"), 0, 'the report is written');
  my $json = slurp("$work/report/report.json");
  like($json, qr/"status": ?"failed"/, 'the run failed');
  like($json, qr/"failed_step": ?4\b/, 'at step 4');
};

subtest 'a file name with a line end is refused by both programs' => sub {
  my $work = fresh_work();
  my $forged = "x.log\nKVR2002I(fu2n) *** PORTUN(Convert functions) End.   00:00:00 ***";
  for my $args ([ 'input.c', 'out.c', $forged ], [ 'input.c', "out\r.c", 'out.log' ]) {
    my $shown = join ' ', map { s/\n/\\n/gr =~ s/\r/\\r/gr } @$args;
    is(wait_for(start_portun($work, args => $args)) >> 8, 3, "portun $shown: status 3");
    like(slurp("$work/.stderr"), qr/\AKVR1001E\(fu2n\) Invalid Arguments\nusage: portun /, "portun $shown: KVR1001E");
    my $converter = start_program(command => ["$bin/portunc", @$args], dir => $work, stderr => "$work/.stderr");
    is(wait_for($converter) >> 8, 1, "portunc $shown: status 1");
    is(slurp("$work/.stderr"), "KVR1001E(mini) Invalid Arguments\n", "portunc $shown: KVR1001E");
  }
  opendir my $dh, $work or die;
  is_deeply([sort grep { !/^\./ } readdir $dh], [qw(input.c tmp)], 'no file written');
};

subtest 'a log that cannot be written or opened mid-run still removes the folder' => sub {
  my $work = fresh_work();
  # A file size limit that the header fits under and the records do not;
  # the limit's signal ignored, so the write fails instead.
  my $driver = start_program(
    command => ['sh', '-c', qq{ulimit -f 2 && trap '' XFSZ && exec "\$0" input.c out.c out.log}, "$install/portun"],
    dir => $work, env => { TMP => "$work/tmp" }, stderr => "$work/.stderr");
  is(wait_for($driver) >> 8, 1, 'status 1');
  is(slurp("$work/.stderr"), "KVR1005E(fmes) Cannot write file (out.log)\n  out.log: File too large\n", 'KVR1005E');
  is_deeply([run_folders("$work/tmp")], [], 'no folder left');

  # The log's folder goes while step 2 runs: the next record cannot open it.
  $work = fresh_work();
  mkdir "$work/logs";
  $driver = start_portun($work, args => [qw(input.c out.c logs/out.log)],
    env => { STANDIN_REMOVE_KVRPPCDN => "$work/logs" });
  is(wait_for($driver) >> 8, 1, 'a log that cannot be opened: status 1');
  is(slurp("$work/.stderr"), "KVR1003E(fmes) Cannot open file (logs/out.log)\n  logs/out.log: No such file or directory\n",
    'KVR1003E');
  is_deeply([run_folders("$work/tmp")], [], 'no folder left either');
};

subtest 'a temporary directory others can write is refused unless trusted' => sub {
  my $work = fresh_work();
  chmod 0777, "$work/tmp" or die;
  is(wait_for(start_portun($work)) >> 8, 1, 'status 1');
  is(slurp("$work/.stderr"),
    "KVR2051E(fu2n) Cannot make Tempfile-Path\n  $work/tmp: writable by others\n"
      . "  To trust a folder all the same, add its absolute path to PORTUN_TRUSTED_FOLDERS (':' between paths).\n",
    'KVR2051E, the folder and why, and how to trust it');
  ok(!-e "$work/out.c", 'no output');
  is_deeply([run_folders("$work/tmp")], [], 'no folder made there');
  is(wait_for(start_portun($work, env => { PORTUN_TRUSTED_FOLDERS => "$work/tmp" })), 0, 'trusted: the run succeeds');
  is_deeply([run_folders("$work/tmp")], [], 'and leaves no folder');
};

SKIP: {
  skip 'another user needs root', 1 unless $> == 0;
  subtest 'another user can neither swap the run folder nor the TMP it lives in' => sub {
    # The other user must reach the folders to try at all.
    chmod 0755, $root or die;
    my $work = fresh_work();
    chmod 01777, "$work/tmp" or die;
    my $gate = "$work/gate";
    my $driver = start_portun($work, env => { STANDIN_WAIT_KVRPPCDN => $gate });
    wait_started("$gate.started");
    my ($folder) = run_folders("$work/tmp");
    my $attempts = as_other_user(sub {
      my $done = 0;
      $done++ if rename "$work/tmp/$folder", "$work/tmp/theirs";
      $done++ if rename "$work/tmp", "$work/theirs";
      $done++ if open my $fh, '>', "$work/tmp/$folder/u2n3";
      return $done;
    });
    is($attempts, 0, 'the sticky TMP keeps the folder, the private folder keeps its files');
    spew($gate, '');
    is(wait_for($driver), 0, 'the run succeeds');
    like(slurp("$work/out.c"), qr/_unlink/, 'with its own output');
    is_deeply([run_folders("$work/tmp")], [], 'no folder left');

    # A TMP inside a folder of the other user's could be swapped whole.
    $work = fresh_work();
    mkdir "$work/theirs";
    mkdir "$work/theirs/tmp";
    chown OTHER_UID, OTHER_UID, "$work/theirs" or die;
    is(wait_for(start_portun($work, env => { TMP => "$work/theirs/tmp" })) >> 8, 1, 'refused with status 1');
    like(slurp("$work/.stderr"), qr/^  \Q$work\E\/theirs: owned by another user$/m, 'naming the folder and why');
    chmod 0700, $root;
  };
}

done_testing();
