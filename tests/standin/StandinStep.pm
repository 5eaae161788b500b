# Shared body of the stand-in pipeline steps that the driver's end-to-end
# tests install in place of the real ones. A stand-in appends its command
# line to out.args in the current directory, notes in the log that it ran and
# ends as the environment asks:
#   STANDIN_STATUS_<SCRIPT>=n      exit status (0 when unset)
#   STANDIN_SIGNAL_<SCRIPT>=NAME   end by that signal instead
#   STANDIN_PARTIAL_<SCRIPT>=TEXT  append TEXT to the log after that line,
#                                  with no newline after it
#   STANDIN_REMOVE_<SCRIPT>=PATH   remove that file or folder (with what it
#                                  holds) after writing the log line
#   STANDIN_WAIT_<SCRIPT>=PATH     then write its process number to
#                                  PATH.started and wait (up to a minute)
#                                  until PATH exists
# where <SCRIPT> is the file name without .pl in capitals, e.g. KVRPPADH.
package StandinStep;
use strict;
use warnings;
use File::Basename qw(basename);
use File::Copy qw(copy);
use File::Path qw(remove_tree);

# A script shows how perl was started too: -I and the directory it added.
sub record_command_line {
  my ($name, $is_program) = @_;
  my $start = $is_program ? "[$0]" : "-I [$INC[0]] [$0]";
  open my $record, '>>', 'out.args' or die "$name: cannot open out.args: $!\n";
  print {$record} join(' ', "$name:", $start, map { "[$_]" } @ARGV), "\n";
  close $record or die "$name: cannot write out.args: $!\n";
}

# log_argument: which argument names the log (-1: the last); copy_input: act
# as step 1, leaving the input in the intermediate file and using the scratch
# file; program: started directly, not by perl -I.
sub run {
  my (%how) = @_;
  my $name = basename($0);
  (my $key = uc $name) =~ s/\.PL$//;
  record_command_line($name, $how{program});
  if ($how{copy_input}) {
    copy($ARGV[0], $ARGV[1]) or die "$name: cannot copy $ARGV[0]: $!\n";
    open my $scratch, '>', $ARGV[3] or die "$name: cannot open $ARGV[3]: $!\n";
    print {$scratch} "scratch\n";
    close $scratch;
  }
  my $log = $ARGV[$how{log_argument}];
  open my $fh, '>>', $log or die "$name: cannot open $log: $!\n";
  print {$fh} "stand-in $name ran\n";
  print {$fh} $ENV{"STANDIN_PARTIAL_$key"} if defined $ENV{"STANDIN_PARTIAL_$key"};
  close $fh or die "$name: cannot write $log: $!\n";
  if (my $path = $ENV{"STANDIN_REMOVE_$key"}) {
    remove_tree($path);
    die "$name: cannot remove $path\n" if -e $path;
  }
  if (my $path = $ENV{"STANDIN_WAIT_$key"}) {
    open my $started, '>', "$path.started" or die "$name: cannot write $path.started: $!\n";
    print {$started} "$$\n";
    close $started;
    for (1 .. 1200) {
      last if -e $path;
      select undef, undef, undef, 0.05;
    }
  }
  if (my $signal = $ENV{"STANDIN_SIGNAL_$key"}) {
    kill $signal, $$;
    sleep 10;
  }
  exit($ENV{"STANDIN_STATUS_$key"} // 0);
}

1;
