#!/usr/bin/perl
# portun-tree against a hostile OUTDIR and SRCDIR: damaged records, planted
# links, an OUTDIR another user prepared, sources swapped during the run,
# and the mode bits outputs get. The steps are the stand-ins.
#   perl tree_safety.t BIN STANDIN
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Copy ();
use File::Path qw(make_path remove_tree);
use File::Temp qw(tempdir);
use FindBin;
use Test::More;
use lib "$FindBin::Bin/../lib";
use PortunTest qw(slurp spew install_with_standins scratch_install start_program wait_for wait_until as_other_user OTHER_UID);

my ($bin, $standin) = @ARGV;
die "usage: tree_safety.t BIN STANDIN\n" unless defined $standin;

my ($root, $install) = scratch_install('tree_safety', $bin, $standin);

# Starts portun-tree with its output captured; returns its process number.
sub start_tree {
  my @args = @_;
  return start_program(program => "$install/portun-tree", command => ['portun-tree', @args],
    stdout => "$root/run.out", stderr => "$root/run.err", umask => 022);
}

# Waits for the run; returns status, stdout, stderr.
sub finish_tree {
  my ($pid) = @_;
  my $status = wait_for($pid);
  return ($status >> 8, slurp("$root/run.out"), slurp("$root/run.err"));
}

sub tree { return finish_tree(start_tree(@_)) }

# A fresh SRCDIR of a handful of files, OUTDIR beside it not yet made.
my $trees = 0;
sub fresh_tree {
  my $base = "$root/t" . ++$trees;
  make_path("$base/src/sub");
  spew("$base/src/a.c", "int a(void) { return close(0); }\n");
  spew("$base/src/sub/b.h", "int b;\n");
  spew("$base/src/notes.txt", "notes\n");
  return ($base, "$base/src", "$base/out");
}

subtest 'damaged records: status 2, nothing removed, --force too' => sub {
  my ($base, $src, $out) = fresh_tree();
  my ($status, undef, $stderr) = tree($src, $out);
  is($status, 0, 'first run') or diag($stderr);
  my $private = "$out/.portun-tree";
  my $manifest = slurp("$private/manifest");
  # A folder of the victim's at OUTDIR/../victim: "notes.txt" and "../victim"
  # are the same length, so the manifest's offsets still hold.
  make_path("$base/victim");
  spew("$base/victim/precious", "mine\n");
  (my $escaping = $manifest) =~ s/9:notes\.txt/9:..\/victim/ or die;
  my ($notes_index) = $manifest =~ /^entry (\d+) copy 9:notes\.txt/m or die;
  my $status_file = "$private/status/$notes_index";
  my $good_status = slurp($status_file);
  my @cases = (
    ['an entry that leaves OUTDIR', sub { spew("$private/manifest", $escaping) }],
    ['a manifest cut short', sub { spew("$private/manifest", substr($manifest, 0, length($manifest) - 20)) }],
    ['a manifest that is a link', sub { unlink "$private/manifest"; symlink "$base/elsewhere", "$private/manifest" }],
    ['a status file with a stray line', sub { spew($status_file, "$good_status/../../victim\n") }],
    ['a status file cut short', sub { spew($status_file, substr($good_status, 0, 30)) }],
  );
  unlink "$src/notes.txt";  # a removed source: its recorded output goes
  for my $case (@cases) {
    my ($name, $damage) = @$case;
    for my $force ([], ['--force']) {
      $damage->();
      my ($status, undef, $stderr) = tree(@$force, $src, $out);
      my $how = $name . (@$force ? " with --force" : "");
      is($status, 2, "$how: status 2");
      like($stderr, qr/^KVR6017E\(tree\) \Q$private\E\/\S+ is damaged: remove \Q$private\E to start afresh$/m,
        "$how: says which record and how to start afresh");
      is(slurp("$base/victim/precious"), "mine\n", "$how: the folder outside OUTDIR stays");
      ok(-e "$out/notes.txt", "$how: the recorded output stays");
      unlink "$private/manifest";
      spew("$private/manifest", $manifest);
      spew($status_file, $good_status);
    }
  }
  ($status) = tree($src, $out);
  ok($status == 0 && !-e "$out/notes.txt", 'a sound record: the removed source loses its output');
};

