#!/usr/bin/perl
# Prints what the scripts' log module reads in each LOG, and its own
# constants, one fact a line; common/portun_log_test.cpp prints the same
# facts from the programs' module and compares.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/../../scripts";
use kvrpplog qw(%HEADER_LABEL @CATEGORY_WORDS FIRST_LINE_HEAD STATISTICS_HEAD
  header_value conversion_of statistics_in history_note_lines);

binmode STDOUT;
print "first line head=", FIRST_LINE_HEAD, "\n";
print "statistics head=", STATISTICS_HEAD, "\n";
print "label $_=$HEADER_LABEL{$_}\n" for sort keys %HEADER_LABEL;
print "category $_\n" for @CATEGORY_WORDS;
for my $name (@ARGV) {
  open my $in, '<:raw', $name or die "$name: $!\n";
  my $text = do { local $/; <$in> };
  print "log\n";
  my $in_header = 1;
  for my $line (split /\r?\n/, $text) {
    if ($in_header) {
      $in_header = 0 if $line eq '';
      for my $field (sort keys %HEADER_LABEL) {
        my $value = header_value($line, $field);
        print "header $field=$value\n" if defined $value;
      }
      next;
    }
    my ($number, $word, $conversion) = conversion_of($line);
    print "conversion $number $word|$conversion\n" if defined $number;
    my ($lines) = history_note_lines($line, substr($line, 9, 4)) if length $line > 14;
    print "history note $lines\n" if defined $lines;
  }
  print "statistics $_->{input_lines} $_->{output_lines} $_->{converted_lines} $_->{percent}\n"
    for statistics_in($text);
}
