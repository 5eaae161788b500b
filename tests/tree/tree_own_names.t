#!/usr/bin/perl
# portun-tree lists the names the tree defines and hands each file its own:
# the fixture tree own-names/ (a function, a macro, a typedef, a tag, a
# static function, definitions under #if 0 and #ifdef, a configure
# template) through the real pipeline with the recommended rules; the
# re-runs a changed list makes; a run without ctags; the standard rules.
#   perl tree_own_names.t BIN FIXTURE
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Copy qw(copy);
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use FindBin;
use Test::More;
use Time::HiRes qw(time);
use lib "$FindBin::Bin/../lib";
use PortunTest qw(slurp spew);

my ($bin, $fixture) = map { abs_path($_) } @ARGV;
die "usage: tree_own_names.t BIN FIXTURE\n" unless defined $fixture;
my $ninja = (grep { -x "$_/ninja" } split /:/, $ENV{PATH})[0];
plan skip_all => 'ninja is not on PATH' unless defined $ninja;
my $has_ctags = grep { -x "$_/ctags" } split /:/, $ENV{PATH};

my $root = abs_path(tempdir('tree_own_names_XXXXXX', TMPDIR => 1, CLEANUP => 1));

sub run_tree {
  my ($env, @args) = @_;
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    $ENV{$_} = $env->{$_} for keys %$env;
    open STDOUT, '>', "$root/tree.out" or die;
    open STDERR, '>', "$root/tree.err" or die;
    open STDIN, '<', '/dev/null';
    exec "$bin/portun-tree", @args;
    exit 126;
  }
  waitpid $pid, 0;
  return ($? >> 8, slurp("$root/tree.out") // '', slurp("$root/tree.err") // '');
}

sub copy_fixture {
  my ($to) = @_;
  make_path("$to/lib");
  copy("$fixture/$_", "$to/$_") or die "copy $_: $!\n" for qw(server.c client.c lib/sys_stat.in.h);
}

# The own-names file of each converted file, by path (the manifest's
# indices are given in path order on a fresh run).
sub own_names_by_path {
  my ($out, @paths) = @_;
  my %lists;
  $lists{$paths[$_]} = slurp("$out/.portun-tree/own/$_") for 0 .. $#paths;
  return \%lists;
}

# A folder for PATH holding only links to `programs`, found along PATH.
sub bin_folder {
  my ($name, @programs) = @_;
  my $folder = "$root/$name";
  make_path($folder);
  for my $program (@programs) {
    my ($found) = grep { -x "$_/$program" } split /:/, $ENV{PATH};
    symlink "$found/$program", "$folder/$program" or die "symlink $program: $!\n" if defined $found;
  }
  return $folder;
}

# Finished files as Ninja lists them, the report left out.
sub files_run { my ($stdout) = @_; return [sort grep { $_ ne 'report' } $stdout =~ /^\[\d+\/\d+\] (.*)$/mg] }

