#!/usr/bin/perl
# Step "Convert char. code & Add history comments": writes the source in
# Shift_JIS, the code page Win32 compilers read, to the intermediate file,
# headed by a history comment when a history file is given, and lists the
# double-byte characters whose second byte a compiler would take for a
# backslash. Nothing is ever replaced silently: text that cannot be converted
# whole is copied unchanged, with a note saying why.
use strict;
use warnings;
use re '/a';
use POSIX qw(strftime);
use File::Spec;
use kvrppcom qw(start_step refuse_arguments open_log note fail finish read_whole read_bounded write_whole
  begin_output commit_output abandon_output remove_unfinished refuse_same_files);
use kvrpprun qw(run_command);
use kvrppcod qw(detect_code is_convertible to_shift_jis);
use kvrppsrc qw(each_lexeme new_line_index backslash_double_bytes);

my $USAGE = 'kvrppadh.pl insrcname tempfile logname scratchfile [histfile] [-k nkfabspath]';
# Tried in this order when no -k command is given; Encode when neither runs.
my @DEFAULT_COMMANDS = ('nkf32', 'nkf');
# Keeps half-width katakana as they are, as Encode does: a look-alike in
# their place would change the program's strings.
my @DEFAULT_OPTIONS = ('-x');
# A history file is a few lines; a bound keeps a device from exhausting memory.
my $HISTORY_LIMIT = 1 << 20;

# A program found along PATH, by absolute name; empty and relative entries
# are skipped so that the current directory never supplies one.
sub find_on_path {
  my ($name) = @_;
  my @names = $^O eq 'MSWin32' ? ("$name.exe", $name) : ($name);
  for my $directory (File::Spec->path) {
    next unless $directory ne '' && File::Spec->file_name_is_absolute($directory);
    for my $candidate (map { File::Spec->catfile($directory, $_) } @names) {
      return $candidate if -f $candidate && -x _;
    }
  }
  return undef;
}

sub status_text {
  my ($status) = @_;
  return 'killed by signal ' . ($status & 127) if $status & 127;
  return 'status ' . ($status >> 8);
}

# Runs COMMAND [OPTIONS] -s INPUT, the convention of the kanji filters, with
# standard output to the scratch file and without a shell; undef when it
# cannot run.
sub run_converter {
  my ($command, $options, $input, $scratch) = @_;
  my ($output, $temporary) = begin_output($scratch);
  my $status = run_command($output, \&remove_unfinished, $command, @$options, '-s', $input);
  if (!defined $status) {
    abandon_output($output, $temporary);
    return undef;
  }
  fail('KVR5152E', $command, status_text($status)) if $status != 0;
  seek($output, 0, 0) or fail('KVR5003E', $scratch);
  my $converted = do { local $/; <$output> } // '';
  fail('KVR5003E', $scratch) if $output->error;
  commit_output($output, $temporary);
  return $converted;
}

