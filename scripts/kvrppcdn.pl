#!/usr/bin/perl
# Step 2, "Check define-value": a placeholder that only notes in the log that it ran.
# Arguments: defname intermediate logname
use strict;
use warnings;

my $log = $ARGV[2];
die "usage: kvrppcdn.pl defname intermediate logname\n" unless defined $log;
open my $fh, '>>', $log or die "kvrppcdn.pl: cannot open $log: $!\n";
print {$fh} "Check define-value: not checked yet.\n";
close $fh or die "kvrppcdn.pl: cannot write $log: $!\n";
exit 0;
