# Every step on 10 MB of ordinary code and on 10 MB of hostile text: each
# must end within its time in the normal way. Work that grows faster than
# the input would take minutes here, not seconds.
use strict;
use warnings;
use Test::More;
use FindBin;
use lib "$FindBin::Bin/lib";
use steprun;
use Time::HiRes qw(time);

my $SECONDS = 30;    # generous for a slow machine; a quadratic step needs far more
my $SIZE = 10_000_000;

chdir scratch() or die;

my @ORDINARY = (
  "/* \xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf: EUC-JP comment */\n",
  "static int serve(int s, char *buf, size_t len)\n{\n",
  "\tif (connect(s, (struct sockaddr *)&sin, sizeof sin) < 0 && errno == EINTR) {\n",
  "\t\tn = *(int *)buf + (raw[0] << 8 | raw[1]); msg = \"a \\\" quoted \\\\ string\";\n",
  "\t\twrite(fd, &n, sizeof n); // tail comment\n\t}\n",
  "struct s { unsigned a : 1; char b[4]; };\nunion u { char c[4]; long l; };\n",
  "#ifndef WIN32\nx = htonl(y);\n#else\nx = htonl(y);\n#endif\n",
  "\t" . ('x' x 90) . ";\n}\n\n",
);
my @HOSTILE = (
  'union u {' x 50_000, 'read(' x 100_000, 'x >> 8 | ' x 50_000, 'errno ' x 50_000,
  '(int *)(char *)' x 30_000, '{' x 300_000, '}' x 300_000, 'a ? b : c, ' x 40_000,
  "\"open string\n" x 30_000, "\0\xff\x95\x5c" x 50_000, ';' x 200_000, 'connect(' x 50_000,
  'htonl(' x 50_000, "// \x95\x5c\n" x 20_000, '/* never closed ', 'x' x 1_000_000,
);

sub fill {
  my ($name, @pieces) = @_;
  my $text = '';
  $text .= join '', @pieces while length $text < $SIZE;
  spew($name, $text);
}

fill('ordinary.c', @ORDINARY);
fill('hostile.c', @HOSTILE);

for my $input ('ordinary.c', 'hostile.c') {
  log_with_header('log', 'WIN32');
  spew('t2', '');
  for my $step (['kvrppadh.pl', $input, 't1', 'log', 't2'], ['kvrppcdn.pl', 'WIN32', 't1', 'log'],
    ['kvrppccn.pl', 't1', 'log'], ['kvrppfen.pl', 't1', 'log'], ['kvrppfle.pl', 't1', 'log']) {
    my ($script, @arguments) = @$step;
    my $started = time;
    my $run = run_step($script, \@arguments, env => { PATH => scratch() });
    my $took = time - $started;
    is($run->{status}, 0, "$script on $input succeeds");
    cmp_ok($took, '<', $SECONDS, sprintf('%s on %s in %.1f s', $script, $input, $took));
  }
  like(slurp('log'), qr/KVR5507I\(pfle\) Byte-order findings: \d+, reminders: \d+\n\z/, "$input: the log ends with the last summary");
}

# Each copy of the ordinary lines holds one errno use after a socket call,
# five byte-order findings and one reminder, wherever it falls in the file.
my $copies = int(($SIZE - 1) / length(join '', @ORDINARY)) + 1;
log_with_header('log', 'WIN32');
run_step($_, ['ordinary.c', 'log']) for 'kvrppfen.pl', 'kvrppfle.pl';
like(slurp('log'), qr/KVR5403I\(pfen\) Lines using errno: $copies, of them after socket calls or with socket errors: $copies\n/,
  'every errno use of the 10 MB found');
like(slurp('log'), qr/KVR5507I\(pfle\) Byte-order findings: ${\ ($copies * 5)}, reminders: $copies\n\z/,
  'every byte-order shape of the 10 MB found');

done_testing();
