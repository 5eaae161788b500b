# Views of C source for the checking steps: a line split into code, literals
# and comments; the Win32 text of a converted file; statements across lines.
# Text is bytes. Shift_JIS double-byte characters are kept whole inside
# literals and comments, so a second byte 0x5C does not count as a backslash.
package kvrppsrc;
use strict;
use warnings;
use re '/a';
use Exporter qw(import);

our @EXPORT_OK = qw(segments_of_line code_of_line new_win32_filter new_statement_splitter
  line_of_offset backslash_double_bytes);

my $DOUBLE = qr/[\x81-\x9f\xe0-\xfc][\x40-\x7e\x80-\xfc]/;

# What may stand in a literal or a // comment: a backslash escapes the next
# byte, a newline after one continues the construct on the next line.
my %BODY = (
  string       => qr/(?:$DOUBLE|\\\r?\n|\\[\s\S]|[^"\\\n])*+/,
  char         => qr/(?:$DOUBLE|\\\r?\n|\\[\s\S]|[^'\\\n])*+/,
  line_comment => qr/(?:$DOUBLE|\\\r?\n|\\[\s\S]|[^\\\n])*+/,
);
my %CLOSER = (string => '"', char => "'");

# Takes the body of a literal or // comment from pos($$line) on; returns the
# segment and the state for the next line (the kind when a backslash-newline
# continues it, else '').
sub take_body {
  my ($line, $kind) = @_;
  $$line =~ /\G($BODY{$kind})/gc;
  my $body = $1;
  my $closer = $CLOSER{$kind};
  return ([$kind, $body], '') if defined $closer && $$line =~ /\G\Q$closer\E/gc;
  $$line =~ /\G[\s\S]*/gc;
  return ([$kind, $body], $body =~ /\n\z/ ? $kind : '');
}

sub take_block_comment {
  my ($line) = @_;
  return (['comment', $1], '') if $$line =~ m{\G([\s\S]*?)\*/}gc;
  $$line =~ /\G([\s\S]*)/gc;
  return (['comment', $1], 'comment');
}

# Splits one line into [kind, text] segments: 'code', and the bodies (without
# delimiters) of 'string', 'char', 'comment' and 'line_comment'. $state
# carries a construct that is still open at the end of the line.
sub segments_of_line {
  my ($line, $state) = @_;
  my @segments;
  my $segment;
  pos($line) = 0;
  if ($$state eq 'comment') {
    ($segment, $$state) = take_block_comment(\$line);
    push @segments, $segment;
  } elsif ($$state) {
    ($segment, $$state) = take_body(\$line, $$state);
    push @segments, $segment;
  }
  while (!$$state && pos($line) < length $line) {
    if ($line =~ m{\G([^"'/]+)}gc || $line =~ m{\G(/)(?![/*])}gc) {
      $segment = ['code', $1];
    } elsif ($line =~ m{\G/\*}gc) {
      ($segment, $$state) = take_block_comment(\$line);
    } elsif ($line =~ m{\G//}gc) {
      ($segment, $$state) = take_body(\$line, 'line_comment');
    } else {
      $line =~ /\G(["'])/gc;
      ($segment, $$state) = take_body(\$line, $1 eq '"' ? 'string' : 'char');
    }
    push @segments, $segment;
  }
  return @segments;
}

my %STAND_IN = (string => '""', char => "''", comment => ' ', line_comment => ' ');

# The line's code with every comment a blank and every literal emptied, so
# that patterns match neither words in comments nor text in strings.
sub code_of_line {
  my ($line, $state) = @_;
  my $code = '';
  for my $segment (segments_of_line($line, $state)) {
    $code .= $segment->[0] eq 'code' ? $segment->[1] : $STAND_IN{$segment->[0]};
  }
  $code .= "\n" if $line =~ /\n\z/ && $code !~ /\n\z/;
  return $code;
}

# End offsets of the Shift_JIS double-byte characters in $text whose second
# byte is 0x5C, counted from the first byte of $text.
sub backslash_double_bytes {
  my ($text) = @_;
  return () unless $text =~ /[\x81-\x9f\xe0-\xfc]\x5c/;
  my @ends;
  while ($text =~ /\G(?:([\x81-\x9f\xe0-\xfc]\x5c)|$DOUBLE|[^\x81-\x9f\xe0-\xfc]+|[\s\S])/gc) {
    push @ends, pos($text) if defined $1;
  }
  return @ends;
}

# Returns a predicate over code lines (from code_of_line), called for every
# line in order: true for the Win32 text of a converted file. The UNIX part
# of each conditional block, from "#ifndef <defname>" to its "#else" or
# "#endif", is not Win32 text, and neither are those directive lines.
sub new_win32_filter {
  my ($defname) = @_;
  my ($in_unix_part, $depth) = (0, 0);
  return sub {
    my ($code) = @_;
    my ($directive, $operand) = $code =~ /^\s*#\s*(\w+)\s*(\S*)/;
    $directive //= '';
    if (!$in_unix_part) {
      return 1 unless $directive eq 'ifndef' && $operand eq $defname;
      ($in_unix_part, $depth) = (1, 0);
      return 0;
    }
    if ($directive =~ /^if/) {
      $depth++;
    } elsif ($directive eq 'endif') {
      $in_unix_part = 0 if $depth-- == 0;
    } elsif ($directive =~ /^(?:else|elif)\z/ && $depth == 0) {
      $in_unix_part = 0;
    }
    return 0;
  };
}

# Collects code lines into statements, which end at ";", "{" or "}"; a
# preprocessor line is a statement of its own. Each statement goes to the
# callback as { text, offsets, lines }: the text, and for every line in it
# the offset where it starts in the text and its line number.
sub new_statement_splitter {
  my ($callback) = @_;
  my $statement;
  my $emit = sub {
    $callback->($statement) if $statement && $statement->{text} =~ /\S/;
    undef $statement;
  };
  my $add = sub {
    my ($number, $piece) = @_;
    $statement //= { text => '', offsets => [], lines => [] };
    push @{ $statement->{offsets} }, length $statement->{text};
    push @{ $statement->{lines} }, $number;
    $statement->{text} .= $piece;
  };
  return {
    add => sub {
      my ($number, $code) = @_;
      if ($code =~ /^\s*#/) {
        $emit->();
        $add->($number, $code);
        $emit->();
        return;
      }
      while ($code =~ /\G([^;{}]*)([;{}]?)/gc) {
        last if $1 eq '' && $2 eq '';
        $add->($number, $1 . $2);
        $emit->() if $2 ne '';
      }
    },
    finish => sub { $emit->() },
  };
}

# The line number at an offset into a statement's text.
sub line_of_offset {
  my ($statement, $offset) = @_;
  my ($offsets, $lines) = @{$statement}{qw(offsets lines)};
  my ($low, $high) = (0, $#$offsets);
  while ($low < $high) {
    my $middle = ($low + $high + 1) >> 1;
    if ($offsets->[$middle] <= $offset) { $low = $middle } else { $high = $middle - 1 }
  }
  return $lines->[$low];
}

1;
