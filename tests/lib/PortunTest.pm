# Shared by the process tests of the programs: reading and writing whole
# files, and a scratch install folder of the built programs with stand-in
# steps.
package PortunTest;
use strict;
use warnings;
use Exporter qw(import);
use File::Copy qw(copy);

our @EXPORT_OK = qw(slurp spew install_with_standins);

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

1;
