#!/usr/bin/perl
# Step 1, "Convert char. code & Add history comments": for now passes the
# source to the intermediate file unchanged.
# Arguments: insrcname intermediate logname scratch [histfile] [-k command]
use strict;
use warnings;

my ($source, $intermediate, $log) = @ARGV;
die "usage: kvrppadh.pl insrcname intermediate logname scratch [histfile] [-k command]\n"
  unless defined $log;

open my $in, '<:raw', $source or die "kvrppadh.pl: cannot open $source: $!\n";
open my $out, '>:raw', $intermediate or die "kvrppadh.pl: cannot open $intermediate: $!\n";
my $buffer;
while (my $got = read $in, $buffer, 65536) {
  print {$out} $buffer or die "kvrppadh.pl: cannot write $intermediate: $!\n";
}
close $in;
close $out or die "kvrppadh.pl: cannot write $intermediate: $!\n";

open my $fh, '>>', $log or die "kvrppadh.pl: cannot open $log: $!\n";
print {$fh} "Source passed on unchanged.\n";
close $fh or die "kvrppadh.pl: cannot write $log: $!\n";
exit 0;
