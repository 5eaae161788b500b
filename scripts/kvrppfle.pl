#!/usr/bin/perl
# Step 6, "Check Byte-order problem": a placeholder that only notes in the log that it ran.
# Arguments: outsrcname logname
use strict;
use warnings;

my $log = $ARGV[1];
die "usage: kvrppfle.pl outsrcname logname\n" unless defined $log;
open my $fh, '>>', $log or die "kvrppfle.pl: cannot open $log: $!\n";
print {$fh} "Check Byte-order problem: not checked yet.\n";
close $fh or die "kvrppfle.pl: cannot write $log: $!\n";
exit 0;
