#!/usr/bin/perl
# Step "Check Byte-order problem": lists the places in the Win32 text of the
# converted source whose result depends on the order of bytes in an integer,
# and, as a reminder, the calls that convert it.
use strict;
use warnings;
use re '/a';
use kvrppcom qw(start_step refuse_arguments open_log note finish read_whole refuse_same_files);
use kvrpplog qw(define_value_from_log);
use kvrppsrc qw(analysis_view);
use kvrppbyt qw(byte_order_findings);

my $DEFAULT_DEFINE = 'WIN32';

start_step('pfle');
refuse_arguments('kvrppfle.pl outsrcname logname') unless @ARGV == 2;
my ($source, $logname) = @ARGV;
refuse_same_files([$source, $logname]);
my $defname = define_value_from_log($logname);
open_log($logname);
if (!defined $defname) {
  note('KVR5006I', $logname, $DEFAULT_DEFINE);
  $defname = $DEFAULT_DEFINE;
}

my $bytes = read_whole($source);
my $text = analysis_view(\$bytes, $defname);
undef $bytes;
my ($faults, $reminders) = (0, 0);
for my $finding (byte_order_findings($text)) {
  my ($line, $id, @values) = @$finding;
  note($id, $source, $line, @values);
  if ($id eq 'KVR5506I') { $reminders++ } else { $faults++ }
}
note('KVR5507I', $faults, $reminders);
finish();
