# The byte-order patterns of the "Check Byte-order problem" step, applied to
# statements of code (comments blanked, literals emptied). Each pattern
# looks for a shape that real code uses to reach the bytes of an integer;
# the near misses of each shape (casts of allocations, single-byte reads,
# bit flags) are left alone.
package kvrppbyt;
use strict;
use warnings;
use re '/a';
use Exporter qw(import);
use kvrppsrc qw(line_of_offset);

our @EXPORT_OK = qw(new_byte_order_checker);

my $QUALIFIERS = qr/(?:(?:const|volatile|unsigned|signed)\s+)*/;
my $WIDE_TYPE = qr/(?:long\s+long|short|int|long|unsigned|signed|u_short|u_int|u_long
  |u_int(?:16|32|64)_t|u?int(?:16|32|64)_t|in_addr_t|WORD|DWORD|UINT|ULONG|LONG|USHORT|SHORT|INT)
  (?:\s+int)?\b/x;
my $BYTE_TYPE = qr/(?:char|u_char|u_int8_t|u?int8_t|BYTE|UCHAR|CHAR)\b/;
my $WIDE_POINTER_CAST = qr/\(\s*$QUALIFIERS$WIDE_TYPE\s*\*\s*\)/;
my $BYTE_POINTER_CAST = qr/\(\s*$QUALIFIERS$BYTE_TYPE\s*\*\s*\)|\(\s*caddr_t\s*\)/;
my $NAME_CHAIN = qr/[A-Za-z_]\w*(?:\s*(?:\.|->)\s*[A-Za-z_]\w*)*/;
# A shift by whole bytes; a literal 1 on its left makes a bit flag instead.
my $BYTE_SHIFT = qr/(?:(?<![\w.])(1[uUlL]*)\s*)?(?:<<|>>)\s*(?:8|16|24|32|40|48|56)\b/;
my $BYTE_SHIFT_COMPANION = qr/&\s*0[xX]0*[fF]{2}(?:00)*\b|\||\[|\(\s*$QUALIFIERS$BYTE_TYPE\s*\)/;
my $ORDER_CALL = qr/\b(htons|htonl|ntohs|ntohl|htonll|ntohll)\s*\(/;

# Binary I/O calls: which argument is the buffer and which the size.
my %IO_ARGUMENTS = (
  read => [1, 2], write => [1, 2], _read => [1, 2], _write => [1, 2],
  fread => [0, 1], fwrite => [0, 1], ReadFile => [1, 2], WriteFile => [1, 2],
);
my $IO_CALL = qr/(?<![.>\w])(read|write|_read|_write|fread|fwrite|ReadFile|WriteFile)\s*\(/;
my $ONE_BYTE = qr/^\s*(?:1|sizeof\s*\(\s*$QUALIFIERS$BYTE_TYPE\s*\))\s*$/;
my $WIDE_SIZE = qr/sizeof\s*\(\s*(?:struct|union)\b|sizeof\s*\(\s*$QUALIFIERS$WIDE_TYPE\s*\)/;

# The top-level arguments of the call whose "(" ends just before $start.
sub call_arguments {
  my ($text, $start) = @_;
  my ($depth, $current, @arguments) = (0, '');
  pos($$text) = $start;
  while ($$text =~ /\G([^(),]*)([(),]?)/gc) {
    my ($run, $mark) = ($1, $2);
    $current .= $run;
    last if $mark eq '' || ($mark eq ')' && $depth-- == 0);
    $depth++ if $mark eq '(';
    if ($mark eq ',' && $depth == 0) {
      push @arguments, $current;
      $current = '';
      next;
    }
    $current .= $mark;
  }
  return (@arguments, $current);
}

sub binary_io_of {
  my ($text) = @_;
  my @hits;
  while ($text =~ /$IO_CALL/g) {
    my ($call, $at, $end) = ($1, $-[0], $+[0]);
    my ($buffer_index, $size_index) = @{ $IO_ARGUMENTS{$call} };
    my @arguments = call_arguments(\$text, $end);
    my ($buffer, $size) = map { $_ // '' } @arguments[$buffer_index, $size_index];
    my $of_variable = $buffer =~ /^\s*(?:(?:$BYTE_POINTER_CAST|\(\s*(?:const\s+)?void\s*\*\s*\))\s*)?&\s*$NAME_CHAIN\s*$/;
    push @hits, [$at, $call] if ($of_variable && $size !~ $ONE_BYTE) || $size =~ $WIDE_SIZE;
    pos($text) = $end;
  }
  return @hits;
}

sub new_byte_order_checker {
  my (%byte_names, @findings, %seen, %reminders, @braces);
  my $found = sub {
    my ($statement, $offset, $id, @values) = @_;
    my $line = line_of_offset($statement, $offset);
    push @findings, [$line, $id, @values] unless $seen{"$line $id"}++;
  };
  # Names declared with a byte type, as variables, members or parameters.
  my $learn_byte_names = sub {
    my ($text) = @_;
    while ($text =~ /\b$BYTE_TYPE\s*([^;(){}]*)/g) {
      for my $declarator (split /,/, $1) {
        $byte_names{$1} = 1 if $declarator =~ /^\s*[*\s]*(?:const\s+)?([A-Za-z_]\w*)/;
      }
    }
  };
  my $is_byte_operand = sub {
    my ($rest) = @_;
    return 1 if $rest =~ /^\s*\(?\s*$BYTE_POINTER_CAST/;
    return 0 unless $rest =~ /^\s*\(?\s*&?\s*($NAME_CHAIN)/;
    my ($last) = $1 =~ /([A-Za-z_]\w*)\s*$/;
    return exists $byte_names{$last};
  };
  my $check_casts = sub {
    my ($statement) = @_;
    my $text = $statement->{text};
    while ($text =~ /$WIDE_POINTER_CAST/g) {
      $found->($statement, $-[0], 'KVR5501I') if $is_byte_operand->(substr($text, $+[0], 256));
    }
    while ($text =~ /(=\s*)?$BYTE_POINTER_CAST\s*&\s*$NAME_CHAIN(\s*\)?\s*[\[+])?/g) {
      $found->($statement, $-[0], 'KVR5501I') if defined $1 || defined $2;
    }
  };
  my $check_shifts = sub {
    my ($statement) = @_;
    my $text = $statement->{text};
    return unless $text =~ $BYTE_SHIFT_COMPANION;
    while ($text =~ /$BYTE_SHIFT/g) {
      next if defined $1;
      $found->($statement, $-[0], 'KVR5505I');
      last;
    }
  };
  my $check_union_member = sub {
    my ($text) = @_;
    my $union = (grep { $_->{union} } @braces)[-1] or return;
    return if $text =~ /[*(]/;
    if ($text =~ /^\s*$QUALIFIERS$BYTE_TYPE[^;]*\[/) { $union->{bytes} = 1 }
    elsif ($text =~ /^\s*$QUALIFIERS$WIDE_TYPE/) { $union->{integer} = 1 }
  };
  my $track_braces = sub {
    my ($statement) = @_;
    my $text = $statement->{text};
    if ($text =~ /\{\s*\z/) {
      my $union = $text =~ /\bunion\b/ ? { union => 1, statement => $statement, at => $-[0] } : {};
      push @braces, $union;
    } elsif ($text =~ /\}\s*\z/) {
      my $closed = pop @braces // return;
      $found->($closed->{statement}, $closed->{at}, 'KVR5502I') if $closed->{bytes} && $closed->{integer};
    } else {
      $check_union_member->($text);
    }
  };
  my $check = sub {
    my ($statement) = @_;
    my $text = $statement->{text};
    return if $text =~ /^\s*#/;
    $learn_byte_names->($text) if $text =~ /$BYTE_TYPE/;
    $check_casts->($statement) if $text =~ /\(\s*[\w\s]+\*?\s*\)/;
    $found->($statement, $_->[0], 'KVR5503I', $_->[1]) for binary_io_of($text);
    if ($text =~ /^(\s*)$QUALIFIERS(?:$WIDE_TYPE|$BYTE_TYPE|_Bool|BOOL|enum\s+\w+)\s*(?:[A-Za-z_]\w*\s*)?:\s*(?:\d+|[A-Za-z_]\w*)\s*[;,]/) {
      $found->($statement, length $1, 'KVR5504I');
    }
    $check_shifts->($statement) if $text =~ /<<|>>/;
    while ($text =~ /$ORDER_CALL/g) {
      my $names = $reminders{ line_of_offset($statement, $-[0]) } //= [];
      push @$names, "$1()" unless grep { $_ eq "$1()" } @$names;
    }
    $track_braces->($statement);
  };
  my $findings = sub {
    push @findings, [$_, 'KVR5506I', join(', ', @{ $reminders{$_} })] for keys %reminders;
    %reminders = ();
    my $order = 0;
    my %rank = map { $_ => $order++ } qw(KVR5501I KVR5502I KVR5503I KVR5504I KVR5505I KVR5506I);
    return sort { $a->[0] <=> $b->[0] || $rank{ $a->[1] } <=> $rank{ $b->[1] } } @findings;
  };
  return { check => $check, findings => $findings };
}

1;
