# The byte-order patterns of the "Check Byte-order problem" step, applied to
# the analysis view of the Win32 text (comments blanked, literals emptied).
# Each looks for a shape that real code uses to reach the bytes of an
# integer, and leaves its near misses alone: casts of allocations and of
# untyped pointers, single-byte reads, bit flags, byte copies.
package kvrppbyt;
use strict;
use warnings;
use re '/a';
use Exporter qw(import);
use kvrppsrc qw(new_line_index new_statement_cursor text_before);
use kvrppscn qw(new_start_finder new_match_scanner);

our @EXPORT_OK = qw(byte_order_findings);

my $QUALIFIERS = qr/(?:(?:const|volatile|unsigned|signed)\s+)*/;
my $WIDE_TYPE = qr/(?:long\s+long|short|int|long|unsigned|signed|u_short|u_int|u_long
  |u_int(?:16|32|64)_t|u?int(?:16|32|64)_t|in_addr_t|WORD|DWORD|UINT|ULONG|LONG|USHORT|SHORT|INT)
  (?:\s+int)?\b/x;
my $BYTE_TYPE = qr/(?:char|u_char|u_int8_t|u?int8_t|BYTE|UCHAR|CHAR)\b/;
my @BYTE_TYPE_FINDERS = (qr/\b(?:u_)?char\b/, qr/\b(?:u_?)?int8_t\b/, qr/\bBYTE\b/, qr/\bU?CHAR\b/);
my $BYTE_POINTER_CAST = qr/\(\s*$QUALIFIERS$BYTE_TYPE\s*\*\s*\)|\(\s*caddr_t\s*\)/;
# The head of a pointer cast, from its "(" up to its "*)": the type.
my $CAST_HEAD = qr/^\(\s*($QUALIFIERS(?:$WIDE_TYPE|$BYTE_TYPE))\s*\z/;
my $NAME_CHAIN = qr/[A-Za-z_]\w*(?:\s*(?:\.|->)\s*[A-Za-z_]\w*)*/;
my $BIT_FIELD_TYPE = qr/$QUALIFIERS(?:$WIDE_TYPE|$BYTE_TYPE|_Bool|BOOL|enum\s+\w+)/;
# One pattern for each direction: each begins with a fixed word, which the
# engine finds at the speed of a byte search; "<<|>>" made it look at every
# byte for one of the two.
my @BYTE_SHIFTS = map { qr/\Q$_\E\s*(?:8|16|24|32|40|48|56)\b/ } '<<', '>>';
# What stands left of a shift that makes a bit flag instead: a literal 1.
my $BIT_FLAG_HEAD = qr/(?:^|[^\w.])1[uUlL]*\s*\z/;
my $BYTE_SHIFT_COMPANION = qr/&\s*0[xX]0*[fF]{2}(?:00)*\b|\||\[|\(\s*$QUALIFIERS$BYTE_TYPE\s*\)/;
my $ORDER_CALL = qr/\b(htons|htonl|ntohs|ntohl|htonll|ntohll)\s*\(/;
my @ORDER_CALL_FINDERS = (qr/\bhton/, qr/\bntoh/);
# Longer than any real argument list, declaration head or union body;
# bounds the work that a malformed file can cause.
my $ARGUMENTS_REACH = 4096;
my $HEAD_REACH = 256;

# Binary I/O calls: which argument is the buffer and which the size.
my %IO_ARGUMENTS = (
  read => [1, 2], write => [1, 2], _read => [1, 2], _write => [1, 2],
  fread => [0, 1], fwrite => [0, 1], ReadFile => [1, 2], WriteFile => [1, 2],
);
my $IO_CALL = qr/\b(read|write|_read|_write|fread|fwrite|ReadFile|WriteFile)\s*\(/;
my @IO_CALL_FINDERS = (qr/\b(?:_|f)?read\s*\(/, qr/\b(?:_|f)?write\s*\(/, qr/\b(?:Read|Write)File\s*\(/);
my $ONE_BYTE = qr/^\s*(?:1|sizeof\s*\(\s*$QUALIFIERS$BYTE_TYPE\s*\))\s*$/;
my $WIDE_SIZE = qr/sizeof\s*\(\s*(?:struct|union)\b|sizeof\s*\(\s*$QUALIFIERS$WIDE_TYPE\s*\)/;
my $ADDRESS_OF_VARIABLE = qr/^\s*(?:(?:$BYTE_POINTER_CAST|\(\s*(?:const\s+)?void\s*\*\s*\))\s*)?&\s*$NAME_CHAIN\s*$/;

# The top-level arguments of a call, from the text just after its "(", and
# the length of text they took.
sub call_arguments {
  my ($text) = @_;
  my ($depth, $current, @arguments) = (0, '');
  while ($text =~ /\G([^(),]*)([(),]?)/gc) {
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
  return ([@arguments, $current], pos($text) // 0);
}

# Names declared with a byte type, as variables, members or parameters:
# those that begin the pieces of the declarator list after a byte type, up
# to the next ";", "(", ")", "{" or "}". A type name inside such a list
# begins no list of its own (the list is taken whole, as m//g takes it).
# This runs over every byte type in the text, so it is written out here,
# and the lists of a window are read for their names by one match: one per
# list cost more than finding the lists.
sub byte_names {
  my ($text) = @_;
  my %names;
  my $next_window = new_start_finder($text, @BYTE_TYPE_FINDERS);
  my ($list_end, $resume) = (0, pos($$text));
  while (my @starts = $next_window->()) {
    # The ";" in front stands for the start of the first list: a pattern
    # that may begin at "^" is tried at every byte, one that begins with a
    # class only at its bytes.
    my $lists = ';';
    for my $start (@starts) {
      next if $start < $list_end;
      pos($$text) = $start;
      $$text =~ /\G\w+\s*([^;(){}]*)/gc or next;
      $list_end = pos($$text);
      $lists .= "$1;";
    }
    # A list holds no ";", so one ends where the next begins.
    @names{ $lists =~ /[,;]\s*[*\s]*(?:const\s+)?([A-Za-z_]\w*)/g } = ();
  }
  pos($$text) = $resume;
  return \%names;
}

# The names declared with a byte type are gathered only when a cast first
# asks for them: most files have no cast that does.
sub is_byte_operand {
  my ($rest, $byte_names) = @_;
  return 1 if $rest =~ /^\s*\(?\s*$BYTE_POINTER_CAST/;
  return 0 unless $rest =~ /^\s*\(?\s*&?\s*($NAME_CHAIN)/;
  my ($last) = $1 =~ /([A-Za-z_]\w*)\s*$/;
  return exists $byte_names->()->{$last};
}

# Casts to a wider integer pointer of something that holds bytes, and byte
# pointers to a variable that are kept or indexed (not handed to a copy).
# Every pointer cast ends in "*)", which is rare enough to look for first.
sub find_casts {
  my ($text, $found) = @_;
  my $byte_names;
  while ($$text =~ /\*\s*\)/g) {
    my ($end, $after) = ($-[0], $+[0]);
    my $before = text_before($text, $end, 80);
    my $open = rindex($before, '(');
    next if $open < 0 || substr($before, $open) !~ $CAST_HEAD;
    my ($type, $at) = ($1, $end - length($before) + $open);
    my $rest = substr($$text, $after, 256);
    if ($type !~ /$BYTE_TYPE\z/) {
      $found->($at, 'KVR5501I') if is_byte_operand($rest, sub { $byte_names //= byte_names($text) });
    } elsif ($rest =~ /^\s*&\s*$NAME_CHAIN\s*\)?\s*[\[+]/ || ($rest =~ /^\s*&/ && text_before($text, $at, 80) =~ /(?<![=!<>])=\s*\z/)) {
      $found->($at, 'KVR5501I');
    }
  }
  find_caddr_casts($text, $found);
}

# A cast to caddr_t of a variable that is kept or indexed. Such a cast is
# found from its type name, which is rare; a pattern that begins with its
# "(" is tried at every parenthesis of the text.
sub find_caddr_casts {
  my ($text, $found) = @_;
  my $after = 0;
  while ($$text =~ /caddr_t/g) {
    my $open = $-[0] - 1;
    $open-- while $open >= $after && substr($$text, $open, 1) =~ /\s/;
    next if $open < $after || substr($$text, $open, 1) ne '(';
    my $resume = pos($$text);
    pos($$text) = $open;
    if ($$text =~ /\G(?:\(\s*caddr_t\s*\)(?=\s*&\s*$NAME_CHAIN\s*\)?\s*[\[+])|(*FAIL))/gc) {
      $found->($open, 'KVR5501I');
      $after = $+[0];
    }
    pos($$text) = $resume;
  }
}

# The search goes on after each call's arguments, so that no text is parsed
# twice; an I/O call inside another one's arguments is not looked at.
sub find_binary_io {
  my ($text, $found) = @_;
  my $next_call = new_match_scanner($text, $IO_CALL, @IO_CALL_FINDERS);
  my $from = 0;
  while (my ($at, $after, $call) = $next_call->($from)) {
    $from = $after;
    next if text_before($text, $at, 2) =~ /(?:\.|->)\z/;
    my ($buffer_index, $size_index) = @{ $IO_ARGUMENTS{$call} };
    my ($arguments, $length) = call_arguments(substr($$text, $after, $ARGUMENTS_REACH));
    my ($buffer, $size) = map { $_ // '' } @$arguments[$buffer_index, $size_index];
    $found->($at, 'KVR5503I', $call) if ($buffer =~ $ADDRESS_OF_VARIABLE && $size !~ $ONE_BYTE) || $size =~ $WIDE_SIZE;
    $from = $after + $length;
  }
}

sub find_bit_fields {
  my ($text, $found) = @_;
  my $statement_of = new_statement_cursor($text);
  while ($$text =~ /:\s*(?:\d+|[A-Za-z_]\w*)\s*[;,]/g) {
    my $at = $-[0];
    my ($start) = $statement_of->($at);
    next if $at - $start > $HEAD_REACH;
    my $head = substr($$text, $start, $at - $start);
    $found->($start + length $1, 'KVR5504I') if $head =~ /^(\s*)$BIT_FIELD_TYPE\s*(?:[A-Za-z_]\w*\s*)?\z/;
  }
}

# One finding per statement, and each statement's text looked at once.
sub find_byte_shifts {
  my ($text, $found) = @_;
  my $statement_of = new_statement_cursor($text);
  my $looked_at = -1;
  # The two directions' matches cannot overlap, so taking the nearer of
  # their next ones gives the matches of one walk with "<<|>>".
  my @next = map { [-2, 0, $_] } @BYTE_SHIFTS;
  while (1) {
    for my $shift (@next) {
      next unless $shift->[0] == -2;
      pos($$text) = $shift->[1];
      @$shift[0, 1] = $$text =~ /$shift->[2]/g ? ($-[0], $+[0]) : (-1, 0);
    }
    my ($nearer) = sort { $a->[0] <=> $b->[0] } grep { $_->[0] >= 0 } @next or last;
    my $at = $nearer->[0];
    $nearer->[0] = -2;
    next if text_before($text, $at, 64) =~ $BIT_FLAG_HEAD;
    my ($start, $end) = $statement_of->($at);
    next if $start == $looked_at;
    $looked_at = $start;
    $found->($at, 'KVR5505I') if substr($$text, $start, $end - $start) =~ $BYTE_SHIFT_COMPANION;
  }
  # Left as a finished m//g walk leaves it, for the next finder's walk.
  pos($$text) = undef;
}

sub classify_member {
  my ($member, $union) = @_;
  return if $member =~ /[*(]/;
  if ($member =~ /^\s*$QUALIFIERS$BYTE_TYPE[^;]*\[/) { $union->{bytes} = 1 }
  elsif ($member =~ /^\s*$QUALIFIERS$WIDE_TYPE/) { $union->{integer} = 1 }
}

# From each "union" on, one pass over the braces and semicolons of its
# body: each member declaration counts for the innermost open union, and a
# closed union hands what it holds on to the one around it. Outside a union
# braces and semicolons tell nothing; walking all of them took most of the
# step's time.
sub find_unions {
  my ($text, $found) = @_;
  my $next_union = new_match_scanner($text, qr/\bunion\b/, qr/\bunion\b/);
  my $from = 0;
  while (my ($at, $after) = $next_union->($from)) {
    pos($$text) = $after;
    last unless $$text =~ /\G[^;{}]*+([;{}])/gc;
    $from = $+[0];
    $from = union_body_end($text, $found, $at, $from) if $1 eq '{';
  }
  # Left as a finished m//g walk leaves it, for the next finder's walk.
  pos($$text) = undef;
}

# Walks the body of the union at $union_at, whose "{" ends at $from, with
# the unions inside it; returns where the body ends.
sub union_body_end {
  my ($text, $found, $union_at, $from) = @_;
  my @unions = ({ at => $union_at });
  my @braces = @unions;
  my $member_start = $from;
  pos($$text) = $from;
  while ($$text =~ /(\bunion\b[^;{}]*)?([;{}])/g) {
    my ($is_union, $mark, $at, $after) = (defined $1, $2, $-[0], $+[0]);
    classify_member(substr($$text, $member_start, $at - $member_start), $unions[-1]) if $mark ne '{';
    $member_start = $after;
    if ($mark eq '{') {
      my $brace = $is_union ? { at => $at } : undef;
      push @braces, $brace;
      push @unions, $brace if $brace;
    } elsif ($mark eq '}') {
      my $closed = pop @braces or next;
      pop @unions;
      $found->($closed->{at}, 'KVR5502I') if $closed->{bytes} && $closed->{integer};
      return $after unless @unions;
      $unions[-1]{bytes} ||= $closed->{bytes};
      $unions[-1]{integer} ||= $closed->{integer};
    }
  }
  return length $$text;
}

sub find_reminders {
  my ($text, $line_of) = @_;
  my (%names, @reminders);
  my $next_call = new_match_scanner($text, $ORDER_CALL, @ORDER_CALL_FINDERS);
  my $from = 0;
  while (my ($at, $after, $name) = $next_call->($from)) {
    $from = $after;
    my $line = $line_of->($at);
    push @reminders, [$line, 'KVR5506I', []] unless $names{$line};
    my $on_line = $names{$line} //= $reminders[-1][2];
    push @$on_line, "$name()" unless grep { $_ eq "$name()" } @$on_line;
  }
  return map { [$_->[0], $_->[1], join(', ', @{ $_->[2] })] } @reminders;
}

# Every finding as [line, message id, values...], by line, one of each kind
# on a line.
sub byte_order_findings {
  my ($text) = @_;
  my $line_of = new_line_index($text);
  my (@findings, %seen);
  my $found = sub {
    my ($offset, $id, @values) = @_;
    my $line = $line_of->($offset);
    push @findings, [$line, $id, @values] unless $seen{"$line $id"}++;
  };
  find_casts($text, $found);
  find_unions($text, $found);
  find_binary_io($text, $found);
  find_bit_fields($text, $found);
  find_byte_shifts($text, $found);
  push @findings, find_reminders($text, $line_of);
  my $order = 0;
  my %rank = map { $_ => $order++ } qw(KVR5501I KVR5502I KVR5503I KVR5504I KVR5505I KVR5506I);
  return sort { $a->[0] <=> $b->[0] || $rank{ $a->[1] } <=> $rank{ $b->[1] } } @findings;
}

1;
