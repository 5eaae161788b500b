# Character codes for the first step: which code a source is written in, and
# its Shift_JIS form through Encode, refused for any character that has none.
package kvrppcod;
use strict;
use warnings;
use Encode qw(find_encoding FB_QUIET);
use Exporter qw(import);

our @EXPORT_OK = qw(detect_code is_convertible to_shift_jis);

my %ENCODING_OF = ('UTF-8' => 'UTF-8', 'EUC-JP' => 'euc-jp', 'ISO-2022-JP' => '7bit-jis');
my $CP932 = find_encoding('cp932');
my $JIS_SHIFT_JIS = find_encoding('shiftjis');

# One character of each code; a text is in the code when these take it all.
my $EUC_JP_CHARACTER = qr/[\x00-\x7f]+|[\xa1-\xfe][\xa1-\xfe]|\x8e[\xa1-\xdf]|\x8f[\xa1-\xfe][\xa1-\xfe]/;
my $SHIFT_JIS_CHARACTER = qr/[\x00-\x7f\xa1-\xdf]+|[\x81-\x9f\xe0-\xfc][\x40-\x7e\x80-\xfc]/;
my $SHIFT_JIS_DOUBLE = qr/[\x81-\x9f\xe0-\xfc][\x40-\x7e\x80-\xfc]/;
my $JIS_ESCAPE = qr/\e(?:\$[\@B]|\$\(D|\(I)/;

# Removing the characters left to right keeps them aligned for as long as
# they are valid; one byte that is none stays behind. A repeated group over
# the whole text would hit the regex engine's recursion limit instead.
sub is_all {
  my ($bytes, $character) = @_;
  $bytes =~ s/$character//g;
  return $bytes eq '';
}

sub decoded_whole {
  my ($code, $bytes) = @_;
  my $rest = $bytes;
  my $text = find_encoding($ENCODING_OF{$code})->decode($rest, FB_QUIET);
  return (length $rest ? undef : $text, $text);
}

# The share of characters that are rare in Japanese text when the bytes are
# read as EUC-JP (half-width kana, supplementary kanji) or as Shift_JIS
# (half-width kana): valid text in one code often also parses in the other.
sub euc_oddness {
  my ($bytes) = @_;
  my $high = $bytes =~ tr/\x80-\xff//;
  return ($bytes =~ tr/\x8e\x8f//) / $high;
}

sub sjis_oddness {
  my ($bytes) = @_;
  my $high = $bytes =~ tr/\x80-\xff//;
  (my $singles = $bytes) =~ s/$SHIFT_JIS_DOUBLE//g;
  return ($singles =~ tr/\xa1-\xdf//) / $high;
}

# 'ASCII', 'ISO-2022-JP', 'UTF-8', 'EUC-JP' or 'Shift_JIS'; undef when the
# bytes are none of them, or fit EUC-JP and Shift_JIS equally well.
sub detect_code {
  my ($bytes) = @_;
  if ($bytes !~ /[\x80-\xff]/) {
    return 'ASCII' unless $bytes =~ $JIS_ESCAPE;
    return defined((decoded_whole('ISO-2022-JP', $bytes))[0]) ? 'ISO-2022-JP' : undef;
  }
  # Valid UTF-8 is hardly ever an accident; the other two codes overlap.
  return 'UTF-8' if defined((decoded_whole('UTF-8', $bytes))[0]);
  my $euc = is_all($bytes, $EUC_JP_CHARACTER) ? euc_oddness($bytes) : undef;
  my $sjis = is_all($bytes, $SHIFT_JIS_CHARACTER) ? sjis_oddness($bytes) : undef;
  return 'EUC-JP' if defined $euc && (!defined $sjis || $euc < $sjis);
  return 'Shift_JIS' if defined $sjis && (!defined $euc || $sjis < $euc);
  return undef;
}

# Whether a detected code is one that to_shift_jis converts.
sub is_convertible { return exists $ENCODING_OF{ $_[0] // '' }; }

my %FORM_OF;

# The code page 932 form of a character when it has an exact one, else its
# JIS form (the wave dash and the minus sign of EUC-JP text); undef when
# neither gives the same character back, so nothing is ever replaced by a
# look-alike (the copyright sign by "c", the yen sign by a backslash).
sub form_of_character {
  my ($char) = @_;
  return $FORM_OF{$char} if exists $FORM_OF{$char};
  my $form;
  for my $encoding ($CP932, $JIS_SHIFT_JIS) {
    my $rest = $char;
    my $bytes = $encoding->encode($rest, FB_QUIET);
    if ($rest eq '' && $encoding->decode($bytes) eq $char) {
      $form = $bytes;
      last;
    }
  }
  return $FORM_OF{$char} = $form;
}

sub form_of_line {
  my ($line) = @_;
  my $rest = $line;
  my $bytes = $CP932->encode($rest, FB_QUIET);
  return $bytes if $rest eq '' && $CP932->decode($bytes) eq $line;
  $bytes = '';
  for my $char (split //, $line) {
    $bytes .= form_of_character($char) // return undef;
  }
  return $bytes;
}

# The Shift_JIS form of text in a convertible code: (bytes), or (undef, the
# number of the first line that holds a character without such a form).
sub to_shift_jis {
  my ($bytes, $code) = @_;
  my ($text, $decoded) = decoded_whole($code, $bytes);
  return (undef, 1 + ($decoded =~ tr/\n//)) unless defined $text;
  my ($converted, $number) = ('', 0);
  for my $line (split /(?<=\n)/, $text) {
    $number++;
    $converted .= form_of_line($line) // return (undef, $number);
  }
  return ($converted);
}

1;