subtest 'links planted at the names temporaries once had are never written through' => sub {
  my ($base, $src, $out) = fresh_tree();
  tree($src, $out);
  my $private = "$out/.portun-tree";
  my @planted = ('stamp.new', 'manifest.new', 'report.logs.new', 'build.ninja.new',
    map { "status/$_.new" } 0 .. 2);
  for my $name (@planted) {
    my $victim = "$base/victim-" . ($name =~ tr{/}{-}r);
    spew($victim, "mine\n");
    symlink $victim, "$private/$name" or die;
  }
  my ($status, undef, $stderr) = tree('-f', $src, $out);  # a new option: every record is rewritten
  is($status, 0, 'the run') or diag($stderr);
  is(slurp($_), "mine\n", "$_ unchanged") for glob("$base/victim-*");
  like(slurp("$private/manifest"), qr/^option 2:-f$/m, 'the manifest is the new one');
  my @left = grep { !/\.new\z|\/\.ninja_\w+\z/ } glob("$private/.??* $private/status/.??*");
  is("@left", '', 'no temporary left behind');
};

subtest 'outputs get their source\'s bits less the umask, never set-user-ID' => sub {
  my ($base, $src, $out) = fresh_tree();
  my @cases = (    # file, source mode, output mode under umask 022
    ['a.c', 0600, 0600], ['sub/b.h', 0775, 0755], ['run.sh', 0755, 0755], ['tool', 04755, 0755],
    ['shared', 02775, 0755], ['notes.txt', 0666, 0644],
  );
  for my $case (@cases) {
    my ($file, $mode) = @$case;
    spew("$src/$file", "x\n") unless -e "$src/$file";
    chmod $mode, "$src/$file" or die;
  }
  my ($status, undef, $stderr) = tree($src, $out);
  is($status, 0, 'the run') or diag($stderr);
  for my $case (@cases) {
    my ($file, $mode, $want) = @$case;
    is(sprintf('%04o', (stat "$out/$file")[2] & 07777), sprintf('%04o', $want), sprintf('%s: %04o gives %04o', $file, $mode, $want));
  }
  chmod 0640, "$src/a.c";
  utime undef, undef, "$src/a.c";
  tree($src, $out);
  is(sprintf('%04o', (stat "$out/a.c")[2] & 07777), '0640', 'a rerun takes a changed mode too');
};

