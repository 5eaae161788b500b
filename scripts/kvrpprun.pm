# Starts an outside command for a step and waits for it, without a shell.
# Unlike Perl's `system`, an interrupt or quit signal is not held back
# while it waits, and no termination signal leaves the command running:
# each one the step gets is passed on, and once the command has ended the
# step ends by that signal, so whoever started the step sees it too.
package kvrpprun;
use strict;
use warnings;
use Exporter qw(import);
use IO::Handle;
use POSIX ();

our @EXPORT_OK = qw(run_command);

my @PASSED_ON = qw(INT QUIT TERM HUP);

# No signals to pass on there, nor a fork of a real process.
sub run_on_windows {
  my ($output, $command, @arguments) = @_;
  STDOUT->flush;
  open(my $saved, '>&', \*STDOUT) or return undef;
  open(STDOUT, '>&', $output) or return undef;
  my $status = do { no warnings 'exec'; system { $command } $command, @arguments };
  my $error = $! + 0;
  open(STDOUT, '>&', $saved) or return undef;
  $! = $error;
  return $status == -1 ? undef : $status;
}

sub signal_set { return POSIX::SigSet->new(map { POSIX->can("SIG$_")->() } @_); }

# Ends this process by the default action of `signal`.
sub end_by_signal {
  my ($signal) = @_;
  $SIG{$signal} = 'DEFAULT';
  POSIX::sigprocmask(POSIX::SIG_UNBLOCK(), signal_set($signal));
  kill $signal, $$;
  POSIX::_exit(128 + POSIX->can("SIG$signal")->());
}

# Runs `command` with `arguments`, its standard output going to `output`
# (a handle). Returns the wait status, or undef with $! set when the command
# cannot start. When one of the four signals came meanwhile, `on_signal` is
# called after the command has ended, and the step ends by that signal.
sub run_command {
  my ($output, $on_signal, $command, @arguments) = @_;
  return run_on_windows($output, $command, @arguments) if $^O eq 'MSWin32';
  # A signal ignored when the step started stays ignored, by the command too.
  my @caught = grep { ($SIG{$_} // '') ne 'IGNORE' } @PASSED_ON;
  my ($child, $received);
  local @SIG{@caught} = (sub {
      $received = $_[0];
      kill $received, $child if $child;
    }) x @caught;
  # Until the child is known, a signal waits: none may be lost, and none may
  # reach the child's copy of the handler before it starts the command.
  my $held = signal_set(@caught);
  my $before = POSIX::SigSet->new;
  POSIX::sigprocmask(POSIX::SIG_BLOCK(), $held, $before) or return undef;
  # Closed on exec: the child writes to it only why the command did not start.
  pipe(my $reader, my $writer) or return undef;
  STDOUT->flush;
  STDERR->flush;
  my $pid = fork;
  if (defined $pid && $pid == 0) {
    $SIG{$_} = 'DEFAULT' for @caught;
    POSIX::sigprocmask(POSIX::SIG_SETMASK(), $before);
    close $reader;
    if (open(STDOUT, '>&', $output)) {
      no warnings 'exec';
      exec { $command } $command, @arguments;
    }
    syswrite $writer, pack('N', $! + 0);
    POSIX::_exit(127);
  }
  my $fork_error = $! + 0;
  $child = $pid;
  kill $received, $child if $child && defined $received;
  POSIX::sigprocmask(POSIX::SIG_SETMASK(), $before);
  close $writer;
  if (!defined $pid) {
    close $reader;
    $! = $fork_error;
    return undef;
  }
  my $why = '';
  1 while !defined(sysread($reader, $why, 4)) && $!{EINTR};
  close $reader;
  waitpid($pid, 0);
  my $status = $?;
  undef $child;
  if (defined $received) {
    $on_signal->();
    end_by_signal($received);
  }
  if (length $why == 4) {
    $! = unpack('N', $why);
    return undef;
  }
  return $status;
}

1;
