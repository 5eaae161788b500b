# Finds the matches of a pattern in a large text from simpler patterns that
# find where a match can begin. A pattern that begins with an alternation
# of words (errno|perror|..., read|write|...) gives the regex engine no
# fixed word to search for, and it then tries every byte of the text: 0.6
# to 4 s on 100 MB. A finder holds one fixed word, which the engine finds
# at the speed of a byte search.
package kvrppscn;
use strict;
use warnings;
use Exporter qw(import);

our @EXPORT_OK = qw(new_start_finder new_match_scanner);

# The finders are run a window of text at a time, in order, so that the
# places kept at once are bounded however often a finder matches.
my $WINDOW = 65536;

# Returns a function that gives, on each call, the places where the
# @finders match in the next window of the text, in order; () at the end.
# Each finder's walk goes on where it stopped: its next match is kept
# (start -1 when there is none left, -2 before the first search).
sub new_start_finder {
  my ($text, @finders) = @_;
  my @found = map { [-2, 0] } @finders;
  my $window_end = 0;
  return sub {
    my @starts;
    while (!@starts && $window_end < length $$text) {
      $window_end += $WINDOW;
      for my $i (0 .. $#finders) {
        push @starts, finder_starts($text, $finders[$i], $found[$i], $window_end);
      }
    }
    return sort { $a <=> $b } @starts;
  };
}

sub finder_starts {
  my ($text, $finder, $next, $window_end) = @_;
  return () if $next->[0] == -1 || $next->[0] >= $window_end;
  my @starts = $next->[0] >= 0 ? ($next->[0]) : ();
  my $resume = pos($$text);
  pos($$text) = $next->[1];
  @$next = (-1, -1);
  while ($$text =~ /$finder/g) {
    my $start = $-[0];
    if ($start >= $window_end) {
      @$next = ($start, pos($$text));
      last;
    }
    push @starts, $start;
  }
  pos($$text) = $resume;
  return @starts;
}

# Returns a function from an offset to the first match of $pattern that
# starts there or later, as m//g from that offset finds it: (start, end,
# captures...), or () when there is none. Offsets must not decrease. Every
# match must begin where one of the @finders matches; the pattern is tried
# only there.
sub new_match_scanner {
  my ($text, $pattern, @finders) = @_;
  # The branch that never matches hides the pattern's own fixed words from
  # the engine, which would otherwise look for them as far as the end of the
  # text wherever the pattern fails.
  my $anchored = qr/\G(?:$pattern|(*FAIL))/;
  my $next_window = new_start_finder($text, @finders);
  my ($taken, @starts) = (0);
  return sub {
    my ($from) = @_;
    # The caller may be in a m//g walk of the same text.
    my $resume = pos($$text);
    while (1) {
      $taken++ while $taken < @starts && $starts[$taken] < $from;
      if ($taken == @starts) {
        (@starts = $next_window->()) or last;
        $taken = 0;
        next;
      }
      pos($$text) = $starts[$taken++];
      next unless $$text =~ /$anchored/gc;
      my @match = ($-[0], $+[0], @{^CAPTURE});
      pos($$text) = $resume;
      return @match;
    }
    pos($$text) = $resume;
    return ();
  };
}

1;
