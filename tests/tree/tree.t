#!/usr/bin/perl
# portun-tree end to end: the bundled sample tree through the real pipeline,
# the incremental cases through the stand-in steps, and the refused trees.
#   perl tree.t BIN STANDIN SAMPLES EXPECTED_STDOUT
use strict;
use warnings;
use Test::More;
use Cwd qw(abs_path);
use File::Copy qw(copy);
use File::Find ();
use File::Path qw(make_path remove_tree);
use File::Temp qw(tempdir);
use FindBin;
use lib "$FindBin::Bin/../lib", "$FindBin::Bin/../../scripts";
use PortunTest qw(slurp spew);
use kvrpplog qw(conversion_of statistics_in);

my ($bin, $standin, $samples, $expected_stdout) = map { abs_path($_) } @ARGV;
die "usage: tree.t BIN STANDIN SAMPLES EXPECTED_STDOUT\n" unless defined $expected_stdout;

my $scratch = tempdir('tree_XXXXXX', TMPDIR => 1, CLEANUP => 1);

# Runs a program with its output captured; returns status, stdout, stderr.
sub run {
  my ($env, @command) = @_;
  my ($out, $err) = ("$scratch/run.out", "$scratch/run.err");
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    open STDOUT, '>', $out or die;
    open STDERR, '>', $err or die;
    open STDIN, '<', '/dev/null' or die;
    $ENV{$_} = $env->{$_} for keys %$env;
    exec { $command[0] } @command or exit 127;
  }
  waitpid $pid, 0;
  return ($? >> 8, slurp($out), slurp($err));
}

# An install folder whose step scripts are the stand-ins, which log every run.
my $install = "$scratch/install";
make_path($install);
opendir my $dh, $bin or die;
for my $file (grep { -f "$bin/$_" && !/\.(pl|pm)$/ } readdir $dh) {
  copy("$bin/$file", "$install/$file") or die;
  chmod 0755, "$install/$file";
}
closedir $dh;
opendir $dh, $standin or die;
copy("$standin/$_", "$install/$_") or die for grep { -f "$standin/$_" } readdir $dh;
closedir $dh;

my $report = -x "$bin/portun-report";

subtest 'the sample tree: outputs as single runs give them, the failed file listed' => sub {
  my $out = "$scratch/sample-out";
  my ($status, $stdout, $stderr) = run({}, "$bin/portun-tree", '-j', '1', $samples, $out);
  is($status, 1, 'status 1: one file failed');
  (my $masked = $stdout) =~ s/\Q$out\E/\@OUT\@/g;
  $masked =~ s{\S*/u2n\d+}{<TMP>}g;
  is($masked, slurp($expected_stdout), 'progress, the failed file with its step, status and first error');
  is($stderr, '', 'nothing on standard error');
  for my $file ('sample.c', 'lib/net util.c', 'include/config.h') {
    my $single = "$scratch/single.c";
    unlink $single;
    my ($single_status) = run({}, "$bin/portun", "$samples/$file", $single, "$scratch/single.log");
    is($single_status, 0, "$file converts alone");
    ok(slurp("$out/$file") eq slurp($single), "$file as a single run writes it");
    ok(-s "$out/.portun-tree/logs/$file", "$file has its log in the private folder");
  }
  ok(slurp("$out/lib/broken.c") eq slurp("$samples/lib/broken.c"), 'the failed file is its source');
  like(slurp("$out/.portun-tree/logs/lib/broken.c"), qr/^KVR2052E\(fu2n\).*PORTUN\(portunc\)/m, 'its log says why');
  ok(slurp("$out/Makefile") eq slurp("$samples/Makefile"), 'other files are copied');
  is((stat "$out/Makefile")[2] & 07777, (stat "$samples/Makefile")[2] & 07777, 'with their mode bits');
  is(readlink("$out/include/current.h"), 'config.h', 'a link stays a link');
  ok(!-e "$samples/.portun-tree" && !grep({ /\.log$/ } glob("$samples/*")), 'nothing is written beside the sources');
  report_counts_are_the_logs_sums($out) if $report;
};

subtest 'the report is told the source root, not left to guess it from logs' => sub {
  plan skip_all => 'no portun-report' unless $report;
  # Copied files alone leave no log to guess from.
  my $src = "$scratch/copies-only";
  make_path($src);
  spew("$src/notes.txt", "text\n");
  my $out = "$scratch/copies-only-out";
  my ($status) = run({}, "$bin/portun-tree", '-j', '1', $src, $out);
  is($status, 0, 'the tree converts');
  require JSON::PP;
  my $json = JSON::PP::decode_json(slurp("$out/.portun-tree/report/report.json"));
  is($json->{source_root}, abs_path($src), 'its source root is SRCDIR');
};

