# Step 1: the Shift_JIS form of the source, the history comment, and the
# double-byte characters whose second byte is 0x5C.
use strict;
use warnings;
use Test::More;
use POSIX ();
use FindBin;
use lib "$FindBin::Bin/lib";
use steprun;

my $dir = scratch();
chdir $dir or die;
mkdir 'empty-path';
# No code converter can be found along this PATH: Encode converts.
my %ENCODE_ONLY = (PATH => "$dir/empty-path");

sub step1 {
  my ($input, %options) = @_;
  spew('in.c', $input);
  unlink 'log', 't1';
  spew('t2', '');
  my @history = defined $options{history} ? (spew('hist.txt', $options{history})) : ();
  my @command = defined $options{command} ? ('-k', $options{command}) : ();
  my $run = run_step('kvrppadh.pl', ['in.c', 't1', 'log', 't2', @history, @command],
    env => $options{env} // \%ENCODE_ONLY);
  $run->{t1} = slurp('t1');
  $run->{log} = slurp('log');
  return $run;
}

# A code converter that records its arguments and prints the given bytes.
sub stand_in {
  my ($name, $output, $status) = @_;
  spew($name, "#!$^X\n", 'open my $f, ">", "$0.args"; print $f join("|", @ARGV); close $f;',
    "binmode STDOUT; print pack('H*', '", unpack('H*', $output), "'); exit ", $status // 0, ";\n");
  chmod 0755, $name;
  return "$dir/$name";
}

my $HELLO_SJIS = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";    # konnichiwa
my $SUMMARY_NONE = "KVR5109I(padh) Lines with a double-byte character ending in 0x5C: 0\n";

subtest 'conversions through Encode' => sub {
  my @CASES = (
    ['EUC-JP', "/* \xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf */\n", "/* $HELLO_SJIS */\n"],
    ['EUC-JP', "/* \xa1\xc1 \xa1\xdd \xad\xa1 */\r\n", "/* \x81\x60 \x81\x7c \x87\x40 */\r\n"],   # wave dash, minus, circled 1
    ['UTF-8', "/* \xe3\x81\x82 \xe3\x80\x9c \xef\xbd\x9e */\n", "/* \x82\xa0 \x81\x60 \x81\x60 */\n"],
    ['ISO-2022-JP', "/* \e\$B\x24\x22\e(B */\n", "/* \x82\xa0 */\n"],
  );
  for my $case (@CASES) {
    my ($code, $input, $sjis) = @$case;
    my $run = step1("int a;\n$input\0\n");
    is($run->{status}, 0, "$code succeeds");
    is($run->{t1}, "int a;\n$sjis\0\n", "$code converted, line endings and NUL kept");
    is($run->{log}, "KVR5103I(padh) in.c: $code converted to Shift_JIS by Encode into t1\n$SUMMARY_NONE", 'noted');
  }
};

subtest 'text copied unchanged' => sub {
  my @CASES = (
    ["int main(void) { return 0; }\r\n\e[1m\n", "KVR5101I(padh) in.c: ASCII only, copied unchanged to t1\n"],
    ["/* $HELLO_SJIS */\n", "KVR5102I(padh) in.c: Shift_JIS already, copied unchanged to t1\n"],
    ["/* caf\xe9 */\n\xff\xfe\x00\x01\n", "KVR5104I(padh) in.c: character code not identified, copied unchanged to t1\n"],
    ['', "KVR5101I(padh) in.c: ASCII only, copied unchanged to t1\n"],
  );
  for my $case (@CASES) {
    my ($input, $note) = @$case;
    my $run = step1($input);
    is($run->{status}, 0, 'succeeds');
    is($run->{t1}, $input, 'byte for byte');
    is($run->{log}, "$note$SUMMARY_NONE", 'noted');
  }
};

subtest 'a character without a Shift_JIS form keeps the whole file unconverted' => sub {
  my $command = stand_in('never', 'must not run');
  for my $char ("\xc2\xa0", "\xe2\x80\x94", "\xc2\xa9", "\xc2\xa5") {    # no-break space, em dash, (c), yen
    my $input = "/* \xe3\x81\x82 */\nint a; /* $char */\n";
    for my $options ({}, { command => $command }) {
      my $run = step1($input, %$options);
      is($run->{status}, 0, 'succeeds');
      is($run->{t1}, $input, 'byte for byte');
      is($run->{log}, "KVR5105I(padh) in.c: line 2: UTF-8 character without a Shift_JIS form, whole file copied unconverted to t1\n"
        . $SUMMARY_NONE, 'the first such line named');
      ok(!-e "$command.args", 'the command is not run');
    }
  }
};

subtest 'the -k command' => sub {
  my $euc = "/* \xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf */\n";
  my $command = stand_in('conv', "pinned\n");
  my $run = step1($euc, command => $command);
  is($run->{status}, 0, 'succeeds');
  is(slurp("$command.args"), "-s|in.c", 'run as COMMAND -s INPUT');
  is($run->{t1}, "pinned\n", 'its output is the result');
  is($run->{log}, "KVR5103I(padh) in.c: EUC-JP converted to Shift_JIS by $command into t1\n$SUMMARY_NONE", 'named');

  $run = step1($euc, command => stand_in('fails', "half", 3));
  is($run->{status}, 1, 'a failing command fails the step');
  is($run->{stderr}, "KVR5152E(padh) Code conversion command failed ($dir/fails): status 3\n", 'with its status');
  is($run->{log}, $run->{stderr}, 'logged');

  $run = step1($euc, command => "$dir/missing");
  is($run->{status}, 1, 'a command that cannot run fails the step');
  is($run->{stderr}, "KVR5151E(padh) Cannot run the code conversion command ($dir/missing)\n", 'named');

  $run = step1($euc . $euc, command => stand_in('short', "one line\n"));
  is($run->{status}, 1, 'output that lost lines fails the step');
  is($run->{stderr}, "KVR5153E(padh) Code conversion command ($dir/short) gave 1 lines for 2\n", 'counted');

  my $file_name = 'a file; $(rm -rf x) `y`.c';
  spew($file_name, $euc);
  $command = stand_in('conv', "pinned\n");
  $run = run_step('kvrppadh.pl', [$file_name, 't1', 'log', 't2', '-k', $command], env => \%ENCODE_ONLY);
  is(slurp("$command.args"), "-s|$file_name", 'no shell between the step and the command');
};

subtest 'default commands along PATH' => sub {
  my $euc = "/* \xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf */\n";
  mkdir 'both';
  stand_in('both/nkf32', "from nkf32\n");
  stand_in('both/nkf', "from nkf\n");
  my $run = step1($euc, env => { PATH => "$dir/both" });
  is($run->{t1}, "from nkf32\n", 'nkf32 first');
  like($run->{log}, qr/by \Q$dir\E\/both\/nkf32 into t1\n/, "by its path");

  mkdir 'only-nkf';
  stand_in('only-nkf/nkf', "from nkf\n");
  $run = step1($euc, env => { PATH => "$dir/empty-path:$dir/only-nkf" });
  is($run->{t1}, "from nkf\n", 'then nkf');

  stand_in('nkf', "planted\n");
  $run = step1($euc, env => { PATH => ":.:empty-path" });
  is($run->{t1}, "/* $HELLO_SJIS */\n", 'empty and relative PATH entries are never searched');

SKIP: {
    my ($nkf) = grep { -x "$_/nkf" } split /:/, $ENV{PATH};
    skip 'nkf is not installed', 2 unless $nkf;
    $run = step1($euc, env => { PATH => $nkf });
    is($run->{t1}, "/* $HELLO_SJIS */\n", 'the real nkf converts');
    is($run->{log}, "KVR5103I(padh) in.c: EUC-JP converted to Shift_JIS by $nkf/nkf into t1\n$SUMMARY_NONE", 'named');
  }
};

subtest 'history comment' => sub {
  my $run = step1("int a;\r\n", history => "first */ line\r\n\r\n  third\t\n\xa4\xa2 euc\n");
  is($run->{status}, 0, 'succeeds');
  (my $t1 = $run->{t1}) =~ s/\d{4}-\d\d-\d\d/DAY/;
  is($t1, join("\r\n", '/*', ' * Conversion date: DAY', ' * Original file  : in.c', ' * first * / line', ' *',
    ' *   third', " * \x82\xa0 euc", ' */', 'int a;', ''), 'date, name, lines; no early end; CR LF as the source');
  is($run->{log}, "KVR5101I(padh) in.c: ASCII only, copied unchanged to t1\n"
    . "KVR5108I(padh) History comment of 8 lines from hist.txt put at the head of t1\n$SUMMARY_NONE", 'noted');

  $run = step1("int a;\n", history => '');
  is(scalar(() = $run->{t1} =~ /\n/g), 5, 'an empty history file: date and name only');

  spew('in.c', "int a;\n");
  $run = run_step('kvrppadh.pl', ['in.c', 't1', 'log', 't2', 'missing.txt'], env => \%ENCODE_ONLY);
  is($run->{status}, 1, 'a missing history file fails the step');
  is($run->{stderr}, "KVR5002E(padh) Cannot open file (missing.txt)\n", 'named');
};

subtest 'double-byte characters ending in 0x5C' => sub {
  my $table = "\x95\x5c";    # its second byte is a backslash
  my @CASES = (
    ["x = 1; // $table\n", 'KVR5106I(padh) in.c: line 1: double-byte character ending in 0x5C ends a // comment; the next line becomes comment too'],
    ["x = 1; // $table\r\n", 'KVR5106I(padh) in.c: line 1: double-byte character ending in 0x5C ends a // comment; the next line becomes comment too'],
    ["s = \"$table\";\n", 'KVR5107I(padh) in.c: line 1: double-byte character ending in 0x5C in a string literal escapes the next byte'],
    ["c = '$table';\n", 'KVR5107I(padh) in.c: line 1: double-byte character ending in 0x5C in a character literal escapes the next byte'],
    ["s = \"a\\\n$table\";\n", 'KVR5107I(padh) in.c: line 2: double-byte character ending in 0x5C in a string literal escapes the next byte'],
    ["x = 1; // $table more\n", undef],
    ["/* $table\n $table */\n", undef],
    ["s = \"\\\\\"; // \\\n", undef],
    ["x = 1; // $table", undef],
  );
  for my $case (@CASES) {
    my ($input, $finding) = @$case;
    my $run = step1("/* \x82\xa0 */\n$input");
    my $expected = defined $finding ? ($finding =~ s/line (\d)/'line ' . ($1 + 1)/er) . "\n" : '';
    is($run->{log}, "KVR5102I(padh) in.c: Shift_JIS already, copied unchanged to t1\n$expected"
      . 'KVR5109I(padh) Lines with a double-byte character ending in 0x5C: ' . ($finding ? 1 : 0) . "\n", $input =~ s/\n/\\n/gr);
  }
};

# The names in the folder besides those the test made: no temporary of the
# step may be left.
sub leftovers {
  opendir my $dh, '.' or die;
  return sort grep { /^t[12]\./ } readdir $dh;
}

subtest 'a link in place of the files it writes is replaced, never written through' => sub {
  my $converter = stand_in('pinned-link', "pinned\n");
  for my $planted ('t1', 't2') {
    spew('in.c', "/* \xa4\xb3\xa4\xf3 */\n");    # EUC-JP: the command writes t2
    spew('target', "not to be written\n");
    unlink 'log', 't1', 't2';
    symlink 'target', $planted or die "symlink: $!\n";
    my $run = run_step('kvrppadh.pl', ['in.c', 't1', 'log', 't2', '-k', $converter], env => \%ENCODE_ONLY);
    is($run->{status}, 0, "$planted a link: the step succeeds");
    is(slurp('target'), "not to be written\n", 'what the link points to is untouched');
    ok(!-l $planted && slurp($planted) eq "pinned\n", 'a file of its own in place of the link');
    is((stat $planted)[2] & 0777, 0600, 'private');
    is_deeply([leftovers()], [], 'no temporary left');
  }
  my $run = step1("/* \xa4\xb3\xa4\xf3 */\n", command => stand_in("fails-late", "half", 3));
  is($run->{status}, 1, "a failing command fails the step");
  is_deeply([leftovers()], [], 'none after a failure either');
};

subtest 'a history file over 1 MiB is refused, whatever it is' => sub {
  my $refused = "KVR5154E(padh) History file larger than 1 MiB (%s)\n";
  spew('in.c', "int a;\n");
  spew('exactly', 'x' x (1 << 20));
  spew('over', 'x' x ((1 << 20) + 1));
  my @CASES = (['exactly', 0], ['over', 1], ['/dev/zero', 1]);
  for my $case (@CASES) {
    my ($history, $status) = @$case;
    unlink 'log', 't1';
    my $run = run_step('kvrppadh.pl', ['in.c', 't1', 'log', 't2', $history], env => \%ENCODE_ONLY);
    is($run->{status}, $status, "$history: status $status");
    is($run->{stderr}, $status ? sprintf($refused, $history) : '', "$history: the message");
    is(-e 't1' ? 'written' : 'none', $status ? 'none' : 'written', "$history: T1 written only when taken");
  }

  # A FIFO is read like any file: a short one is taken, an endless one refused.
  for my $endless (0, 1) {
    unlink 'fifo', 'log', 't1';
    POSIX::mkfifo('fifo', 0600) or die "mkfifo: $!\n";
    my $writer = fork // die;
    if ($writer == 0) {
      $SIG{PIPE} = 'DEFAULT';
      open my $fh, '>', 'fifo' or POSIX::_exit(1);
      print {$fh} "a history line\n";
      1 while $endless && print {$fh} 'y' x 65536;
      close $fh;
      POSIX::_exit(0);
    }
    local $SIG{ALRM} = sub { kill 'KILL', $writer; die "step 1 hangs on the FIFO\n" };
    alarm 20;
    my $run = run_step('kvrppadh.pl', ['in.c', 't1', 'log', 't2', 'fifo'], env => \%ENCODE_ONLY);
    alarm 0;
    kill 'KILL', $writer if $endless;
    waitpid $writer, 0;
    is($run->{status}, $endless, $endless ? 'an endless FIFO is refused' : 'a short FIFO is read');
    is($run->{stderr}, $endless ? sprintf($refused, 'fifo') : '', 'with the message when refused');
    like(slurp('t1') // '', qr/\* a history line\r?\n/, 'its lines are the history') unless $endless;
  }
};

subtest 'half-width katakana are kept' => sub {
  mkdir 'record';
  my $recorder = stand_in('record/nkf', "recorded\n");
  my $run = step1("/* \xa4\xb3 */\n", env => { PATH => "$dir/record" });
  is(slurp("$recorder.args"), '-x|-s|in.c', 'the default command is told to keep them');

  my ($nkf) = grep { -x "$_/nkf" } split /:/, $ENV{PATH};
SKIP: {
    skip 'nkf is not installed', 2 unless $nkf;
    # Half-width katakana, then hiragana.
    my $kana_sjis = "\xb6\xc0\xb6\xc5 \x82\xa0 $HELLO_SJIS";
    my %INPUTS = ('UTF-8' => "\xef\xbd\xb6\xef\xbe\x80\xef\xbd\xb6\xef\xbe\x85 \xe3\x81\x82 "
        . "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf",
      "EUC-JP" => "\x8e\xb6\x8e\xc0\x8e\xb6\x8e\xc5 \xa4\xa2 \xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf");
    for my $code (sort keys %INPUTS) {
      my $input = "char *s = \"$INPUTS{$code}\";\n";
      my $by_nkf = step1($input, env => { PATH => $nkf });
      my $by_encode = step1($input);
      like($by_nkf->{log}, qr/\Q$code\E converted to Shift_JIS by \Q$nkf\E\/nkf/, "$code: nkf converts");
      is($by_nkf->{t1}, $by_encode->{t1}, "$code: nkf and Encode give the same bytes");
      is($by_encode->{t1}, "char *s = \"$kana_sjis\";\n", "$code: single-byte katakana");
    }
  }
};

subtest 'a signal to the step while the command runs' => sub {
  spew('in.c', "/* \xa4\xb3\xa4\xf3 */\n");
  unlink 'log', 't1', 't2', 'slow.pid';
  spew('slow', "#!$^X\n", 'open my $f, ">", "slow.pid.new"; print $f $$; close $f; rename "slow.pid.new", "slow.pid";',
    "sleep 1 for 1 .. 60;\n");
  chmod 0755, 'slow';
  my $step = fork // die;
  if ($step == 0) {
    open STDOUT, '>', '/dev/null';
    open STDERR, '>', '/dev/null';
    exec({ $^X } $^X, '-I', "$FindBin::Bin/..", "$FindBin::Bin/../kvrppadh.pl", 'in.c', 't1', 'log', 't2', '-k',
      "$dir/slow") or POSIX::_exit(126);
  }
  for (1 .. 400) { last if -s 'slow.pid'; select undef, undef, undef, 0.05 }
  my $command = slurp('slow.pid') or die "the command did not start\n";
  kill 'TERM', $step;
  waitpid $step, 0;
  is($? & 127, POSIX::SIGTERM(), 'the step ends by the signal');
  ok(!kill(0, $command), 'the command has ended');
  is_deeply([leftovers()], [], 'no temporary left');
  ok(!-e 't1', 'T1 not written');
};

subtest 'the input must be the file the caller listed' => sub {
  spew('listed.c', "int listed;\n");
  spew('other.c', "int other;\n");
  my ($device, $inode) = stat 'listed.c';
  my $listed = "$device:$inode";
  my @CASES = (    # what stands at the input's name, the identity expected, status
    ['the listed file', 'listed.c', $listed, 0],
    ['another regular file', 'other.c', $listed, 1],
    ['a link to another file', 'link', $listed, 1],
    ['no identity given', 'other.c', undef, 0],
  );
  unlink 'link';
  symlink 'other.c', 'link' or die;
  for my $case (@CASES) {
    my ($name, $file, $expected, $status) = @$case;
    unlink 'log', 't1';
    spew('t2', '');
    my $run = run_step('kvrppadh.pl', [$file, 't1', 'log', 't2'],
      env => { %ENCODE_ONLY, PORTUN_EXPECTED_INPUT => $expected });
    is($run->{status}, $status, "$name: status $status");
    if ($status) {
      like(slurp('log'), qr/^KVR5155E\(padh\) Input file replaced since it was listed \(\Q$file\E\)$/m, "$name: logged");
      ok(!-e 't1', "$name: nothing converted");
    }
  }
};

done_testing();
