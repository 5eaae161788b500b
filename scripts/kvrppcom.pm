# Shared by the step scripts: their message catalogue and form, the log they
# append to, argument refusal and checked file access.
package kvrppcom;
use strict;
use warnings;
use Exporter qw(import);
use Fcntl qw(O_RDWR O_CREAT O_EXCL);
use IO::Handle;
use kvrppmsg;

our @EXPORT_OK = qw(start_step refuse_arguments open_log note fail finish
  open_input read_pieces read_whole read_bounded write_whole begin_output commit_output
  abandon_output remove_unfinished
  refuse_same_files message_values);

# Every text the scripts print is in the catalogue kvrppmsg made from
# common/messages.txt; group 5 belongs to the scripts.
my %CATALOGUE = map { $_ => $kvrppmsg::MESSAGES{$_}[2] } keys %kvrppmsg::MESSAGES;

my ($tag, $logname, $log);

# The whole format of each message, id and tag put in once: a step may note
# every tenth line of a big file.
my %form;

sub message_form {
  my ($id) = @_;
  return $form{$id} //= do {
    my $format = $CATALOGUE{$id} // die "no message $id\n";
    "$id($tag) $format\n";
  };
}

sub message_text {
  my $id = shift;
  return sprintf(message_form($id), @_);
}

# A message as a terminal may show it: control bytes and DEL, which only a
# name can have brought, written as a backslash and three octal digits, as
# the programs show them; the line end kept, bytes from 0x80 up too. The log
# keeps the bytes as they are.
sub printable {
  my ($text) = @_;
  my $end = $text =~ s/\n\z// ? "\n" : '';
  $text =~ s/([\x00-\x1f\x7f])/sprintf('\\%03o', ord $1)/ge;
  return $text . $end;
}

# Names the step (its four-letter tag) for every message that follows.
sub start_step { ($tag) = @_; %form = (); }

# Ends the step with status 1: the message goes to the log when it is open,
# and always to standard error.
sub fail {
  my $text = message_text(@_);
  remove_unfinished();
  if ($log) {
    print {$log} $text;
    close $log;
    undef $log;
  }
  print STDERR printable($text);
  exit 1;
}

# A command line of the wrong shape names no file that can be trusted, so the
# refusal goes to standard error alone.
sub refuse_arguments {
  my ($usage) = @_;
  fail('KVR5001E', $usage);
}

sub log_broken {
  undef $log;
  print STDERR printable(message_text('KVR5004E', $logname));
  exit 1;
}

# Opens the pipeline's log for appending; every note goes there.
sub open_log {
  ($logname) = @_;
  open($log, '>>', $logname) or do {
    undef $log;
    fail('KVR5002E', $logname);
  };
}