# The report's totals against what the logs themselves say.
sub report_counts_are_the_logs_sums {
  my ($out) = @_;
  require JSON::PP;
  my $json = slurp("$out/.portun-tree/report/report.json");
  ok(defined $json, 'the report is made') or return;
  my $totals = JSON::PP::decode_json($json)->{totals};
  my %sum = (files => 0, failed => 0, conversions => 0, input_lines => 0, output_lines => 0, converted_lines => 0);
  my @logs;
  File::Find::find({no_chdir => 1, wanted => sub { push @logs, $_ if -f }}, "$out/.portun-tree/logs");
  for my $log (@logs) {
    ++$sum{files};
    my $text = slurp($log);
    for (split /\n/, $text) {
      ++$sum{conversions} if conversion_of($_);
      ++$sum{failed} if /^KVR2053E/;
    }
    for my $statistics (statistics_in($text)) {
      $sum{$_} += $statistics->{$_} for qw(input_lines output_lines converted_lines);
    }
  }
  is($totals->{$_}, $sum{$_}, "report total $_ is the logs' sum") for sort keys %sum;
}

# A small tree for the incremental cases.
my $src = "$scratch/src";
my $out = "$scratch/out";
make_path("$src/sub");
spew("$src/a.c", "int a(void) { return close(0); }\n");
spew("$src/b.c", "int b;\n");
spew("$src/sub/c.h", "#include <unistd.h>\n");
spew("$src/notes.txt", "notes\n");
spew("$scratch/comment.txt", "/* converted */\n");

# The pipelines that ran since the last call: the stand-in step 1 notes each.
sub runs {
  my $file = "$out/.portun-tree/out.args";
  my @runs = sort map { m{^kvrppadh\.pl: -I \S+ \S+ \[\Q$src\E/(.*?)\]} ? $1 : () } split /\n/, slurp($file) // '';
  unlink $file;
  return join ' ', @runs;
}

sub tree {
  my @options = @_;
  return run({}, "$install/portun-tree", @options, $src, $out);
}

# Sets a file's time to now, as an editor's save would.
sub touch {
  my ($file) = @_;
  utime undef, undef, $file;
}

subtest 'incremental runs' => sub {
  my ($status, $stdout) = tree('-c', "$scratch/comment.txt");
  is($status, 0, 'first run');
  is(runs(), 'a.c b.c sub/c.h', 'every C file through the pipeline');
  is(slurp("$out/notes.txt"), "notes\n", 'the rest copied');

  ($status, $stdout) = tree('-c', "$scratch/comment.txt");
  is($status, 0, 'unchanged');
  like($stdout, qr/no work to do/, 'Ninja has nothing to do');
  is(runs(), '', 'no pipeline');

  touch("$src/b.c");
  tree('-c', "$scratch/comment.txt");
  is(runs(), 'b.c', 'a touched file alone runs again');

  # Same size, new bytes, and the time put back where it was.
  my @times = (stat "$src/a.c")[8, 9];
  spew("$src/a.c", "int A(void) { return close(1); }\n");
  utime @times, "$src/a.c";
  tree('-c', "$scratch/comment.txt");
  is(runs(), 'a.c', 'changed content with an unchanged time runs again');
  like(slurp("$out/a.c"), qr/A\(void\)/, 'and its new output is written');

  tree('-c', "$scratch/comment.txt", '-f');
  is(runs(), 'a.c b.c sub/c.h', 'a new option runs everything');
  spew("$scratch/comment.txt", "/* converted, new text */\n");
  tree('-c', "$scratch/comment.txt", '-f');
  is(runs(), 'a.c b.c sub/c.h', 'a changed comment file runs everything');
  spew("$install/kvrppfle.pl", slurp("$install/kvrppfle.pl") . "# changed\n");
  tree('-c', "$scratch/comment.txt", '-f');
  is(runs(), 'a.c b.c sub/c.h', 'a changed installed step runs everything');

  spew("$src/sub/d.c", "int d;\n");
  tree('-c', "$scratch/comment.txt", '-f');
  is(runs(), 'sub/d.c', 'an added file is converted, alone');
  ok(-e "$out/sub/d.c", 'its output is there');

  unlink "$src/sub/d.c";
  ($status, $stdout) = tree('-c', "$scratch/comment.txt", '-f');
  is($status, 0, 'a removed file') or diag($stdout);
  ok(!-e "$out/sub/d.c" && !-e "$out/.portun-tree/logs/sub/d.c", 'takes its output and log with it');
  is(runs(), '', 'and runs no pipeline');
  if ($report) {
    require JSON::PP;
    my @outputs = map { $_->{output} } @{ JSON::PP::decode_json(slurp("$out/.portun-tree/report/report.json"))->{files} };
    is_deeply([sort @outputs], [map { "$out/$_" } 'a.c', 'b.c', 'sub/c.h'], 'and its report entry');
  }
};

