# Shared by the process tests of the programs: reading and writing whole
# files, a scratch install folder of the built programs with stand-in
# steps, starting a program and waiting for it, and acting as another user.
package PortunTest;
use strict;
use warnings;
use Cwd qw(abs_path);
use Exporter qw(import);
use File::Copy qw(copy);
use File::Temp qw(tempdir);
use POSIX qw(WNOHANG);

our @EXPORT_OK = qw(slurp spew install_with_standins scratch_install fresh_portun_work folder_entries
  start_program wait_for wait_until as_other_user OTHER_UID);

# An unused uid and gid: the second user of the tests that need one.
use constant OTHER_UID => 54321;

# The file's bytes, undef when it cannot be read.
sub slurp {
  my ($name) = @_;
  open my $fh, '<:raw', $name or return undef;
  local $/;
  return scalar <$fh> // '';
}

sub spew {
  my ($name, $text) = @_;
  open my $fh, '>:raw', $name or die "cannot write $name: $!\n";
  print {$fh} $text;
  close $fh or die "cannot write $name: $!\n";
}

# Copies into $install the programs and libraries of $bin (no step scripts)
# and the stand-in steps of $standin, modes kept.
sub install_with_standins {
  my ($bin, $standin, $install) = @_;
  for my $from ($bin, $standin) {
    opendir my $dh, $from or die "cannot read $from: $!\n";
    for my $entry (readdir $dh) {
      next unless -f "$from/$entry";
      next if $from eq $bin && $entry =~ /\.(pl|pm)$/;
      copy("$from/$entry", "$install/$entry") or die "cannot copy $entry: $!\n";
      chmod((stat "$from/$entry")[2] & 07777, "$install/$entry");
    }
  }
}

# A scratch folder named after the test, removed when it ends, holding
# install/ as install_with_standins makes it. Returns both absolute paths.
sub scratch_install {
  my ($test, $bin, $standin) = @_;
  my $root = abs_path(tempdir("${test}_XXXXXX", TMPDIR => 1, CLEANUP => 1));
  my $install = "$root/install";
  mkdir $install or die "cannot make $install: $!\n";
  install_with_standins($bin, $standin, $install);
  return ($root, $install);
}

# A fresh work folder under $root for a run of portun: its own TMP
# (work/tmp) and the input.c the driver's tests convert.
my $works = 0;
sub fresh_portun_work {
  my ($root) = @_;
  my $work = "$root/work" . ++$works;
  mkdir $work or die "cannot make $work: $!\n";
  mkdir "$work/tmp" or die "cannot make $work/tmp: $!\n";
  spew("$work/input.c", "int x;\nx = unlink(p);\n");
  return $work;
}

# The names in the folder but "." and "..", sorted. A folder that cannot be
# read ends the test: an empty list would pass for "nothing left".
sub folder_entries {
  my ($folder) = @_;
  opendir my $dh, $folder or die "cannot read $folder: $!\n";
  return sort grep { !/^\.\.?$/ } readdir $dh;
}

sub redirect {
  my ($stream, $mode, $to) = @_;
  if (ref $to) {
    open $stream, "$mode&", $to or POSIX::_exit(125);
  } elsif (($to // '') eq 'closed') {
    close $stream;
  } else {
    open $stream, $mode, $to // '/dev/null' or POSIX::_exit(125);
  }
}

# Starts `command` (a list; `program` the file to run when argv[0] differs)
# with standard input from `stdin` and standard output and error into
# `stdout` and `stderr`: file names, handles to share, or 'closed'; each
# /dev/null when not given. `dir` to run in, `env` added to the environment,
# `umask`; signals at their defaults. Returns the process number.
sub start_program {
  my (%how) = @_;
  my @command = @{ $how{command} };
  my $pid = fork // die "fork: $!\n";
  return $pid if $pid;
  # Never die here: the child would go on as a copy of the test.
  if (defined $how{dir}) { chdir $how{dir} or POSIX::_exit(125) }
  $ENV{$_} = $how{env}{$_} for keys %{ $how{env} // {} };
  umask $how{umask} if defined $how{umask};
  # The program's signals as a shell would leave them, whatever the test set.
  $SIG{$_} = 'DEFAULT' for qw(INT TERM HUP PIPE);
  redirect(\*STDIN, '<', $how{stdin});
  redirect(\*STDOUT, '>', $how{stdout});
  redirect(\*STDERR, '>', $how{stderr});
  { no warnings 'exec'; exec { $how{program} // $command[0] } @command; }
  POSIX::_exit(126);
}

# The wait status of `pid`. A process still running after `seconds` (60
# unless given) is killed and the test dies: a hang is a fault.
sub wait_for {
  my ($pid, $seconds) = @_;
  my $deadline = time + ($seconds // 60);
  while (waitpid($pid, WNOHANG) == 0) {
    if (time > $deadline) {
      kill 'KILL', $pid;
      waitpid $pid, 0;
      die "process $pid did not end within ${\($seconds // 60)} seconds\n";
    }
    select undef, undef, undef, 0.01;
  }
  return $?;
}

# Polls `condition` for up to 20 seconds; whether it came true.
sub wait_until {
  my ($condition) = @_;
  for (1 .. 400) {
    return 1 if $condition->();
    select undef, undef, undef, 0.05;
  }
  return 0;
}

# Runs `code` in a child as OTHER_UID (its group as the only group); the
# child's exit status is what `code` returns: 125 when the switch failed,
# 124 when `code` died.
# Needs root.
sub as_other_user {
  my ($code) = @_;
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    $) = OTHER_UID . ' ' . OTHER_UID;
    POSIX::setgid(OTHER_UID) or POSIX::_exit(125);
    POSIX::setuid(OTHER_UID) or POSIX::_exit(125);
    # A die must not go on as a copy of the test.
    my $status = eval { $code->() // 0 };
    POSIX::_exit(defined $status ? $status : 124);
  }
  waitpid $pid, 0;
  return $? >> 8;
}

1;