SKIP: {
  skip 'ctags (universal-ctags) is not on PATH', 5 unless $has_ctags;
  my $src = "$root/src";
  my $out = "$root/out";
  copy_fixture($src);

  subtest 'each file gets the names it uses that the tree defines' => sub {
    my ($status, $stdout, $stderr) = run_tree({}, '--rules', 'recommended', $src, $out);
    is($status, 0, 'converted') or diag($stdout, $stderr);
    is_deeply(own_names_by_path($out, 'client.c', 'lib/sys_stat.in.h', 'server.c'), {
      # sleep is server.c's static; fork is defined only under #if 0.
      'client.c' => "pipe\tserver.c:11\n",
      # The guard glued to a placeholder is no name; the declarations
      # through the template's macros define nothing.
      'lib/sys_stat.in.h' => "S_ISLNK\tlib/sys_stat.in.h:19\nlstat\tlib/sys_stat.in.h:10\n",
      # Its own struct passwd: the recommended set has a rule for that tag.
      'server.c' => "MIN\tserver.c:5\nalarm\tserver.c:28\npasswd\tserver.c:7\npid_t\tserver.c:6\npipe\tserver.c:11\nsleep\tserver.c:18\n",
    }, 'the own-names files');
    # What the tree defines, kept by content hash: tags and enumerators too,
    # nothing under #if 0, no name glued to a template's placeholder.
    my $defined = slurp("$out/.portun-tree/defined-names");
    like($defined, qr/^passwd 7 1 s\n/m, 'a structure tag, in its .c file only');
    like($defined, qr/^state 8 1 g\nRUNNING 8 1 e\n/m, 'an enum tag and its enumerators');
    unlike($defined, qr/^(fork|_) /m, 'no definition under #if 0, no placeholder guard');
    my $client = slurp("$out/client.c");
    like($client, qr/Sleep\(\(1\) \* 1000\)/, "client.c: the C library's sleep is converted");
    unlike($client, qr/_pipe/, "client.c: the program's pipe is not");
    my $server = slurp("$out/server.c");
    unlike($server, qr/Sleep|_pipe/, "server.c: its own sleep and pipe stay");
    like($server, qr/fork\(\);\n\/\* \@\@\@ PORTUN: Should be modified/, 'server.c: fork, defined under #if 0 only, is marked');
    my @notes = slurp("$out/.portun-tree/logs/server.c") =~ /^KVR3051I\(manl\) .*: line (\d+): (\w+) left as written: defined by the program at (\S+)$/mg;
    my %noted;
    while (my ($line, $name, $place) = splice @notes, 0, 3) { $noted{"$name $line"} = $place }
    is($noted{'pipe 37'}, 'server.c:11', 'the log notes where the call was left and where the name is defined');
    is($noted{'alarm 36'}, 'server.c:28', 'a definition under #ifdef counts');
    my $report = slurp("$out/.portun-tree/report/report.json");
    like($report, qr/KVR3051I/, 'the report lists the notes');
  };

  subtest 'an unchanged tree runs nothing again, quickly' => sub {
    my $start = time;
    my ($status, $stdout) = run_tree({}, '--rules', 'recommended', $src, $out);
    my $took = time - $start;
    is($status, 0, 'done');
    is_deeply(files_run($stdout), [], 'no file ran again');
    cmp_ok($took, '<', 2, 'under 2 s');
  };

  subtest 'a changed list runs again only the files whose list it changes' => sub {
    # A new file defines sleep: client.c uses it; server.c has its own.
    spew("$src/lib/compat.c", "unsigned sleep(unsigned s) { return s; }\n");
    my ($status, $stdout, $stderr) = run_tree({}, '--rules', 'recommended', $src, $out);
    is($status, 0, 'done') or diag($stdout, $stderr);
    is_deeply(files_run($stdout), ['client.c', 'lib/compat.c'], 'client.c and the new file ran, server.c did not');
    unlike(slurp("$out/client.c"), qr/Sleep/, 'client.c now leaves sleep alone');
  };

  subtest 'files under --exclude define names too' => sub {
    my ($status, $stdout, $stderr) = run_tree({}, '--rules', 'recommended', '--exclude', 'lib/**', $src, "$root/excluded");
    is($status, 0, 'converted') or diag($stdout, $stderr);
    ok(-f "$root/excluded/lib/compat.c" && !-e "$root/excluded/.portun-tree/logs/lib/compat.c", 'lib/compat.c is only copied');
    like(slurp("$root/excluded/.portun-tree/own/0"), qr/^sleep\tlib\/compat\.c:1$/m, "client.c's sleep is still the program's own");
  };

  subtest 'with the standard rules no names are listed' => sub {
    my ($status, $stdout, $stderr) =
      run_tree({PATH => bin_folder('no-ctags', 'ninja', 'perl')}, '--rules', 'standard', $src, "$root/standard");
    is($status, 0, 'converted without ctags') or diag($stdout, $stderr);
    ok(!-e "$root/standard/.portun-tree/own", 'no own-names files');
    like(slurp("$root/standard/client.c"), qr/_pipe/, "the standard conversion of pipe stays");
  };
}


subtest 'without ctags the tree stops before converting anything' => sub {
  my $bare = bin_folder('bare-bin', 'ninja', 'perl');
  copy_fixture("$root/src-bare");
  my ($status, $stdout, $stderr) = run_tree({PATH => $bare}, '--rules', 'recommended', "$root/src-bare", "$root/bare-out");
  is($status, 2, 'status 2');
  is($stderr, "KVR6025E(tree) ctags not found on PATH: install the Debian package universal-ctags"
    . " (the names the tree defines are listed with it)\n", 'the message names the package');
  ok(!-e "$root/bare-out", 'nothing written');
};

subtest 'the tree makes the own names itself' => sub {
  my ($status, undef, $stderr) = run_tree({}, '--own-names', 'x', "$root/src-bare", "$root/refused");
  is($status, 3, 'refused');
  like($stderr, qr/--own-names: portun-tree lists the names the tree defines itself/, 'and says why');
};

done_testing;
