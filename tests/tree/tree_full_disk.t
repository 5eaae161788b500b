#!/usr/bin/perl
# portun-tree with OUTDIR on a small file system of its own that fills up:
# every output stays the old file or becomes the new one, a job that could
# not finish is the tree's own to redo, and once there is room again the
# next run does what was left, without --force. The steps are the stand-ins.
#   perl tree_full_disk.t BIN STANDIN
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use FindBin;
use Test::More;
use lib "$FindBin::Bin/../lib";
use PortunTest qw(slurp spew install_with_standins);

my ($bin, $standin) = @ARGV;
die "usage: tree_full_disk.t BIN STANDIN\n" unless defined $standin;
plan skip_all => 'mounting needs root' if $> != 0;

my $root = abs_path(tempdir('tree_full_disk_XXXXXX', TMPDIR => 1, CLEANUP => 1));
my $mount = "$root/small";
mkdir $mount;
# Large enough for the tree's own files and a handful of outputs, small
# enough to fill in a moment.
if (system('mount', '-t', 'tmpfs', '-o', 'size=512k,mode=0755', 'tmpfs', $mount) != 0) {
  plan skip_all => 'cannot mount a tmpfs here';
}
END { system('umount', $mount) if defined $mount && -d $mount }

my $install = "$root/install";
mkdir $install;
install_with_standins($bin, $standin, $install);

sub tree {
  my @args = @_;
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    open STDOUT, '>', "$root/run.out" or die;
    open STDERR, '>', "$root/run.err" or die;
    open STDIN, '<', '/dev/null' or die;
    exec { "$install/portun-tree" } 'portun-tree', '-j', '2', @args or exit 127;
  }
  waitpid $pid, 0;
  return ($? >> 8, slurp("$root/run.out"), slurp("$root/run.err"));
}

my @FILES = ('a.c', 'b.c', 'sub/c.c', 'sub/d.h', 'notes.txt');
my $src = "$root/src";
make_path("$src/sub");
# Some a few pages, some a line, so that a nearly full disk takes some and
# not others.
sub write_sources {
  my ($version) = @_;
  spew("$src/$_", "/* $version */\n" . ("int v$version;\n" x (/^[ab]/ ? 900 : 1))) for @FILES;
}

# What each file's output is with room: a run into a folder of its own.
sub outputs_of {
  my ($out) = @_;
  return { map { $_ => slurp("$out/$_") } @FILES };
}

write_sources(1);
my ($status, $stdout, $stderr) = tree($src, "$root/reference1");
is($status, 0, 'version 1 with room') or diag($stderr);
my $old = outputs_of("$root/reference1");
write_sources(2);
($status, undef, $stderr) = tree($src, "$root/reference2");
is($status, 0, 'version 2 with room') or diag($stderr);
my $new = outputs_of("$root/reference2");
isnt($old->{'a.c'}, $new->{'a.c'}, 'the two versions differ');

my $out = "$mount/out";
write_sources(1);
($status, undef, $stderr) = tree($src, $out);
is($status, 0, 'version 1 into the small file system') or diag($stderr);
is_deeply(outputs_of($out), $old, 'its outputs');

# Version 2 in place (the same files, so the tree's own records need no new
# room), then the disk filled to all but a few pages.
write_sources(2);
open my $filler, '>:raw', "$mount/filler" or die;
my $block = "\0" x 4096;
while (syswrite($filler, $block)) { }
close $filler;
truncate "$mount/filler", (-s "$mount/filler") - 3 * 4096 or die;

($status, $stdout, $stderr) = tree($src, $out);
isnt($status, 0, 'full: not a success');
like($stdout, qr/^  \S+ \(its job did not finish\)$/m, 'full: the jobs that could not finish are listed as not done');
for my $file (@FILES) {
  my $got = slurp("$out/$file");
  ok(defined $got && ($got eq $old->{$file} || $got eq $new->{$file}), "full: $file is the old file or the new one");
}
my @left = grep { /\.[A-Za-z0-9]{6}$|\.new$/ } map { s{^\Q$out\E/}{}r } glob("$out/* $out/sub/*");
is("@left", '', 'full: no temporary left beside the outputs');

unlink "$mount/filler" or die;
($status, $stdout, $stderr) = tree($src, $out);
is($status, 0, 'room again: the next run succeeds') or diag("$stdout$stderr");
unlike($stdout, qr/not written by portun-tree|changed since portun-tree wrote it/, 'room again: no output refused');
is_deeply(outputs_of($out), $new, 'room again: every output is the new one');

done_testing();
