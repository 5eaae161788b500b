# Test helper: runs a step script as the driver does (perl -I D D/script)
# in a scratch folder and hands back its status and output streams.
package steprun;
use strict;
use warnings;
use Exporter qw(import);
use File::Temp qw(tempdir);
use File::Spec;
use FindBin;

our @EXPORT = qw(run_step scratch spew slurp log_with_header);

my $SCRIPTS = File::Spec->rel2abs("$FindBin::Bin/..");
my $scratch;

# The scratch folder of this test file; removed when the test ends.
sub scratch { return $scratch //= tempdir('steps_XXXXXX', TMPDIR => 1, CLEANUP => 1); }

sub spew {
  my ($name, @parts) = @_;
  open my $fh, '>:raw', $name or die "$name: $!";
  print {$fh} @parts;
  close $fh or die "$name: $!";
  return $name;
}

sub slurp {
  my ($name) = @_;
  open my $fh, '<:raw', $name or return undef;
  local $/;
  return scalar(<$fh>) // '';
}

# A log as the driver leaves it before the steps: its header.
sub log_with_header {
  my ($name, $defname) = @_;
  return spew($name, "PORTUN Version 1.1\n*** Convert Information ***\n",
    "Start Time   : Tue Sep 08 04:33:30 1998\nDefine Value : $defname\n",
    "Input File   : in.c\n\n");
}

# Runs the script with the arguments, in the scratch folder unless `dir` is
# given, with `env` entries set (undef deletes one). Returns a hash with
# status, stdout and stderr.
sub run_step {
  my ($script, $arguments, %options) = @_;
  my $dir = $options{dir} // scratch();
  my ($out, $err) = map { File::Spec->catfile(scratch(), ".$script.$_") } qw(stdout stderr);
  my $pid = fork // die "fork: $!";
  if ($pid == 0) {
    chdir $dir or die "chdir $dir: $!";
    for my $key (keys %{ $options{env} // {} }) {
      my $value = $options{env}{$key};
      if (defined $value) { $ENV{$key} = $value } else { delete $ENV{$key} }
    }
    open STDIN, '<', File::Spec->devnull;
    open STDOUT, '>', $out or die;
    open STDERR, '>', $err or die;
    exec { $^X } $^X, '-I', $SCRIPTS, "$SCRIPTS/$script", @$arguments or exit 126;
  }
  waitpid $pid, 0;
  return { status => $? >> 8, signal => $? & 127, stdout => slurp($out), stderr => slurp($err) };
}

1;
