#!/usr/bin/perl
# Step "Check Column length(Over 72)": lists the lines of the intermediate
# source that are wider than 72 columns, tabs expanded to the next multiple
# of 8, so that they can be wrapped before the source meets narrow tools.
# They are named as lines of the user's input, or of the history comment.
use strict;
use warnings;
use kvrppcom qw(start_step refuse_arguments open_log note finish read_pieces refuse_same_files);
use kvrpplog qw(origin_of_copy);

my $LIMIT = 72;
my $TAB_WIDTH = 8;

# One pass of this over a piece of the text stops only at the lines that may
# be too wide, so that Perl code runs for about a tenth of the lines. After k
# leading tabs a line is at column 8k; a run of 72 - 8k more bytes without a
# tab reaches column 72, and any byte after it makes the line too wide,
# unless it is the CR of a CR LF. A tab after a shorter run makes the line a
# candidate for the exact count. The runs are possessive: a byte given back
# would pass for one past column 72.
my $WIDE_OR_TABBED = do {
  my $pattern = '[^\n]';
  for my $tabs (reverse 0 .. $LIMIT / $TAB_WIDTH - 1) {
    my $run = $LIMIT - $TAB_WIDTH * $tabs;
    $pattern = "(?:\\t$pattern|[^\\t\\n]{1,$run}+[^\\n])";
  }
  qr/^($pattern(?:[^\n]*))/m;
};

# The columns of a line without its newline and without the CR before it,
# for a line with a tab after some other byte.
sub width_of {
  my ($line) = @_;
  my $width = 0;
  my @pieces = split /\t/, $line, -1;
  my $last = pop @pieces;
  for my $piece (@pieces) {
    $width += length $piece;
    $width += $TAB_WIDTH - $width % $TAB_WIDTH;
  }
  return $width + length $last;
}

start_step('pccn');
refuse_arguments('kvrppccn.pl insrcname logname') unless @ARGV == 2;
my ($source, $logname) = @ARGV;
refuse_same_files([$source, $logname]);
open_log($logname);
my ($input, $head_lines) = origin_of_copy($logname, $source);

my ($wide, $lines_before) = (0, 0);
read_pieces($source, sub {
  my ($piece) = @_;
  my ($number, $counted) = ($lines_before + 1, 0);
  while ($$piece =~ /$WIDE_OR_TABBED/g) {
    my $line = $1;
    my $end = pos $$piece;
    my $start = $end - length $line;
    # Only a CR that a newline follows belongs to the line ending.
    chop $line if $end < length $$piece && substr($line, -1) eq "\r";
    my $tabs = $line =~ tr/\t//;
    # Leading tabs alone, the common case, each add 7 columns to their byte.
    my $width = rindex($line, "\t") == $tabs - 1 ? length($line) + ($TAB_WIDTH - 1) * $tabs : width_of($line);
    next if $width <= $LIMIT;
    $number += substr($$piece, $counted, $start - $counted) =~ tr/\n//;
    $counted = $end;
    if ($number > $head_lines) {
      note('KVR5301I', $input, $number - $head_lines, $width);
    } else {
      note('KVR5303I', $input, $width);
    }
    $wide++;
  }
  $lines_before += $$piece =~ tr/\n//;
});
note('KVR5302I', $wide);
finish();
