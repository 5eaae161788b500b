#!/usr/bin/perl
# Step "Check Byte-order problem": lists the places in the Win32 text of the
# converted source whose result depends on the order of bytes in an integer,
# and, as a reminder, the calls that convert it.
use strict;
use warnings;
use re '/a';
use kvrppcom qw(start_step refuse_arguments open_log note finish read_lines refuse_same_files
  define_value_from_log);
use kvrppsrc qw(code_of_line new_win32_filter new_statement_splitter line_of_offset);
use kvrppbyt qw(new_byte_order_checker);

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

my $checker = new_byte_order_checker();
my $is_win32 = new_win32_filter($defname);
my $splitter = new_statement_splitter($checker->{check});
my $state = '';
read_lines($source, sub {
  my ($line, $number) = @_;
  my $code = code_of_line($line, \$state);
  $splitter->{add}->($number, $code) if $is_win32->($code);
});
$splitter->{finish}->();

my ($faults, $reminders) = (0, 0);
for my $finding ($checker->{findings}->()) {
  my ($line, $id, @values) = @$finding;
  note($id, $source, $line, @values);
  if ($id eq 'KVR5506I') { $reminders++ } else { $faults++ }
}
note('KVR5507I', $faults, $reminders);
finish();
