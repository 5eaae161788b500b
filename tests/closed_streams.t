#!/usr/bin/perl
# Programs started with standard streams closed: a file opened later must not
# take a standard stream's number, or what goes to that stream lands in it.
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Temp qw(tempdir);
use FindBin;
use Test::More;
use lib "$FindBin::Bin/lib";
use PortunTest qw(slurp);

my ($bin) = @ARGV;
die "usage: closed_streams.t BIN\n" unless defined $bin;
$bin = abs_path($bin);
my $work = tempdir('closed_streams_XXXXXX', TMPDIR => 1, CLEANUP => 1);

# Runs the program in $work with the named standard streams closed.
sub run_closed {
  my ($closed, $program, @args) = @_;
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    chdir $work or die;
    open STDIN, '<', '/dev/null';
    close STDIN if $closed =~ /0/;
    close STDOUT if $closed =~ /1/;
    close STDERR if $closed =~ /2/;
    exec "$bin/$program", @args;
    exit 126;
  }
  waitpid $pid, 0;
  return $? >> 8;
}

# The converter fails after it has opened the log: its message goes to the
# log and to standard error, once each.
for my $closed ('2', '012') {
  unlink "$work/out.log";
  is(run_closed($closed, 'portunc', 'missing.c', 'out.c', 'out.log'), 1, "portunc with $closed closed: status 1");
  is(slurp("$work/out.log"), "KVR1003E(mini) Cannot open file (inputfile)\n",
    "portunc with $closed closed: the message is in the log once");
}

done_testing();
