#!/usr/bin/perl
# portun started through the bin/ link of an installed layout, from a
# directory that holds a planted step script: the steps must come from the
# folder of portun's own file, never from the current directory.
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Temp qw(tempdir);
use FindBin;
use Test::More;
use lib "$FindBin::Bin/lib";
use PortunTest qw(spew install_with_standins);

my ($bin, $standin) = @ARGV;
die "usage: portun_install.t BIN STANDIN\n" unless defined $standin;

my $root = abs_path(tempdir('portun_install_XXXXXX', TMPDIR => 1, CLEANUP => 1));
my $lib = "$root/lib/portun";
mkdir "$root/lib";
mkdir $lib;
mkdir "$root/bin";
mkdir "$root/work";
install_with_standins($bin, $standin, $lib);
symlink '../lib/portun/portun', "$root/bin/portun" or die "symlink: $!\n";

spew("$root/work/input.c", "int x;\n");
spew("$root/work/$_", "open my \$f, '>', 'planted-ran'; exit 0;\n")
  for qw(kvrppadh.pl kvrppcdn.pl kvrppccn.pl kvrppfen.pl kvrppfle.pl portunc);
chmod 0755, "$root/work/portunc";

sub run_portun {
  my ($start_name, @path) = @_;
  unlink "$root/work/out.args";
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    chdir "$root/work" or die;
    $ENV{TMP} = "$root/work";
    $ENV{PATH} = join ':', @path, $ENV{PATH};
    open STDOUT, '>', '/dev/null';
    exec { $start_name eq 'portun' ? "$root/bin/portun" : $start_name } $start_name, qw(input.c out.c out.log);
    exit 126;
  }
  waitpid $pid, 0;
  return $? >> 8;
}

for my $start (["$root/bin/portun"], ['portun', "$root/bin"], ['../bin/portun']) {
  my ($name, @path) = @$start;
  is(run_portun($name, @path), 0, "started as $name: status 0");
  open my $fh, '<', "$root/work/out.args" or die "no out.args: $!\n";
  my @lines = <$fh>;
  is(scalar @lines, 5, "started as $name: five scripts ran");
  is(scalar(grep { index($_, "-I [$lib] [$lib/kvrpp") >= 0 } @lines), 5,
    "started as $name: every script came from $lib");
  ok(!-e "$root/work/planted-ran", "started as $name: nothing planted in the current directory ran");
}

done_testing();
