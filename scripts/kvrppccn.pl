#!/usr/bin/perl
# Step "Check Column length(Over 72)": lists the lines of the intermediate
# source that are wider than 72 columns, tabs expanded to the next multiple
# of 8, so that they can be wrapped before the source meets narrow tools.
use strict;
use warnings;
use kvrppcom qw(start_step refuse_arguments open_log note finish read_lines refuse_same_files);

my $LIMIT = 72;
my $TAB_WIDTH = 8;

sub width_of {
  my ($line) = @_;
  $line =~ s/\r?\n\z//;
  return length $line if index($line, "\t") < 0;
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

my $wide = 0;
read_lines($source, sub {
  my ($line, $number) = @_;
  # A line of at most 9 bytes stays within 72 columns even if all are tabs.
  return if length $line <= 9;
  my $width = width_of($line);
  return if $width <= $LIMIT;
  note('KVR5301I', $source, $number, $width);
  $wide++;
});
note('KVR5302I', $wide);
finish();
