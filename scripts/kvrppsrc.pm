# Views of C source for the checking steps, over the whole text at once so
# that the regex engine, not a Perl loop, walks the bytes: code without
# comments and literal contents, the Win32 text of a converted file, and the
# statement and line around an offset. Every view keeps every newline, so
# offsets give the line numbers of the file read.
# Text is bytes. Shift_JIS double-byte characters are kept whole inside
# literals and comments, so a second byte 0x5C does not count as a backslash.
package kvrppsrc;
use strict;
use warnings;
use re '/a';
use Exporter qw(import);

our @EXPORT_OK = qw(each_code_word analysis_view new_line_index new_statement_cursor
  previous_statement text_before each_lexeme backslash_double_bytes);

my $LEAD = '\x81-\x9f\xe0-\xfc';
my $DOUBLE = qr/[$LEAD][\x40-\x7e\x80-\xfc]/;
# One step inside a literal or // comment that is no plain byte: a
# double-byte character, an escape, a continued line or a lone lead byte.
my $SPECIAL = qr/$DOUBLE|\\\r?\n|\\[\s\S]|[$LEAD]/;

# A comment or literal; a backslash escapes the next byte, a newline after
# one continues the construct. A literal without its closing quote ends at
# the newline, as compilers recover. Runs of plain bytes are taken whole and
# nothing is given back, so the engine looks at each byte once: a byte-wise
# alternation here made the views many times slower.
my $LEXEME = qr{
    /\*[^*]*+(?:\*(?!/)[^*]*+)*+(?:\*/|\z)
  | //[^\\\n$LEAD]*+(?:$SPECIAL[^\\\n$LEAD]*+)*+
  | "[^"\\\n$LEAD]*+(?:$SPECIAL[^"\\\n$LEAD]*+)*+"?
  | '[^'\\\n$LEAD]*+(?:$SPECIAL[^'\\\n$LEAD]*+)*+'?
}x;

my %KIND_OF = ('/*' => 'comment', '//' => 'line_comment', '"' => 'string', "'" => 'char');

sub kind_of { return $KIND_OF{ substr($_[0], 0, 1) eq '/' ? substr($_[0], 0, 2) : substr($_[0], 0, 1) }; }

# Calls back with the kind ('comment', 'line_comment', 'string', 'char'), the
# lexeme's text and its offset, for every comment and literal in the text.
sub each_lexeme {
  my ($text, $callback) = @_;
  while ($$text =~ /$LEXEME/g) {
    $callback->(kind_of($&), $&, $-[0]);
  }
}

# What stands for a lexeme in the code view, by its first byte.
my %STAND_IN = ('"' => '""', "'" => "''", '/' => ' ');

# Calls back with the offset of every place where $name stands as a whole
# word outside comments and literals. Only the places where the name occurs
# at all are looked up among the lexemes, and the lexemes are read only as
# far as the last of them, so a text without the name costs one search.
sub each_code_word {
  my ($text, $name, $callback) = @_;
  my $word = qr/(?<![A-Za-z0-9_])\Q$name\E(?![A-Za-z0-9_])/;
  my ($lexeme_start, $lexeme_end, $from) = (-1, 0, 0);
  while (1) {
    pos($$text) = $from;
    last unless $$text =~ /$word/g;
    my $at = $-[0];
    $from = $+[0];
    while ($lexeme_end <= $at) {
      pos($$text) = $lexeme_end;
      ($lexeme_start, $lexeme_end) = $$text =~ /$LEXEME/g ? ($-[0], $+[0]) : (length $$text, 1 + length $$text);
    }
    $callback->($at) if $at < $lexeme_start;
  }
}

# Turns the text into its code view in place: every comment a blank and
# every literal emptied, so that patterns match neither words in comments
# nor text in strings. In place, a large file is held once, not twice.
# The first byte is taken by a capture in a look-ahead: reading it from $&
# copied every lexeme once more.
sub blank_lexemes {
  my ($text) = @_;
  $$text =~ s{(?=(["'/]))$LEXEME}{ $STAND_IN{$1} . ("\n" x ($& =~ tr/\n//)) }ge;
}

sub is_unix_part_end {
  my ($directive, $depth) = @_;
  if (substr($directive, 0, 2) eq 'if') { $$depth++; return 0 }
  return ($directive eq 'endif' && $$depth-- == 0) || (($directive eq 'else' || $directive eq 'elif') && $$depth == 0);
}

# The directive patterns begin at the "#" and hold no fixed word: the
# engine would look for one as far as the end of the text wherever the
# line does not match. They are written out in the loops, which run for
# every preprocessor line: a sub call or a pattern held in a variable costs
# more there than the rest of the line's work.

# Cuts the UNIX part that begins at $start: the line just past the one of
# its "#else", "#elif" or "#endif", or the end of the text. Only a
# directive that begins with "e" or "i" can nest or end it.
sub unix_part_end {
  my ($text, $start) = @_;
  my ($depth, $at) = (0, $start);
  while (($at = index($$text, '#', $at + 1)) >= 0) {
    my $line_start = rindex($$text, "\n", $at - 1) + 1;
    my $line_end = index($$text, "\n", $at);
    $line_end = length $$text if $line_end < 0;
    my $first = substr($$text, $at + 1, 1);
    pos($$text) = $at;
    if (($first eq 'e' || $first eq 'i' || $first eq ' ' || $first eq "\t")
      && ($line_start == $at || substr($$text, $line_start, $at - $line_start) =~ /\A[ \t]*\z/)
      && $$text =~ /\G#[ \t]*(\w+)/gc && is_unix_part_end($1, \$depth)) {
      return $line_end < length $$text ? $line_end + 1 : $line_end;
    }
    $at = $line_end;
  }
  return length $$text;
}

# The analysis view of a source text, which is turned into its code view on
# the way: the UNIX part of each conditional block (from "#ifndef
# <defname>" to its "#else" or "#endif", those lines included) reduced to
# its newlines, leaving the Win32 text of a converted file; there every
# preprocessor line ends a statement, as ";", "{" and "}" do, so that
# statements never run through one, and the header names of #include lines
# are gone (errno.h names no errno). The lines are found from their "#",
# which is rare in C, and not by trying every line start.
sub analysis_view {
  my ($text, $defname) = @_;
  blank_lexemes($text);
  my ($view, $copied, $at) = ('', 0, 0);
  while (($at = index($$text, '#', $at)) >= 0) {
    my $line_start = $at == 0 || substr($$text, $at - 1, 1) eq "\n" ? $at : rindex($$text, "\n", $at - 1) + 1;
    my $line_end = index($$text, "\n", $at);
    $line_end = length $$text if $line_end < 0;
    my ($first, $head_end) = (substr($$text, $at + 1, 1), $line_end);
    my $is_include = $first eq 'i' && substr($$text, $at + 1, 7) eq 'include';
    if ($line_start == $at && $is_include && index("\0 <\"\t", substr($$text, $at + 8, 1)) > 0) {
      $head_end = $at + 8;
    } elsif ($line_start != $at || $first eq ' ' || $first eq "\t" || $is_include || ($first eq 'i' && substr($$text, $at + 1, 6) eq 'ifndef')) {
      # The others cannot be an #ifndef or an #include.
      ($at = $line_end + 1, next) if $line_start != $at && substr($$text, $line_start, $at - $line_start) !~ /\A[ \t]*\z/;
      pos($$text) = $at;
      if ($$text =~ /\G#[ \t]*(\w+)[ \t]*(\S*)/gc) {
        if ($1 eq 'ifndef' && $2 eq $defname) {
          my $end = unix_part_end($text, $at);
          $view .= substr($$text, $copied, $line_start - $copied) . ("\n" x (substr($$text, $line_start, $end - $line_start) =~ tr/\n//));
          ($copied, $at) = ($end, $end);
          next;
        }
        $head_end = $+[1] if $1 eq 'include';
      }
    }
    $view .= substr($$text, $copied, $head_end - $copied) . ';';
    ($copied, $at) = ($line_end, $line_end + 1);
  }
  $view .= substr($$text, $copied);
  return \$view;
}

my $LINE_BLOCK = 4096;

# Maps offsets in a text to line numbers. It keeps the newline count of
# every block of the text up to the furthest offset asked for, not the start
# of every line: that array took as long to build as the whole check.
sub new_line_index {
  my ($text) = @_;
  my @newlines_before = (0);
  return sub {
    my ($offset) = @_;
    my $block = int($offset / $LINE_BLOCK);
    while ($#newlines_before < $block) {
      my $last = $#newlines_before;
      push @newlines_before, $newlines_before[$last] + (substr($$text, $last * $LINE_BLOCK, $LINE_BLOCK) =~ tr/\n//);
    }
    my $from = $block * $LINE_BLOCK;
    return 1 + $newlines_before[$block] + (substr($$text, $from, $offset - $from) =~ tr/\n//);
  };
}

# The text before an offset, at most $length bytes of it.
sub text_before {
  my ($text, $offset, $length) = @_;
  my $from = $offset > $length ? $offset - $length : 0;
  return substr($$text, $from, $offset - $from);
}

sub last_terminator_in {
  my ($piece) = @_;
  my $last = -1;
  for my $mark (';', '{', '}') {
    my $at = rindex($piece, $mark);
    $last = $at if $at > $last;
  }
  return $last;
}

# Returns a function from an offset to the statement holding it: (start,
# end), end just past its terminator or at the end of the text. Offsets
# must come in increasing order; then every byte is looked at a bounded
# number of times in all, however long the statements and however many
# offsets fall into one.
sub new_statement_cursor {
  my ($text) = @_;
  my ($start, $end) = (0, 0);
  return sub {
    my ($offset) = @_;
    return ($start, $end) if $offset < $end;
    my $last = last_terminator_in(substr($$text, $end, $offset - $end));
    $start = $last >= 0 ? $end + $last + 1 : $end;
    my $resume = pos($$text);
    pos($$text) = $offset;
    $end = $$text =~ /[;{}]/g ? $+[0] : length $$text;
    pos($$text) = $resume;
    return ($start, $end);
  };
}

# Statements are short: a walk back looks at this many bytes first, and at
# the whole reach only when they hold no terminator.
my $NEAR_REACH = 256;

# The statement before the one that starts at $start: (start, end), or ()
# at the start of the text. A statement longer than $reach bytes is cut to
# its last $reach bytes, which bounds the work of a walk back.
sub previous_statement {
  my ($text, $start, $reach) = @_;
  return () if $start <= 0;
  for my $length ($reach > $NEAR_REACH ? ($NEAR_REACH, $reach) : $reach) {
    my $before = text_before($text, $start - 1, $length);
    my $last = last_terminator_in($before);
    return ($start - 1 - length($before) + $last + 1, $start) if $last >= 0 || $length == $reach || length($before) < $length;
  }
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

1;
