#!/usr/bin/perl
# Step 4, "Check Column length(Over 72)": a placeholder that only notes in the log that it ran.
# Arguments: intermediate logname
use strict;
use warnings;

my $log = $ARGV[1];
die "usage: kvrppccn.pl intermediate logname\n" unless defined $log;
open my $fh, '>>', $log or die "kvrppccn.pl: cannot open $log: $!\n";
print {$fh} "Check Column length(Over 72): not checked yet.\n";
close $fh or die "kvrppccn.pl: cannot write $log: $!\n";
exit 0;