subtest 'logs name the user\'s files, never a temporary or a descriptor' => sub {
  my ($base, $src, $out) = fresh_tree();
  my ($status, undef, $stderr) = tree($src, $out);
  is($status, 0, 'the run') or diag($stderr);
  for my $file ('a.c', 'sub/b.h') {
    my $log = slurp("$out/.portun-tree/logs/$file") // '';
    like($log, qr/^Input File   : \Q$src\/$file\E$/m, "$file: its log names SRCDIR/REL");
    like($log, qr/^Output File  : \Q$out\/$file\E$/m, "$file: and OUTDIR/REL");
    unlike($log, qr{/proc/|/dev/fd/|\.portun-tree/status|/\.[^/\s]+\.[A-Za-z0-9]{6}\b}, "$file: and nothing else of ours");
  }
  return unless -x "$bin/portun-report";
  require JSON::PP;
  my $files = JSON::PP::decode_json(slurp("$out/.portun-tree/report/report.json") // '{}')->{files} // [];
  is_deeply([sort map { "$_->{source} > $_->{output}" } @$files], [map { "$src/$_ > $out/$_" } 'a.c', 'sub/b.h'],
    'and so does the report');
};

subtest 'sources swapped for links during the run are not followed' => sub {
  my ($base, $src, $out) = fresh_tree();
  spew("$base/private", "the victim's secret\n");
  chmod 0600, "$base/private";
  # The first conversion waits in step 1 while all three are swapped: one
  # job is under way, the others (a copy among them) have not started.
  my $gate = "$base/gate";
  local $ENV{STANDIN_WAIT_KVRPPADH} = $gate;
  my $pid = start_tree('-j', '1', $src, $out);
  ok(wait_until(sub { -e "$gate.started" }), 'a job is under way');
  for my $file ('a.c', 'notes.txt', 'sub/b.h') {
    unlink "$src/$file";
    symlink "$base/private", "$src/$file" or die;
  }
  spew($gate, '');
  my ($status, $stdout) = finish_tree($pid);
  is($status, 1, 'status 1');
  like($stdout, qr/^KVR6104E\(tree\) changed during the run, nothing kept \(the next run does them again\):\n  a\.c\n  notes\.txt\n  sub\/b\.h\n/m,
    'all three are listed as changed') or diag($stdout);
  unlike($stdout, qr/failed, source copied unchanged/, 'and none as failed');
  for my $file ('a.c', 'notes.txt', 'sub/b.h') {
    ok(!-e "$out/$file" && !-e "$out/.portun-tree/logs/$file", "$file: neither output nor log is kept");
  }
  my @holding = grep { (slurp($_) // '') =~ /secret/ } glob("$out/* $out/*/* $out/.portun-tree/*/* $out/.portun-tree/*/*/*");
  is("@holding", '', 'the linked file is nowhere in OUTDIR');
};

subtest 'OUTDIR and its private folder must be safe' => sub {
  my ($base, $src) = fresh_tree();
  my @cases = (    # name, OUTDIR's mode, the private folder's mode, refused folder, reason
    ['OUTDIR writable by others', 0777, undef, 'out', 'writable by others'],
    ['OUTDIR writable by its group', 0775, undef, 'out', 'writable by its group'],
    ['the private folder writable by others', 0755, 0757, 'out/.portun-tree', 'writable by others'],
  );
  for my $case (@cases) {
    my ($name, $mode, $private_mode, $folder, $reason) = @$case;
    my $out = "$base/out";
    remove_tree($out);
    mkdir $out;
    chmod $mode, $out;
    if (defined $private_mode) {
      mkdir "$out/.portun-tree";
      chmod $private_mode, "$out/.portun-tree";
    }
    my ($status, undef, $stderr) = tree($src, $out);
    is($status, 2, "$name: status 2");
    like($stderr, qr/^KVR6018E\(tree\) refused, others could change the folder \Q$base\/$folder\E:\n  \Q$base\/$folder\E: $reason\n  .*PORTUN_TRUSTED_FOLDERS/m,
      "$name: names the folder, why, and how to trust it");
    ok(!-e "$out/a.c", "$name: nothing written");
    local $ENV{PORTUN_TRUSTED_FOLDERS} = "$base/$folder";
    ($status, undef, $stderr) = tree($src, $out);
    is($status, 0, "$name: runs once trusted") or diag($stderr);
  }
  my $out = "$base/made";
  umask(my $umask = umask 0);
  my ($status, undef, $stderr) = tree($src, "$out/deeper");
  umask $umask;
  is($status, 0, 'under umask 0: the run') or diag($stderr);
  is(sprintf('%o', (stat "$out/$_")[2] & 0777), '755', "under umask 0: $_ is made 0755")
    for 'deeper', 'deeper/.portun-tree';
};

subtest 'a link in OUTDIR is recreated or refused, never written through' => sub {
  my ($base, $src, $out) = fresh_tree();
  make_path("$base/victim");
  spew("$base/victim/keep", "mine\n");
  symlink "$base/victim", "$src/lib" or die;
  my ($status, undef, $stderr) = tree($src, $out);
  is(readlink("$out/lib"), "$base/victim", 'a link to a folder outside is mirrored as a link') or diag($stderr);
  unlink "$src/lib";
  make_path("$src/lib/deep");
  spew("$src/lib/deep/x.c", "int x;\n");
  spew("$src/lib/keep", "theirs\n");
  ($status, undef, $stderr) = tree($src, $out);
  is($status, 0, 'the link turned folder: the run') or diag($stderr);
  ok(-d "$out/lib" && !-l "$out/lib" && -e "$out/lib/deep/x.c", 'the mirrored link gave way to a folder');
  is(slurp("$base/victim/keep"), "mine\n", 'nothing written through it');
  ok(!-e "$base/victim/deep", 'nothing made through it');

  remove_tree("$out/lib");
  symlink "$base/victim", "$out/lib" or die;  # a link of the user's own
  ($status, undef, $stderr) = tree($src, $out);
  isnt($status, 0, 'a link where a folder must be made: not a success');
  is(slurp("$base/victim/keep"), "mine\n", 'nothing written through it either');
  ok(!-e "$base/victim/deep", 'nor made');
};

subtest 'an OUTDIR another user made in a shared folder is refused' => sub {
  plan skip_all => 'needs root to act as a second user' unless $> == 0;
  my ($base, $src) = fresh_tree();
  my ($status) = tree($src, "$base/model");
  my $manifest = slurp("$base/model/.portun-tree/manifest");
  make_path("$base/victim");
  spew("$base/victim/keep", "mine\n");
  chmod 0711, $root, $base;
  mkdir "$base/shared";
  chmod 01777, "$base/shared";
  my $out = "$base/shared/out";
  my $prepared = as_other_user(sub {    # the other user prepares OUTDIR
    mkdir $out or return 4;
    mkdir "$out/.portun-tree" or return 5;
    (my $planted = $manifest) =~ s/\Q$base\/model\E/$out/g;
    spew("$out/.portun-tree/manifest", $planted);
    symlink "$base/victim", "$out/lib" or return 6;
    return 0;
  });
  is($prepared, 0, 'the other user made OUTDIR') or return;
  ($status, undef, my $stderr) = tree($src, $out);
  is($status, 2, 'status 2');
  like($stderr, qr/^  \Q$out\E: owned by another user$/m, 'says why');
  is(slurp("$base/victim/keep"), "mine\n", "the victim's folder is untouched");
  is(join(' ', map { s{.*/}{}r } glob("$base/victim/*")), 'keep', 'and nothing added to it');
  remove_tree($out);
};

subtest 'names on the terminal: control bytes escaped' => sub {
  my $base = "$root/names";
  make_path("$base/src");
  spew("$base/src/T\e]0;x\a.h", "\n");
  spew("$base/src/t\e]0;x\a.h", "\n");
  my ($status, undef, $stderr) = tree("$base/src", "$base/out");
  like($stderr, qr/names differ only in case: T\\033\]0;x\\007\.h and t\\033\]0;x\\007\.h$/m, 'a case clash');
  spew("$base/src/new\nline\e[2J.c", "\n");
  ($status, undef, $stderr) = tree("$base/src", "$base/out2");
  is($status, 2, 'a newline in a name is refused');
  like($stderr, qr/carriage return: new\\012line\\033\[2J\.c$/m, 'and shown escaped');
};

subtest 'a source replaced by another file after the scan is not converted' => sub {
  my ($base, $src, $out) = fresh_tree();
  my $gate = "$base/gate";
  local $ENV{STANDIN_WAIT_KVRPPADH} = $gate;
  my $pid = start_tree('-j', '1', $src, $out);
  ok(wait_until(sub { -e "$gate.started" }), 'a job is under way');
  # Regular files still, of the same names, but not the files the scan saw.
  for my $file ('a.c', 'notes.txt', 'sub/b.h') {
    spew("$src/$file.new", "planted\n");
    rename "$src/$file.new", "$src/$file" or die;
  }
  spew($gate, '');
  my ($status, $stdout) = finish_tree($pid);
  is($status, 1, 'status 1');
  like($stdout, qr/^KVR6104E\(tree\) changed during the run.*:\n  a\.c\n  notes\.txt\n  sub\/b\.h\n/m, 'all three are listed')
    or diag($stdout);
  like($stdout, qr/^KVR6153I\(tree\) 3 changed during the run$/m, 'and counted');
  ok(!-e "$out/$_", "$_: no output") for 'a.c', 'notes.txt', 'sub/b.h';
  delete $ENV{STANDIN_WAIT_KVRPPADH};
  ($status, $stdout) = tree($src, $out);
  is($status, 0, 'the next run does them') or diag($stdout);
  is(slurp("$out/$_"), "planted\n", "$_: now the file the scan saw") for 'a.c', 'notes.txt', 'sub/b.h';
};

subtest 'a link put at a source only while step 1 opens it is not followed' => sub {
  # The real step 1, and a module loaded into it that swaps a.c for a link
  # before it opens its input and back when it ends: the job's own looks
  # before and after see the scan's file both times.
  my $real = "$root/real-step1";
  mkdir $real;
  install_with_standins($bin, $standin, $real);
  for my $script ('kvrppadh.pl', grep { s{.*/}{} } glob("$bin/*.pm")) {
    unlink "$real/$script";
    File::Copy::copy("$bin/$script", "$real/$script") or die "$script: $!";
  }
  chmod 0755, "$real/kvrppadh.pl";
  my ($base, $src, $out) = fresh_tree();
  spew("$base/private", "the victim's secret\n");
  chmod 0600, "$base/private";
  mkdir "$base/hook";
  spew("$base/hook/SwapDuringStep.pm", <<'PERL');
package SwapDuringStep;
my $file = $ENV{SWAP_FILE};
my $ours = $0 =~ /kvrppadh\.pl$/ && @ARGV && $ARGV[0] eq $file && -f $file && !-l $file;
if ($ours) { rename $file, "$file.aside" or die; symlink $ENV{SWAP_TARGET}, $file or die }
END { if ($ours && -l $file) { unlink $file; rename "$file.aside", $file } }
1;
PERL
  local $ENV{PERL5LIB} = "$base/hook";
  local $ENV{PERL5OPT} = '-MSwapDuringStep';
  local $ENV{SWAP_FILE} = "$src/a.c";
  local $ENV{SWAP_TARGET} = "$base/private";
  my $pid = fork // die;
  if ($pid == 0) {
    open STDOUT, '>', "$root/run.out" or die;
    open STDERR, '>', "$root/run.err" or die;
    exec { "$real/portun-tree" } 'portun-tree', $src, $out or exit 127;
  }
  my ($status, $stdout, $stderr) = finish_tree($pid);
  ok(-f "$src/a.c" && !-l "$src/a.c", 'a.c is back in place');
  is($status, 1, 'status 1') or diag($stderr);
  like($stdout, qr/^KVR6104E\(tree\) changed during the run.*:\n  a\.c\n(?!  )/m, 'a.c alone is listed as changed')
    or diag($stdout);
  ok(!-e "$out/a.c", 'a.c: no output');
  my @holding = grep { (slurp($_) // '') =~ /secret/ } glob("$out/* $out/*/* $out/.portun-tree/*/* $out/.portun-tree/*/*/*");
  is("@holding", '', 'the linked file is nowhere in OUTDIR');
  is(slurp("$out/sub/b.h"), "int b;\n", 'the other files are done');
};

subtest 'a control byte in OUTDIR never reaches the terminal raw' => sub {
  my ($base, $src) = fresh_tree();
  my $out = "$base/out\e]0;title\a\e[2J";
  my ($status, $stdout, $stderr) = tree($src, $out);
  is($status, 0, 'the run') or diag($stderr);
  ok(-e "$out/a.c", 'the tree is converted');
  unlike("$stdout$stderr", qr/[\e\a]/, 'no escape or bell byte in what it prints');
};

done_testing();
