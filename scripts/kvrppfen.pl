#!/usr/bin/perl
# Step 5, "Check errno": a placeholder that only notes in the log that it ran.
# Arguments: outsrcname logname
use strict;
use warnings;

my $log = $ARGV[1];
die "usage: kvrppfen.pl outsrcname logname\n" unless defined $log;
open my $fh, '>>', $log or die "kvrppfen.pl: cannot open $log: $!\n";
print {$fh} "Check errno: not checked yet.\n";
close $fh or die "kvrppfen.pl: cannot write $log: $!\n";
exit 0;