sub convert_externally {
  my ($command, $bytes, $input, $scratch) = @_;
  my $converted = run_converter($command, [], $input, $scratch);
  fail('KVR5151E', $command) unless defined $converted;
  my ($given, $got) = ($bytes =~ tr/\n//, $converted =~ tr/\n//);
  fail('KVR5153E', $command, $got, $given) if $given != $got;
  return $converted;
}

# The Shift_JIS text and the name of what converted it; -k, then the default
# commands, then Encode, whose result the caller has already.
sub convert {
  my ($bytes, $encoded, $command, $input, $scratch) = @_;
  return (convert_externally($command, $bytes, $input, $scratch), $command) if defined $command;
  for my $name (@DEFAULT_COMMANDS) {
    my $path = find_on_path($name) // next;
    my $converted = run_converter($path, \@DEFAULT_OPTIONS, $input, $scratch) // next;
    my ($given, $got) = ($bytes =~ tr/\n//, $converted =~ tr/\n//);
    fail('KVR5153E', $path, $got, $given) if $given != $got;
    return ($converted, $path);
  }
  return ($encoded, 'Encode');
}

# The text for T1 and whether it is Shift_JIS, after the note on its code
# (which names T1, the file the later steps' findings are about).
sub shift_jis_text {
  my ($bytes, $command, $input, $temp, $scratch) = @_;
  my $code = detect_code($bytes);
  if (!defined $code) {
    note('KVR5104I', $input, $temp);
    return ($bytes, 0);
  }
  if ($code eq 'ASCII' || $code eq 'Shift_JIS') {
    note($code eq 'ASCII' ? 'KVR5101I' : 'KVR5102I', $input, $temp);
    return ($bytes, 1);
  }
  my ($encoded, $bad_line) = to_shift_jis($bytes, $code);
  if (!defined $encoded) {
    note('KVR5105I', $input, $bad_line, $code, $temp);
    return ($bytes, 0);
  }
  my ($converted, $by) = convert($bytes, $encoded, $command, $input, $scratch);
  note('KVR5103I', $input, $code, $by, $temp);
  return ($converted, 1);
}

sub comment_safe {
  my ($text) = @_;
  $text =~ s{\*/}{* /}g;
  return $text;
}

# One block comment with the date, the input's name and the history lines,
# in Shift_JIS where they can be, ending lines as the source does.
sub history_comment {
  my ($input, $history, $newline) = @_;
  my $code = detect_code($history);
  if (is_convertible($code)) {
    my ($encoded) = to_shift_jis($history, $code);
    $history = $encoded if defined $encoded;
  }
  my @lines = ('/*', ' * Conversion date: ' . strftime('%Y-%m-%d', localtime),
    ' * Original file  : ' . comment_safe($input));
  push @lines, map { s/\s+\z//r } map { ' * ' . comment_safe($_) } split /\r?\n/, $history;
  push @lines, ' */';
  return (join('', map { "$_$newline" } @lines), scalar @lines);
}

# Notes each line where a double-byte character ending in 0x5C would act as
# a backslash to a compiler that does not know the code page: at the end of
# a // comment (the next line joins it), or inside a literal.
sub report_backslash_bytes {
  my ($text, $input) = @_;
  return 0 unless $text =~ /[\x81-\x9f\xe0-\xfc]\x5c/;
  my $line_of = new_line_index(\$text);
  my %noted;
  my $note_once = sub {
    my ($line, $id, @values) = @_;
    note($id, $input, $line, @values) unless $noted{$line}{$id}++;
  };
  each_lexeme(\$text, sub {
    my ($kind, $lexeme, $offset) = @_;
    return if $kind eq 'comment' || $lexeme !~ /[\x81-\x9f\xe0-\xfc]\x5c/;
    my @ends = backslash_double_bytes($lexeme) or return;
    if ($kind eq 'line_comment') {
      (my $bare = $lexeme) =~ s/\r\z//;
      return unless $ends[-1] == length $bare && substr($text, $offset + length $lexeme, 1) eq "\n";
      $note_once->($line_of->($offset + $ends[-1] - 1), 'KVR5106I');
      return;
    }
    my $what = $kind eq 'string' ? 'string' : 'character';
    $note_once->($line_of->($offset + $_ - 1), 'KVR5107I', $what) for @ends;
  });
  return scalar keys %noted;
}

# A caller that listed the input (portun-tree) names the file it saw as
# DEVICE:INODE: a link or another file put at its name since is not
# converted. Where stat gives no inode (Windows), there is nothing to compare.
sub check_expected_input {
  my ($fh, $name) = @_;
  my $expected = $ENV{PORTUN_EXPECTED_INPUT};
  return unless defined $expected && length $expected;
  my ($device, $inode) = stat $fh;
  return unless $inode;
  fail('KVR5155E', $name) unless $expected eq "$device:$inode";
}

start_step('padh');
my @arguments = @ARGV;
my $command;
(undef, $command) = splice(@arguments, -2) if @arguments >= 6 && $arguments[-2] eq '-k';
refuse_arguments($USAGE) unless @arguments == 4 || @arguments == 5;
my ($input, $temp, $logname, $scratch, $histfile) = @arguments;
my @written = ($temp, $scratch);
refuse_same_files(map { [$_, $logname] } $input, @written, $histfile // ());
open_log($logname);
refuse_same_files(map { my $w = $_; map { [$_, $w] } $input, $histfile // () } @written);
refuse_same_files([$temp, $scratch]);

my $bytes = read_whole($input, sub { check_expected_input($_[0], $input) });
my $history;
if (defined $histfile) {
  $history = read_bounded($histfile, $HISTORY_LIMIT) // fail('KVR5154E', $histfile);
}
my ($text, $is_shift_jis) = shift_jis_text($bytes, $command, $input, $temp, $scratch);
my ($head, $head_lines) = ('', 0);
if (defined $history) {
  ($head, $head_lines) = history_comment($input, $history, $bytes =~ /\A[^\n]*\r\n/ ? "\r\n" : "\n");
  note('KVR5108I', $head_lines, $histfile, $temp);
}
write_whole($temp, $head, $text);
note('KVR5109I', $is_shift_jis ? report_backslash_bytes($text, $input) : 0);
finish();
