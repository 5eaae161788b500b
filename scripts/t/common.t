# What every step shares: refused arguments, unusable files, the message form.
use strict;
use warnings;
use Test::More;
use FindBin;
use lib "$FindBin::Bin/lib";
use steprun;

my $dir = scratch();
chdir $dir or die;
spew('in.c', "int x;\n");

# Each script with a well-formed command line naming in.c and log.
my %STEPS = (
  'kvrppadh.pl' => { tag => 'padh', args => ['in.c', 't1', 'log', 't2'],
    usage => 'kvrppadh.pl insrcname tempfile logname scratchfile [histfile] [-k nkfabspath]' },
  'kvrppcdn.pl' => { tag => 'pcdn', args => ['WIN32', 'in.c', 'log'],
    usage => 'kvrppcdn.pl defname insrcname logname' },
  'kvrppccn.pl' => { tag => 'pccn', args => ['in.c', 'log'], usage => 'kvrppccn.pl insrcname logname' },
  'kvrppfen.pl' => { tag => 'pfen', args => ['in.c', 'log'], usage => 'kvrppfen.pl outsrcname logname' },
  'kvrppfle.pl' => { tag => 'pfle', args => ['in.c', 'log'], usage => 'kvrppfle.pl outsrcname logname' },
);

sub with_name {
  my ($args, $from, $to) = @_;
  return [map { $_ eq $from ? $to : $_ } @$args];
}

for my $script (sort keys %STEPS) {
  my ($tag, $args, $usage) = @{ $STEPS{$script} }{qw(tag args usage)};
  subtest $script => sub {
    unlink 'log', 't1', 't2';
    for my $wrong ([], [@$args, 'extra', 'more', 'most'], [@$args[0 .. $#$args - 1]]) {
      my $run = run_step($script, $wrong);
      is($run->{status}, 1, "refused: @$wrong");
      is($run->{stderr}, "KVR5001E($tag) Invalid Arguments (usage: $usage)\n", 'usage on standard error');
      ok(!-e 'log', 'a refused command line touches no file');
    }

    my $run = run_step($script, with_name($args, 'in.c', 'missing.c'));
    is($run->{status}, 1, 'missing input');
    is($run->{stderr}, "KVR5002E($tag) Cannot open file (missing.c)\n", 'missing input named');
    like(slurp('log'), qr/^KVR5002E\($tag\) Cannot open file \(missing\.c\)$/m, 'and logged');

    # A name that sets the window title: escaped on the terminal, raw in the log.
    $run = run_step($script, with_name($args, 'in.c', "missing\e]0;x\a\x83\x5c.c"));
    is($run->{stderr}, "KVR5002E($tag) Cannot open file (missing\\033]0;x\\007\x83\x5c.c)\n",
      'control bytes of a name escaped on standard error, high bytes kept');
    like(slurp('log'), qr/^KVR5002E\($tag\) Cannot open file \(missing\e\]0;x\a\x83\x5c\.c\)$/m,
      'and logged as they are');

    mkdir 'folder.c';
    $run = run_step($script, with_name($args, 'in.c', 'folder.c'));
    is($run->{status}, 1, 'input that cannot be read');
    is($run->{stderr}, "KVR5003E($tag) Cannot read file (folder.c)\n", 'read error named');

    $run = run_step($script, with_name($args, 'log', 'no/such/log'));
    is($run->{status}, 1, 'log in a missing folder');
    is($run->{stderr}, "KVR5002E($tag) Cannot open file (no/such/log)\n", 'log named');

  SKIP: {
      skip 'no /dev/full', 2 unless -w '/dev/full';
      $run = run_step($script, with_name($args, 'log', '/dev/full'));
      is($run->{status}, 1, 'full disk under the log');
      is($run->{stderr}, "KVR5004E($tag) Cannot write file (/dev/full)\n", 'write error named');
    }

    $run = run_step($script, with_name($args, 'log', 'in.c'));
    is($run->{status}, 1, 'log is the input');
    is($run->{stderr}, "KVR5005E($tag) Same file given twice (in.c, in.c)\n", 'refused');
    is(slurp('in.c'), "int x;\n", 'input untouched');

    unlink 'log';
    $run = run_step($script, $args);
    is($run->{status}, 0, 'a plain run succeeds');
    is($run->{stdout} . $run->{stderr}, '', 'and prints nothing');
    my @lines = split /\n/, slurp('log');
    ok(@lines, 'it logs');
    is_deeply([grep { !/^KVR5\d\d\d[IE]\($tag\) \S/ } @lines], [], 'every log line in the message form');
  };
}

subtest 'step 1 never writes over what it reads' => sub {
  for my $case (['in.c', 't1', 'log', 't1'], ['in.c', 'in.c', 'log', 't2'],
    ['in.c', 't1', 'log', 't2', 't1']) {
    unlink 'log';
    my $run = run_step('kvrppadh.pl', $case);
    is($run->{status}, 1, "refused: @$case");
    like($run->{stderr}, qr/^KVR5005E\(padh\) Same file given twice/, 'same file');
    is(slurp('in.c'), "int x;\n", 'input untouched');
  }
};

done_testing();