subtest 'hand edits are kept' => sub {
  my @options = ('-c', "$scratch/comment.txt", '-f');
  spew("$out/b.c", "/* fixed by hand */\n");
  touch("$src/b.c");
  my ($status, $stdout) = tree(@options);
  is($status, 1, 'status 1');
  like($stdout, qr/^  b\.c \(changed since portun-tree wrote it\)$/m, 'the edited output is listed');
  is(slurp("$out/b.c"), "/* fixed by hand */\n", 'and kept');
  is(runs(), '', 'its pipeline does not run');

  ($status, $stdout) = tree(@options, '--force');
  is($status, 0, '--force');
  is(runs(), 'b.c', 'runs it');
  isnt(slurp("$out/b.c"), "/* fixed by hand */\n", 'and overwrites the edit');

  spew("$out/notes.txt", "my notes\n");
  unlink "$src/notes.txt";
  ($status, $stdout) = tree(@options);
  is($status, 1, 'an edited output whose source is gone');
  like($stdout, qr/^  notes\.txt \(its source was removed\)$/m, 'is listed');
  is(slurp("$out/notes.txt"), "my notes\n", 'and kept');
  ($status) = tree(@options, '--force');
  ok($status == 0 && !-e "$out/notes.txt", '--force removes it');
};

subtest 'rules chosen per run' => sub {
  my $rules = "$scratch/tree.rules";
  spew($rules, "function func-name-convert close my_close\n");
  my @options = ('-c', "$scratch/comment.txt", '-f', '--rules', $rules);
  my ($status) = tree(@options);
  is($status, 0, '--rules');
  is(runs(), 'a.c b.c sub/c.h', 'runs every file');
  like(slurp("$out/a.c"), qr/my_close\(1\)/, 'with the rules');
  like(slurp("$out/.portun-tree/logs/a.c"), qr/^KVR4003I\(tmke\) Use rules: \Q$rules\E$/m,
       'which the log names');
  tree(@options);
  is(runs(), '', 'the same rules again: no pipeline');
  # Same name and size, new rule.
  spew($rules, "function func-name-convert close my_shut\n");
  tree(@options);
  is(runs(), 'a.c b.c sub/c.h', 'a changed rules file runs every file again');
  like(slurp("$out/a.c"), qr/my_shut\(1\)/, 'with its new rule');
};

subtest 'refused trees and command lines' => sub {
  make_path("$scratch/plain");
  spew("$scratch/file", "x\n");
  my @cases = (
    ['output inside source', [$src, "$src/out"], 2, qr/lies inside source folder/],
    ['source inside output', ["$scratch/nest/src", "$scratch/nest"], 2, qr/lies inside output folder/,
      sub { make_path("$scratch/nest/src") }],
    ['the same folder twice', [$src, "$src/sub/.."], 2, qr/are the same folder/],
    ['a missing source', ["$scratch/missing", "$scratch/o1"], 2, qr/source folder not found/],
    ['an output that is a file', [$src, "$scratch/file"], 2, qr/output exists and is not a folder/],
    ['a comment file that is a folder', ['-c', "$scratch/plain", $src, "$scratch/o2"], 3, qr/-c needs a regular file/],
    ['one folder only', [$src], 3, qr/usage: portun-tree/],
    ['an unknown option', ['-q', $src, "$scratch/o3"], 3, qr/unknown option -q/],
    ['a faulty rules file', ['--rules', "$scratch/bad.rules", $src, "$scratch/o6"], 3,
      qr/^KVR6001E\(tree\) \Q$scratch\E\/bad\.rules:1: unknown table 'functions'\nusage: portun-tree/m,
      sub { spew("$scratch/bad.rules", "functions func-name-convert close my_close\n") }],
  );
  for my $case (@cases) {
    my ($name, $args, $want, $message, $setup) = @$case;
    $setup->() if $setup;
    my @before = sort glob("$scratch/*");
    my ($status, undef, $stderr) = run({}, "$install/portun-tree", @$args);
    is($status, $want, "$name: status $want");
    like($stderr, $message, "$name: says so");
    is_deeply([sort glob("$scratch/*")], \@before, "$name: writes nothing");
  }
  my $odd = "$scratch/odd";
  make_path($odd);
  spew("$odd/new\nline.c", "int x;\n");
  my ($status, undef, $stderr) = run({}, "$install/portun-tree", $odd, "$scratch/o4");
  ok($status == 2 && $stderr =~ /newline or carriage return/ && !-e "$scratch/o4", 'a newline in a name: refused');

  ($status, undef, $stderr) = run({PATH => '/nonexistent'}, "$install/portun-tree", $src, "$scratch/o5");
  ok($status == 2 && $stderr =~ /ninja-build/ && !-e "$scratch/o5", 'no ninja: status 2, naming the package');
};

subtest 'names Windows refuses are warnings here' => sub {
  my $win = "$scratch/win";
  make_path($win);
  spew("$win/aux.c", "int x;\n");
  spew("$win/Case.h", "\n");
  spew("$win/case.h", "\n");
  my ($status, undef, $stderr) = run({}, "$install/portun-tree", $win, "$scratch/win-out");
  is($status, 0, 'the tree is converted');
  like($stderr, qr/warning: name reserved on Windows: aux\.c/, 'a reserved name is a warning');
  like($stderr, qr/warning: names differ only in case: Case\.h and case\.h/, 'so are names that differ in case');
};

done_testing();
