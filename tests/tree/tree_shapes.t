#!/usr/bin/perl
# portun-tree over trees that change shape or do not fit: a file beside a
# folder named like its log, files that become links or folders and back,
# a file deeper than Ninja's paths can be, a path longer than the system
# takes, an unreadable source, and names that would steer a terminal. The
# steps are the stand-ins.
#   perl tree_shapes.t BIN STANDIN
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Path qw(make_path remove_tree);
use File::Temp qw(tempdir);
use FindBin;
use POSIX ();
use Test::More;
use lib "$FindBin::Bin/../lib";
use PortunTest qw(slurp spew install_with_standins OTHER_UID);

my ($bin, $standin) = @ARGV;
die "usage: tree_shapes.t BIN STANDIN\n" unless defined $standin;

my $root = abs_path(tempdir('tree_shapes_XXXXXX', TMPDIR => 1, CLEANUP => 1));
chmod 0755, $root;  # the second user's run reads the install and the tree
my $install = "$root/install";
mkdir $install;
install_with_standins($bin, $standin, $install);

# Runs portun-tree; returns status, stdout, stderr, kept in $capture.
our $capture = $root;
our %env;
sub tree {
  my ($src, $out, @options) = @_;
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    $ENV{$_} = $env{$_} for keys %env;
    open STDOUT, '>', "$capture/tree.out" or die;
    open STDERR, '>', "$capture/tree.err" or die;
    open STDIN, '<', '/dev/null';
    exec "$install/portun-tree", '-j', '2', @options, $src, $out;
    exit 126;
  }
  waitpid $pid, 0;
  return ($? >> 8, slurp("$capture/tree.out") // '', slurp("$capture/tree.err") // '');
}

sub link_to {
  my ($target, $link) = @_;
  symlink $target, $link or die "symlink $link: $!\n";
}

