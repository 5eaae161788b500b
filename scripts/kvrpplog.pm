# The PORTUN log's line shapes as the scripts, the benchmark and the tests
# read them: the header's labels, the conversion lines and their categories,
# the converter's statistics and the history note. The programs have the
# same shapes in common/portun_log; a test holds the two together.
package kvrpplog;
use strict;
use warnings;
use Exporter qw(import);
use kvrppcom ();

our @EXPORT_OK = qw(%HEADER_LABEL @CATEGORY_WORDS FIRST_LINE_HEAD STATISTICS_HEAD
  header_value conversion_of statistics_in format_statistics history_note_lines
  define_value_from_log origin_of_copy);

use constant FIRST_LINE_HEAD => 'PORTUN Version ';
use constant STATISTICS_HEAD => 'Input File : ';

# Each label with its colon and blank is 15 wide, so values share a column.
our %HEADER_LABEL = (
  start_time => 'Start Time   : ',
  define_value => 'Define Value : ',
  input_file => 'Input File   : ',
  output_file => 'Output File  : ',
  log_file => 'Log File     : ',
  history_file => 'History File : ',
  comment_file => 'Comment File : ',
  code_command => 'code conv cmd: ',
  end_time => 'End Time     : ',
);

# In the order reports list them; the last is the blank word of a kind the
# converter does not name.
our @CATEGORY_WORDS = ('FUNC-NAME-CONVERT ', 'VAR-NAME-CONVERT  ', 'FUNC-ARG-CONVERT  ', 'SPECIAL-CONVERT   ',
  'HEADER-CONVERT    ', 'HEADER-DELETE     ', 'HEADER-ADD        ', 'SHOULD-BE-MODIFIED', ' ' x 18);
my %IS_CATEGORY_WORD = map { $_ => 1 } @CATEGORY_WORDS;

# The value after the label of `field` on `line` (no newline), or undef.
sub header_value {
  my ($line, $field) = @_;
  my $label = $HEADER_LABEL{$field} // die "no header label $field\n";
  return substr($line, 0, length $label) eq $label ? substr($line, length $label) : undef;
}

# (output line, padded category word, name) of one conversion line (no
# newline), or the empty list.
sub conversion_of {
  my ($line) = @_;
  return () unless $line =~ /\Aline +(\d+): (.{18}) (.*)\z/s;
  my ($number, $word, $name) = ($1, $2, $3);
  return () unless $IS_CATEGORY_WORD{$word} && index($line, sprintf('line %8d: ', $number)) == 0;
  return ($number, $word, $name);
}

sub format_statistics {
  my ($input, $output, $converted, $percent) = @_;
  return sprintf("Input File : %8d lines\nOutput File: %8d lines\nConverted  : %8d lines, %8d%%\n",
    $input, $output, $converted, $percent);
}

# Every statistics block of `text` (a log, LF or CR LF), each exactly in the
# converter's form, as hashes of input_lines, output_lines, converted_lines
# and percent.
sub statistics_in {
  my ($text) = @_;
  (my $plain = $text) =~ s/\r\n/\n/g;
  my @found;
  while ($plain =~ /^(Input File : +(\d+) lines\nOutput File: +(\d+) lines\nConverted  : +(\d+) lines, +(\d+)%\n)/mg) {
    next unless $1 eq format_statistics($2, $3, $4, $5);
    push @found, {input_lines => $2, output_lines => $3, converted_lines => $4, percent => $5};
  }
  return @found;
}

# The history comment's line count and the file it heads, from a history
# note of step `tag` (the whole line, no newline); the empty list otherwise.
sub history_note_lines {
  my ($line, $tag) = @_;
  my ($lines, undef, $head_of) = kvrppcom::message_values('KVR5108I', $tag, $line);
  return defined $head_of ? ($lines, $head_of) : ();
}

# The define value the driver recorded in the log header; undef when the log
# has no header line for it. Only the head of the log is read: the header
# is short, and a log may be long or endless (a device).
sub define_value_from_log {
  my ($name) = @_;
  open(my $fh, '<:raw', $name) or return undef;
  defined read($fh, my $head, 65536) or return undef;
  close $fh;
  for my $line (split /\n/, $head) {
    last if $line =~ /^\r?\z/;
    $line =~ s/\r\z//;
    my $value = header_value($line, 'define_value');
    return $value if defined $value;
  }
  return undef;
}

# Steps 2 and 4 read the copy of the input that step 1 wrote, headed by the
# history comment when there is one; the copy is gone after the run. When
# the log shows step 1 writing `source`, returns the input's name from the
# log header and the lines of the history comment before the input's first
# line, so that findings name the input with its own lines; otherwise
# `source` itself and 0. Only the log's head is read (as for the define
# value), up to step 1's notes on the lines.
sub origin_of_copy {
  my ($logname, $source) = @_;
  open(my $fh, '<:raw', $logname) or return ($source, 0);
  defined read($fh, my $head, 65536) or return ($source, 0);
  close $fh;
  my ($input, $written, $head_lines) = (undef, 0, 0);
  for my $line (split /\r?\n/, $head) {
    $input //= header_value($line, 'input_file');
    for my $id (qw(KVR5101I KVR5102I KVR5103I KVR5104I KVR5105I)) {
      my @values = grep { defined } kvrppcom::message_values($id, 'padh', $line);
      $written = 1 if @values && $values[-1] eq $source;
    }
    my ($lines, $head_of) = history_note_lines($line, 'padh');
    $head_lines = $lines if defined $head_of && $head_of eq $source;
    last if $line =~ /^KVR510[679]I\(padh\) /;
  }
  return $written && defined $input ? ($input, $head_lines) : ($source, 0);
}

1;
