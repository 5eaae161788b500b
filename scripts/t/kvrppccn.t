# Lines over 72 columns, tabs expanded to the next multiple of 8.
use strict;
use warnings;
use Test::More;
use FindBin;
use lib "$FindBin::Bin/lib";
use steprun;

chdir scratch() or die;

# Each line with the width the step must report, or 0 for none.
my @LINES = (
  ['x' x 72 . "\n", 0],
  ['x' x 73 . "\n", 73],
  ['x' x 72 . "\r\n", 0],                   # the CR of a CR LF ending is no column
  ["\t" x 9 . "\n", 0],                     # nine tabs reach column 72 exactly
  ["\t" x 9 . "x\n", 73],
  ["abc\t" x 9 . "\n", 0],                  # a tab after 3 bytes still ends at 8
  ["abcdefgh\t" x 5 . "\n", 80],            # a tab after 8 bytes moves 8 on
  ["\x00\xff\x82\xa0" x 20 . "\n", 80],     # bytes are columns, whatever they are
  ["\t\t" . "abcdefghij\t" x 4 . "x\n", 81],  # leading and inner tabs together
  ["\t\t" . "abcdefghij\t" x 4 . "\n", 80],
  ["\t" x 7 . 'x' x 16 . "\n", 0],
  ["\t" x 7 . 'x' x 17 . "\n", 73],
  ['x' x 72 . "\r\r\n", 73],                 # only the CR before the newline is no column
  ['y' x 72 . "\r", 73],                     # last line without a newline: its CR is a column
);
spew('in.c', map { $_->[0] } @LINES);
unlink 'log';
my $run = run_step('kvrppccn.pl', ['in.c', 'log']);
is($run->{status}, 0, 'succeeds with findings');
my @expected;
for my $number (1 .. @LINES) {
  my $width = $LINES[$number - 1][1] or next;
  push @expected, "KVR5301I(pccn) in.c: line $number: $width columns\n";
}
is(slurp('log'), join('', @expected, 'KVR5302I(pccn) Lines over 72 columns: ' . @expected . "\n"), 'widths');

# Over several megabytes: a line longer than a read and lines astride the
# reads' ends are each reported once, with the right number.
spew('big.c', "a\n" x 300_000, 'w' x 2_000_000, "\n", ('c' x 80 . "\n") x 10_000);
unlink 'log';
run_step('kvrppccn.pl', ['big.c', 'log']);
is(slurp('log'), join('', "KVR5301I(pccn) big.c: line 300001: 2000000 columns\n",
  (map { "KVR5301I(pccn) big.c: line $_: 80 columns\n" } 300_002 .. 310_001),
  "KVR5302I(pccn) Lines over 72 columns: 10001\n"), 'a big file');

spew('empty.c', '');
unlink 'log';
run_step('kvrppccn.pl', ['empty.c', 'log']);
is(slurp('log'), "KVR5302I(pccn) Lines over 72 columns: 0\n", 'empty input');

spew('log', "earlier\n");
run_step('kvrppccn.pl', ['empty.c', 'log']);
is(slurp('log'), "earlier\nKVR5302I(pccn) Lines over 72 columns: 0\n", 'appends to the log');

# The copy step 1 made: findings name the input with its own lines, and the
# history comment as such; a copy the log does not show is named itself.
my $head = "/*\n * " . ('h' x 80) . "\n */\n";
spew('u2n2', $head, 'x' x 73, "\nok\n", 'z' x 90, "\n");
my $step1 = "KVR2001I(fu2n) *** PORTUN(Convert char. code & Add history comments) Start. 04:33:30 ***\n"
  . "KVR5101I(padh) prog.c: ASCII only, copied unchanged to u2n2\n"
  . "KVR5108I(padh) History comment of 3 lines from hist.txt put at the head of u2n2\n"
  . "KVR5109I(padh) Lines with a double-byte character ending in 0x5C: 0\n";
for my $case (['u2n2', 'prog.c', 3], ['u2n3', 'u2n3', 0]) {
  my ($copy, $name, $lines) = @$case;
  spew('u2n3', $head, 'x' x 73, "\nok\n", 'z' x 90, "\n") if $copy eq 'u2n3';
  spew('log', slurp(log_with_header('log', 'WIN32')) =~ s/in\.c/prog.c/r, $step1);
  my $before = slurp('log');
  run_step('kvrppccn.pl', [$copy, 'log']);
  my @found = $lines
    ? ("$name: in the history comment: 83 columns", "$name: line 1: 73 columns", "$name: line 3: 90 columns")
    : ("$name: line 2: 83 columns", "$name: line 4: 73 columns", "$name: line 6: 90 columns");
  my @ids = $lines ? qw(KVR5303I KVR5301I KVR5301I) : qw(KVR5301I KVR5301I KVR5301I);
  is(slurp('log'), $before . join('', map { "$ids[$_](pccn) $found[$_]\n" } 0 .. 2)
    . "KVR5302I(pccn) Lines over 72 columns: 3\n", "the copy $copy");
}

done_testing();
