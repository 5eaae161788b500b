#!/usr/bin/perl
# portun-tree --compile-check over a small tree (compile/src): the Win32
# baseline with and without a compilation database, a compiler writing cl's
# messages (a stand-in), a missing compiler, and a changed header compiling
# its file again. The pipeline's steps are the stand-ins; the marked block
# stands in the source itself.
#   perl tree_compile.t BIN STANDIN
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Copy qw(copy);
use File::Path qw(make_path remove_tree);
use FindBin;
use JSON::PP;
use Test::More;
use lib "$FindBin::Bin/../lib";
use PortunTest qw(slurp spew scratch_install);

my ($bin, $standin) = @ARGV;
die "usage: tree_compile.t BIN STANDIN\n" unless defined $standin;
my ($root, $install) = scratch_install('tree_compile', $bin, $standin);
my $fixture = "$FindBin::Bin/compile";

# A fresh copy of the fixture tree.
my $trees = 0;
sub fresh_tree {
  my $src = "$root/src" . ++$trees;
  for my $file (qw(prog.c fine.c flags.c hidden.c later.c string.h sub/local.h inc/inc.h)) {
    (my $folder = "$src/$file") =~ s{/[^/]+\z}{};
    make_path($folder);
    copy("$fixture/src/$file", "$src/$file") or die "copy $file: $!\n";
  }
  return $src;
}

sub tree {
  my ($src, $out, @options) = @_;
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    open STDOUT, '>', "$root/tree.out" or die;
    open STDERR, '>', "$root/tree.err" or die;
    exec "$install/portun-tree", '-j', '2', @options, $src, $out;
    exit 126;
  }
  waitpid $pid, 0;
  return ($? >> 8, slurp("$root/tree.out") // '', slurp("$root/tree.err") // '');
}