sub note {
  my $id = shift;
  print {$log} sprintf($form{$id} // message_form($id), @_) or log_broken();
}

# Ends the step with status 0 once everything it wrote has reached the log.
sub finish {
  close($log) or log_broken();
  exit 0;
}

# Opens a file for reading bytes, or ends the step.
sub open_input {
  my ($name) = @_;
  open(my $fh, '<:raw', $name) or fail('KVR5002E', $name);
  return $fh;
}

# Calls back with a reference to each piece of the file: whole lines, about
# a megabyte of them, or one longer line; the last line may lack its newline.
# A step that checks lines needs neither a call per line nor the whole file
# in memory. Ends the step on a read error, so a check never passes a file it
# could not read to the end.
my $PIECE_SIZE = 1 << 20;

sub read_pieces {
  my ($name, $callback) = @_;
  my $fh = open_input($name);
  my $text = '';
  while (1) {
    my $from = length $text;
    my $got = read($fh, $text, $PIECE_SIZE, $from);
    fail('KVR5003E', $name) unless defined $got;
    last unless $got;
    # Only the new bytes are searched: looking back over a long line after
    # every megabyte would take time in its length squared.
    next if index($text, "\n", $from) < 0;
    my $end = rindex($text, "\n") + 1;
    my $rest = substr($text, $end);
    substr($text, $end) = '';
    $callback->(\$text);
    $text = $rest;
  }
  $callback->(\$text) if length $text;
  close $fh;
}

# With `check`, it is called with the open handle before anything is read.
sub read_whole {
  my ($name, $check) = @_;
  my $fh = open_input($name);
  $check->($fh) if $check;
  local $/;
  my $bytes = <$fh> // '';
  fail('KVR5003E', $name) if $fh->error;
  close $fh;
  return $bytes;
}

# The whole file, or undef when it holds more than `limit` bytes; never
# more than that is read, so a device or an endless pipe cannot exhaust
# memory.
sub read_bounded {
  my ($name, $limit) = @_;
  my $fh = open_input($name);
  my $bytes = '';
  while (length $bytes <= $limit) {
    my $got = read($fh, $bytes, $limit + 1 - length $bytes, length $bytes);
    fail('KVR5003E', $name) unless defined $got;
    last unless $got;
  }
  close $fh;
  return length $bytes > $limit ? undef : $bytes;
}

# Where the system has it: a link planted at the new name is refused, never
# written through.
my $NO_FOLLOW = eval { Fcntl::O_NOFOLLOW() } // 0;

# Files being written under a unique name beside their target: temporary
# name to target. Removed when the step fails or ends by a signal.
my %unfinished;

sub remove_unfinished {
  unlink keys %unfinished;
  %unfinished = ();
}

# A file the step writes: a new private file under a unique name beside
# `name`, opened raw for reading and writing; commit_output puts it in
# place. Whatever lies at `name` meanwhile (a link too) is only replaced.
sub begin_output {
  my ($name) = @_;
  for (1 .. 100) {
    my $temporary = sprintf('%s.%08x', $name, int rand 0xffffffff);
    if (sysopen(my $fh, $temporary, O_RDWR | O_CREAT | O_EXCL | $NO_FOLLOW, 0600)) {
      binmode $fh;
      $unfinished{$temporary} = $name;
      return ($fh, $temporary);
    }
    last unless $!{EEXIST};
  }
  fail('KVR5002E', $name);
}

# Closes the file (a failed flush fails the step) and renames it over its
# target.
sub commit_output {
  my ($fh, $temporary) = @_;
  my $name = $unfinished{$temporary};
  close($fh) or fail('KVR5004E', $name);
  rename($temporary, $name) or fail('KVR5004E', $name);
  delete $unfinished{$temporary};
}

# Gives up a file begun, removing it.
sub abandon_output {
  my ($fh, $temporary) = @_;
  close $fh;
  unlink $temporary;
  delete $unfinished{$temporary};
}

sub write_whole {
  my ($name, @parts) = @_;
  my ($fh, $temporary) = begin_output($name);
  print {$fh} @parts or fail('KVR5004E', $name);
  commit_output($fh, $temporary);
}

sub is_same_file {
  my ($a, $b) = @_;
  return 1 if $a eq $b;
  my @first = stat $a or return 0;
  my @second = stat $b or return 0;
  return $first[1] != 0 && $first[0] == $second[0] && $first[1] == $second[1];
}

# Refuses pairs of names for one file (a step would overwrite or append to
# what it reads); each pair is [first, second].
sub refuse_same_files {
  for my $pair (@_) {
    fail('KVR5005E', @$pair) if is_same_file(@$pair);
  }
}

# The values of a message of step `tag` that `line` is, or none.
sub message_values {
  my ($id, $step_tag, $line) = @_;
  my $pattern = quotemeta("$id($step_tag) $CATALOGUE{$id}");
  $pattern =~ s/\\%s/(.*?)/g;
  $pattern =~ s/\\%d/(-?\\d+)/g;
  return $line =~ /\A$pattern\z/ ? ($1, $2, $3, $4) : ();
}

1;