subtest 'a change of shape is a removal and an addition' => sub {
  my $src = "$root/shapes";
  my $out = "$root/shapes-out";
  # name => [make the first shape, make the second, what OUTDIR then holds]
  my @cases = (
    ['a file beside a folder named like its log',
      sub { spew("$src/x.c", "int x;\n"); make_path("$src/x.c.log"); spew("$src/x.c.log/y.c", "int y;\n") },
      sub { },
      sub { -f "$out/x.c" && -f "$out/x.c.log/y.c" }],
    ['a file turned into a link',
      sub { spew("$src/f.c", "int f;\n") },
      sub { unlink "$src/f.c"; link_to('x.c', "$src/f.c") },
      sub { (readlink("$out/f.c") // '') eq 'x.c' }],
    ['a file turned into a folder',
      sub { spew("$src/g.c", "int g;\n") },
      sub { unlink "$src/g.c"; make_path("$src/g.c"); spew("$src/g.c/h.c", "int h;\n") },
      sub { -f "$out/g.c/h.c" }],
    ['a folder turned into a file',
      sub { make_path("$src/d"); spew("$src/d/e.c", "int e;\n") },
      sub { remove_tree("$src/d"); spew("$src/d", "int d;\n") },
      sub { -f "$out/d" && slurp("$out/d") =~ /int d;/ }],
    ['an empty folder turned into a file',
      sub { make_path("$src/empty") },
      sub { rmdir "$src/empty"; spew("$src/empty", "text\n") },
      sub { -f "$out/empty" }],
  );
  make_path($src);
  $_->[1]->() for @cases;
  my ($status, $stdout, $stderr) = tree($src, $out);
  is($status, 0, 'the first shapes convert') or diag($stdout, $stderr);
  ok(-f "$out/.portun-tree/logs/x.c" && -f "$out/.portun-tree/logs/x.c.log/y.c", 'each file has its own log');
  $_->[2]->() for @cases;
  ($status, $stdout, $stderr) = tree($src, $out);
  is($status, 0, 'the second shapes convert') or diag($stdout, $stderr);
  unlike($stdout, qr/kept|not done/, 'nothing is kept or left') or diag($stdout);
  ok($_->[3]->(), $_->[0]) for @cases;
  ($status, $stdout) = tree($src, $out);
  like($stdout, qr/no work to do/, 'a run after it has nothing to do');
};

subtest 'an edited output in the way is kept, and the new shape waits' => sub {
  my $src = "$root/edited";
  my $out = "$root/edited-out";
  make_path($src);
  spew("$src/k.c", "int k;\n");
  tree($src, $out);
  spew("$out/k.c", "/* mine */\n");
  unlink "$src/k.c";
  make_path("$src/k.c");
  spew("$src/k.c/m.c", "int m;\n");
  my ($status, $stdout) = tree($src, $out);
  is($status, 1, 'status 1');
  like($stdout, qr/^  k\.c \(its source was removed\)$/m, 'the edited output is listed as kept');
  like($stdout, qr{^  k\.c/m\.c \(cannot make the folder \Q$out\E/k\.c\)$}m, 'the file that needs its place is not done');
  is(slurp("$out/k.c"), "/* mine */\n", 'the edit is kept');
  ($status, $stdout) = tree($src, $out, '--force');
  ok($status == 0 && -f "$out/k.c/m.c", '--force puts the new shape in its place') or diag($stdout);
};

# A folder that the system's calls reach only by parts.
sub make_deep {
  my ($base, @names) = @_;
  chdir $base or die;
  for my $name (@names) {
    mkdir $name;
    chdir $name or die "chdir: $!\n";
  }
}

subtest 'depth is no limit; what does not fit is said so' => sub {
  my $src = "$root/deep";
  my $out = "$root/deep-out";
  make_path($src);
  spew("$src/top.c", "int top;\n");
  my $deep = join '/', ('d') x 64;
  make_path("$src/$deep");
  spew("$src/$deep/deep.c", "int deep;\n");
  my ($status, $stdout, $stderr) = tree($src, $out);
  is($status, 0, 'a file 64 folders deep converts') or diag($stdout, $stderr);
  like(slurp("$out/$deep/deep.c") // '', qr/int deep;/, 'its output is written');

  # Sixteen folders of 250 characters: the folder fits, the file below does not.
  my @long = map { ('l' x 249) . $_ } 'a' .. 'p';
  my $cwd = abs_path('.');
  make_deep($src, @long);
  spew('x' x 200 . '.c', "int x;\n");
  mkdir 'y' x 200;
  chdir $cwd;
  ($status, $stdout, $stderr) = tree($src, $out);
  is($status, 1, 'status 1');
  my $folder = join '/', @long;
  like($stdout, qr{^  \Q$folder/${\('x' x 200)}.c\E \(its path, or its output's or log's, is over \d+ characters\)$}m,
    'the file too long is listed as not done');
  like($stdout, qr{^  \Q$folder/${\('y' x 200)}\E \(its path}m, 'and so is the folder too long to enter');
  like($stdout, qr/^KVR6152I\(tree\) 2 not done$/m, 'the summary counts them');
  unlike($stderr, qr/not a file, folder or link/, 'neither is called a special file');
  like(slurp("$out/top.c") // '', qr/int top;/, 'the rest of the tree is done');
  ok(-e "$out/.portun-tree/report.done", 'and reported');
};

# Runs `code` as a user who cannot read what root made private (this user
# when not root); false when `code` fails or that cannot be done here.
sub as_other_user {
  my ($code) = @_;
  return $code->() if $> != 0;
  my $status = PortunTest::as_other_user(sub { $code->() ? 0 : 1 });
  diag('as user ' . OTHER_UID . ": exit status $status") if $status != 0;
  return $status == 0;
}

subtest 'an unreadable source is not done, its old output kept' => sub {
  my $work = "$root/unreadable";
  make_path($work);
  chown 54321, 54321, $work if $> == 0;
  my ($src, $out) = ("$work/src", "$work/out");
  local $capture = $work;
  my $converted = as_other_user(sub {
    make_path($src);
    spew("$src/open.c", "int open_;\n");
    spew("$src/secret.c", "int secret;\n");
    my ($status, $stdout, $stderr) = tree($src, $out);
    diag("first run: $status\n$stdout$stderr") if $status != 0;
    return $status == 0;
  });
  ok($converted, 'the first run, as the tree\'s user, converts both') or return;
  if ($> == 0) {
    chown 0, 0, "$src/secret.c";
  }
  chmod 0, "$src/secret.c";
  my $checked = as_other_user(sub {
    utime undef, undef, "$src/open.c";
    my ($status, $stdout, $stderr) = tree($src, $out);
    spew("$work/result", join "\0", $status, $stdout, $stderr);
    1;
  });
  ok($checked, 'the second run') or return;
  my ($status, $stdout, $stderr) = split /\0/, slurp("$work/result"), -1;
  is($status, 1, 'status 1');
  like($stdout, qr/^  secret\.c \(cannot read its source: .+\)$/m, 'the source is named as unreadable');
  unlike($stdout . $stderr, qr/cannot write/, 'not as an output that cannot be written');
  like(slurp("$out/secret.c") // '', qr/int secret;/, 'its old output stays');
  ok(-e "$out/.portun-tree/report.done", 'the report is made');
  chmod 0644, "$src/secret.c";
};

subtest 'names are shown with control bytes escaped' => sub {
  my $src = "$root/names";
  my $out = "$root/names-out";
  make_path($src);
  my $name = "\e]0;owned\a\e[2J.c";
  spew("$src/$name", "/* never closed\n");
  my ($status, $stdout, $stderr) = tree($src, $out);
  is($status, 1, 'the file fails');
  unlike($stdout . $stderr, qr/[\x00-\x08\x0b-\x1f\x7f]/, 'no control byte reaches the terminal');
  like($stdout, qr/^  \\033\]0;owned\\007\\033\[2J\.c: portunc, status 1: /m, 'the failure names it escaped');
  like($stdout, qr/^\[1\/2\] \\033\]0;owned/m, 'and so does the progress line');
  ok(-e "$out/$name", 'the file keeps its name in OUTDIR');
};

subtest 'when nothing could run, nothing is called failed' => sub {
  my $src = "$root/none";
  make_path($src, "$root/broken-ninja");
  spew("$src/a.c", "int a;\n");
  spew("$src/notes.txt", "notes\n");
  # A Ninja that stops before any edge, as one refusing its file does.
  spew("$root/broken-ninja/ninja", "#!/bin/sh\necho 'ninja: error: cannot run' >&2\nexit 1\n");
  chmod 0755, "$root/broken-ninja/ninja";
  local %env = (PATH => "$root/broken-ninja:$ENV{PATH}");
  my ($status, $stdout, $stderr) = tree($src, "$root/none-out");
  is($status, 2, 'status 2');
  unlike($stdout, qr/failed, source copied/, 'no file is said to be copied unchanged');
  like($stdout, qr/^  a\.c \(its job did not finish\)\n  notes\.txt \(its job did not finish\)$/m, 'each is not done');
  like($stdout, qr/^KVR6151I\(tree\) 0 converted, 0 failed, 0 copied, 0 linked\nKVR6152I\(tree\) 2 not done$/m,
    'the summary says nothing was done');
  like($stderr, qr/ninja ended with status 1/, 'and Ninja\'s status is named');
};

done_testing();
