# Finds the matches of a pattern in a large text from the fixed words a
# match must begin with. The regex engine gets no fixed word to search for
# in an alternation of them (errno|perror|...), and then tries every byte of
# the text; index() finds each word at the speed of memory.
package kvrppscn;
use strict;
use warnings;
use Exporter qw(import);

our @EXPORT_OK = qw(new_word_scanner);

# The words are gathered a window of text at a time, in order, so that the
# places kept at once are bounded however often a word occurs.
my $WINDOW = 65536;

# Returns a function from an offset to the first match of $pattern that
# starts there or later, as m//g from that offset finds it: (start, end,
# captures...), or () when there is none. Offsets must not decrease. Every
# match must begin with one of @words; the pattern is tried only where one
# of them stands.
sub new_word_scanner {
  my ($text, $pattern, @words) = @_;
  # The branch that never matches hides the pattern's own fixed words from
  # the engine, which would otherwise look for them as far as the end of the
  # text wherever the pattern fails.
  my $anchored = qr/\G(?:$pattern|(*FAIL))/;
  my @next = (-2) x @words;
  my ($window_end, @starts) = (0);
  return sub {
    my ($from) = @_;
    # The caller may be in a m//g walk of the same text.
    my $resume = pos($$text);
    my @match;
    while (!@match) {
      shift @starts while @starts && $starts[0] < $from;
      if (!@starts) {
        last if $window_end >= length $$text;
        $window_end = fill_window($text, \@words, \@next, \@starts, $from > $window_end ? $from : $window_end);
        next;
      }
      my $start = shift @starts;
      pos($$text) = $start;
      @match = ($-[0], $+[0], @{^CAPTURE}) if $$text =~ /$anchored/gc;
      $from = $start + 1;
    }
    pos($$text) = $resume;
    return @match;
  };
}

# Puts the places of the words in the window from $window_start in order;
# @$next keeps each word's next place at or after the window (-1: none
# left, -2: not looked for yet), so that no search covers the same text
# twice. Returns the window's end.
sub fill_window {
  my ($text, $words, $next, $starts, $window_start) = @_;
  my $window_end = $window_start + $WINDOW;
  for my $i (0 .. $#$words) {
    $next->[$i] = index($$text, $words->[$i], $window_start) if $next->[$i] == -2 || $next->[$i] >= 0 && $next->[$i] < $window_start;
    while ($next->[$i] >= 0 && $next->[$i] < $window_end) {
      push @$starts, $next->[$i];
      $next->[$i] = index($$text, $words->[$i], $next->[$i] + 1);
    }
  }
  @$starts = sort { $a <=> $b } @$starts;
  return $window_end;
}

1;
