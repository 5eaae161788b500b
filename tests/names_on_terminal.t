#!/usr/bin/perl
# Names printed by portun, portunc and portun-rules: control bytes and DEL
# escaped on standard output and error, so that a name cannot drive the
# terminal; bytes from 0x80 up as they are; the log keeps the raw bytes.
# The whole pipeline runs, real steps and converter.
#   perl names_on_terminal.t BIN
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Temp qw(tempdir);
use FindBin;
use Test::More;
use lib "$FindBin::Bin/lib";
use PortunTest qw(slurp spew start_program wait_for);

my ($bin) = @ARGV;
die "usage: names_on_terminal.t BIN\n" unless defined $bin;
$bin = abs_path($bin);

my $root = abs_path(tempdir('names_on_terminal_XXXXXX', TMPDIR => 1, CLEANUP => 1));

# A name that sets the window title, and a Shift_JIS one whose second byte
# is 0x5C: each as it is and as a terminal must see it.
my @NAMES = (
  ["t\e]0;x\a", 't\033]0;x\007'],
  ["\x83\x5c\x95\x5c", "\x83\x5c\x95\x5c"],
);

# Each case: a program, its arguments with NAME where the name goes, the
# lines standard output and error must hold with the name as shown, and the
# log's lines with the name as it is. A mkdir of NAME_DIR makes TMP.
my @CASES = (
  { what => 'portunc: a conversion error', program => 'portunc', args => ['NAME.c', 'out.c', 'out.log'],
    stderr => ['KVR3003E(mtkg) NAME.c: line 1: newline in string literal'],
    log => ['KVR3003E(mtkg) NAME.c: line 1: newline in string literal'] },
  { what => 'portunc: the reason line of a missing file', program => 'portunc',
    args => ['missingNAME.c', 'out.c', 'out.log'],
    stderr => ['KVR1003E(mini) Cannot open file (inputfile)', '  missingNAME.c: No such file or directory'] },
  { what => 'portunc: a name longer than a message is on its own', program => 'portunc',
    args => [('deep/' x 300) . 'NAME.c', 'out.c', 'out.log'],
    stderr => [('  ' . 'deep/' x 300) . 'NAME.c: No such file or directory'] },
  { what => "portun: the converter's input in a TMP so named", program => 'portun', tmp => 'tmpNAME',
    args => ['NAME.c', 'out.c', 'out.log'],
    stdout => [qr/^KVR2055I\(fu2n\) \Q$root\E\/\d+\/tmpNAME\/portun-\w{6}\/u2n2 is the input as step 1 left it/],
    stderr => [qr/^KVR3003E\(mtkg\) \Q$root\E\/\d+\/tmpNAME\/portun-\w{6}\/u2n2: line 1: newline in string literal$/],
    log => [qr/^KVR2055I\(fu2n\) \Q$root\E\/\d+\/tmpNAME\/portun-\w{6}\/u2n2 is the input/,
      qr/^KVR3003E\(mtkg\) \Q$root\E\/\d+\/tmpNAME\/portun-\w{6}\/u2n2: line 1:/, 'Input File   : NAME.c'] },
  { what => "portun: a step's message", program => 'portun', args => ['-h', 'historyNAME', 'plain.c', 'out.c', 'out.log'],
    stderr => ['KVR5002E(padh) Cannot open file (historyNAME)'],
    log => ['History File : historyNAME', 'KVR5002E(padh) Cannot open file (historyNAME)'] },
  { what => 'portun: an output that cannot be written', program => 'portun', args => ['plain.c', 'noNAME/out.c', 'out.log'],
    stderr => ['KVR1005E(fu2n) Cannot write file (noNAME/out.c)', '  noNAME/out.c: No such file or directory'],
    log => ['Output File  : noNAME/out.c', 'KVR1005E(fu2n) Cannot write file (noNAME/out.c)'] },
  { what => 'portun: a log that cannot be opened', program => 'portun', args => ['plain.c', 'out.c', 'noNAME/out.log'],
    stderr => ['KVR1003E(fmes) Cannot open file (noNAME/out.log)', '  noNAME/out.log: No such file or directory'] },
  { what => 'portun-rules: a file it cannot read', program => 'portun-rules', args => ['check', 'missingNAME.rules'],
    stderr => ['KVR8002E(rule) cannot read missingNAME.rules'] },
  { what => 'portun-rules: an error in a rules file', program => 'portun-rules', args => ['check', 'NAME.rules'],
    stderr => ["NAME.rules:1: unknown table 'bogus'"] },
);

sub with_name {
  my ($line, $name) = @_;
  return $line =~ s/NAME/$name/gr unless ref $line;
  (my $pattern = "$line") =~ s/NAME/\Q$name\E/g;
  return qr/$pattern/;
}

# The lines of `text` that each of `wanted` (a line or a pattern, NAME
# replaced) names; reports those missing.
sub holds_lines {
  my ($text, $wanted, $name, $what) = @_;
  my @lines = split /\n/, $text // '';
  for my $want (@$wanted) {
    my $line = with_name($want, $name);
    my $found = ref $line ? grep { /$line/ } @lines : grep { $_ eq $line } @lines;
    ok($found, "$what: " . (ref $line ? "matches $line" : "holds '$line'")) or diag($text);
  }
}

my $runs = 0;
for my $case (@CASES) {
  for my $names (@NAMES) {
    my ($raw, $shown) = @$names;
    my $what = "$case->{what}, name $shown";
    my $work = "$root/" . ++$runs;
    mkdir $work or die;
    my $tmp = "$work/" . ($case->{tmp} // 'tmp') =~ s/NAME/$raw/r;
    mkdir $tmp or die;
    spew("$work/$raw.c", "char *s = \"abc\n");
    spew("$work/plain.c", "int x;\n");
    spew("$work/$raw.rules", "bogus line\n");
    my $pid = start_program(command => ["$bin/$case->{program}", map { s/NAME/$raw/gr } @{ $case->{args} }],
      dir => $work, env => { TMP => $tmp }, stdout => "$work/.stdout", stderr => "$work/.stderr");
    is(wait_for($pid) >> 8, 1, "$what: status 1");
    my ($stdout, $stderr) = (slurp("$work/.stdout"), slurp("$work/.stderr"));
    holds_lines($stdout, $case->{stdout} // [], $shown, "$what, standard output");
    holds_lines($stderr, $case->{stderr} // [], $shown, "$what, standard error");
    unlike($stdout . $stderr, qr/[\x00-\x09\x0b-\x1f\x7f]/, "$what: no control byte reaches the terminal");
    holds_lines(slurp("$work/out.log"), $case->{log}, $raw, "$what, the log") if $case->{log};
  }
}

done_testing();