# The compile lines of a file's status: result, then "level line marked path message".
sub compile_of {
  my ($out, $file) = @_;
  my $manifest = slurp("$out/.portun-tree/manifest") // '';
  my ($index) = $manifest =~ /^entry (\d+) convert \d+:\Q$file\E /m or return;
  my $status = slurp("$out/.portun-tree/status/$index") // '';
  my ($result) = $status =~ /^compile (\S+)$/m;
  my @diagnostics = map { s/ \d+:/ /r } $status =~ /^diagnostic (.*)$/mg;
  my @depends = $status =~ /^depends (.*)$/mg;
  return { result => $result // 'none', diagnostics => \@diagnostics, depends => \@depends };
}

my $has_baseline = grep { -x "$_/x86_64-w64-mingw32-gcc" } split /:/, $ENV{PATH};

SKIP: {
  skip 'x86_64-w64-mingw32-gcc is not installed', 2 unless $has_baseline;

  subtest 'the baseline, the tree folders searched for quoted includes only' => sub {
    my $src = fresh_tree();
    my $out = "$root/out-plain";
    my ($status, $stdout) = tree($src, $out, '--compile-check');
    is $status, 0, 'the exit status does not count compile errors';
    my $prog = compile_of($out, 'prog.c');
    is $prog->{result}, 'errors', 'prog.c does not compile';
    # The private string.h is not taken for <string.h>: no error of it.
    like $_, qr/^(error|warning) / for @{$prog->{diagnostics}};
    ok !(grep { /string\.h/ } @{$prog->{diagnostics}}), 'the system string.h, not the private one';
    ok((grep { /^error 9 marked prog\.c .*marked_call/ } @{$prog->{diagnostics}}), 'the error in the marked block is marked');
    ok((grep { /^error 12 unmarked prog\.c .*unmarked_name/ } @{$prog->{diagnostics}}), 'the one outside is unmarked');
    ok((grep { /^error 2 unmarked sub\/local\.h .*in_header/ } @{$prog->{diagnostics}}), 'an error in a header counts for the header');
    is_deeply $prog->{depends}, ['sub/local.h'], 'the tree header it read, from the dependency file';
    is compile_of($out, 'fine.c')->{result}, 'compiles', 'fine.c compiles';
    my $hidden = compile_of($out, 'hidden.c');
    is $hidden->{result}, 'missing-header', 'a header Win32 lacks stops hidden.c';
    # The converter marked that include: the error lies in its block.
    like $hidden->{diagnostics}[0], qr/^error 4 marked hidden\.c .*unistd\.h is not a Win32 header/,
      'shown at its include';
    is compile_of($out, 'flags.c')->{result}, 'missing-header', 'without the database, <inc.h> is not found';
    like $stdout, qr/^KVR6154I\(tree\) Win32 compile: 1 compile, 1 with errors \(4 errors unmarked\), 3 stopped by a missing header$/m,
      'the summary counts the files and the unmarked errors';
    unlike slurp("$out/.portun-tree/build.ninja"), qr/local\.h /, 'no header path in the Ninja file';
    my $report = decode_json(slurp("$out/.portun-tree/report/report.json"));
    is_deeply $report->{compile}{files_by_result},
      {'compiles' => 1, 'errors, all marked' => 0, 'unmarked errors' => 2, 'errors in headers' => 0,
       'stopped by a missing header' => 3},
      "the tree's report has the compile results, the header on its own";

    # A fixed header compiles its file again, and only that one.
    spew("$src/sub/local.h", "extern int local_value;\n");
    utime time + 2, time + 2, "$src/sub/local.h";
    ($status, $stdout) = tree($src, $out, '--compile-check');
    is $status, 0, 'again';
    my @ran = $stdout =~ /^\[\d+\/\d+\] (\S+)$/mg;
    is_deeply [sort grep { $_ ne 'report' } @ran], ['prog.c', 'sub/local.h'], 'the header and its file run again';
    ok !(grep { /local\.h/ } @{compile_of($out, 'prog.c')->{diagnostics}}), 'the header error is gone';
    ($status, $stdout) = tree($src, $out, '--compile-check');
    unlike $stdout, qr/prog\.c/, 'an unchanged tree compiles nothing';

    # The header a file missed comes: the file is compiled again.
    is compile_of($out, 'later.c')->{result}, 'missing-header', 'later.c misses later.h';
    spew("$src/later.h", "extern int later_value;\n");
    ($status, $stdout) = tree($src, $out, '--compile-check');
    like $stdout, qr/^\[\d+\/\d+\] later\.c$/m, 'a new file compiles a stopped file again';
    is compile_of($out, 'later.c')->{result}, 'compiles', 'which now compiles';
  };

  subtest 'a compilation database' => sub {
    my $src = fresh_tree();
    my $out = "$root/out-database";
    my $database = "$root/compile_commands.json";
    # Bear's and CMake's forms: arguments, and a command line to split.
    spew($database, <<"JSON");
[
  {"directory": "$src", "file": "flags.c",
   "arguments": ["cc", "-I", "inc", "-I/usr/include", "-DFROM_DATABASE=1", "-pthread", "-O2", "-Wall", "-c", "-o", "flags.o", "flags.c"]},
  {"directory": "$src", "command": "cc -isystem /usr/local/include -I'$src/inc' -std=gnu99 -c fine.c", "file": "$src/fine.c"}
]
JSON
    my ($status, $stdout, $stderr) = tree($src, $out, '--compile-check', '--compile-commands', $database);
    is $status, 0, 'done' or diag $stderr;
    is compile_of($out, 'flags.c')->{result}, 'compiles', 'its include folder (mapped to OUTDIR) and define are used';
    is compile_of($out, 'fine.c')->{result}, 'compiles', 'a command line is split as a shell would';
    my $setup = slurp("$out/.portun-tree/compile");
    unlike $setup, qr{/usr/(local/)?include|-pthread|-O2|-Wall|flags\.o}, 'UNIX folders and other flags are dropped';
    like $setup, qr/\Q$out\E\/inc/, 'the source folder is the output folder';
    spew("$root/broken.json", '[{"directory": "/"');
    ($status, undef, $stderr) = tree($src, "$root/out-broken", '--compile-check', '--compile-commands', "$root/broken.json");
    is $status, 2, 'a damaged database stops the run';
    like $stderr, qr/KVR6001E\(tree\) .*broken\.json is not a compilation database/, 'and says so';
    ok !-e "$root/out-broken", 'before anything is written';
  };
}

subtest "a compiler writing cl's messages" => sub {
  my $src = fresh_tree();
  my $out = "$root/out-cl";
  my $cl = "$root/cl";
  copy("$fixture/cl", $cl) or die "copy cl: $!\n";
  chmod 0755, $cl;
  my ($status, $stdout, $stderr) = tree($src, $out, "--compile-check=$cl /nologo /Zs");
  is $status, 0, 'done' or diag $stderr;
  my $prog = compile_of($out, 'prog.c');
  is $prog->{result}, 'errors', 'its errors are read';
  is_deeply $prog->{diagnostics}, [
    "error 9 marked prog.c C2065: 'marked_call': undeclared identifier",
    "error 12 unmarked prog.c C2065: 'unmarked_name': undeclared identifier",
    "warning 2 unmarked sub/local.h C4013: 'in_header' undefined",
  ], 'with their places, codes and marks';
  is_deeply $prog->{depends}, [], 'no dependency file is asked of it';
};

subtest 'no compiler' => sub {
  my $src = fresh_tree();
  # A PATH with Ninja and nothing else.
  my ($ninja) = grep { -x } map { "$_/ninja" } split /:/, $ENV{PATH};
  make_path("$root/only-ninja");
  symlink $ninja, "$root/only-ninja/ninja" or die "symlink: $!\n";
  local $ENV{PATH} = "$root/only-ninja";
  my ($status, undef, $stderr) = tree($src, "$root/out-none", '--compile-check');
  is $status, 2, 'status 2';
  like $stderr, qr/^KVR6020E\(tree\) compiler x86_64-w64-mingw32-gcc not found on PATH: install the Debian package gcc-mingw-w64-x86-64$/m,
    'the message names the package';
  ok !-e "$root/out-none", 'nothing converted yet';
  ($status, undef, $stderr) = tree($src, "$root/out-none", '--compile-check=no-such-cc -c');
  is $status, 2, 'the same for a COMMAND';
  like $stderr, qr/compiler no-such-cc not found on PATH/, 'naming its program';
};

done_testing;
