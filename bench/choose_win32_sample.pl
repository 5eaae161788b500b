#!/usr/bin/env perl
# Chooses the Win32 compile bench's sample (bench/win32-sample.txt): of each
# corpus package, the first PER files, in the order of their path's MD5
# (fixed, and blind to what they contain), whose UNIX side compiles with
# gcc -fsyntax-only and the package's own headers, no generated config.h
# and no defines. Nothing here converts a file, so the choice cannot lean
# on how they convert.
#
# usage: perl bench/choose_win32_sample.pl --corpus DIR [--per N] [--tries N] [--jobs N] > bench/win32-sample.txt
#
# The corpus is corpus/fetch.sh's folder (with the headers beside the .c
# files); --tries bounds the files tried in each package.
use strict;
use warnings;
use Cwd ();
use Digest::MD5 qw(md5_hex);
use File::Temp qw(tempdir);
use FindBin;
use Getopt::Long;
use lib $FindBin::Bin;
use win32_sample qw(unix_command package_of in_workers);

chomp(my $cores = `nproc`);
my %opt = (per => 5, tries => 40, jobs => $cores);
GetOptions(\%opt, 'corpus=s', 'per=i', 'tries=i', 'jobs=i') && $opt{corpus}
  or die "usage: perl bench/choose_win32_sample.pl --corpus DIR [--per N] [--tries N] [--jobs N]\n";
my $corpus = Cwd::abs_path($opt{corpus});

open my $list, '<', "$corpus/files.txt" or die "$corpus/files.txt: $!\n";
my %by_package;
while (<$list>) {
  chomp;
  s{^\Q$corpus\E/}{} or next;
  push @{$by_package{package_of($_)}}, $_;
}
close $list;

my @candidates;
for my $package (sort keys %by_package) {
  my @ordered = sort { md5_hex($a) cmp md5_hex($b) } @{$by_package{$package}};
  push @candidates, grep { defined } @ordered[0 .. $opt{tries} - 1];
}

my $work = tempdir('win32_sample_XXXXXX', TMPDIR => 1, CLEANUP => 1);
my @compiles = in_workers($opt{jobs}, $work, \@candidates, sub {
  my ($path) = @_;
  my $entry = { path => $path, defines => [] };
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    open STDOUT, '>', '/dev/null';
    open STDERR, '>', '/dev/null';
    exec unix_command($corpus, $entry, "$corpus/$path") or POSIX::_exit(127);
  }
  waitpid $pid, 0;
  return { compiles => $? == 0 ? 1 : 0 };
});

my (%taken, @chosen);
for my $i (0 .. $#candidates) {
  my $package = package_of($candidates[$i]);
  next unless $compiles[$i]{compiles} && ($taken{$package} // 0) < $opt{per};
  $taken{$package}++;
  push @chosen, $candidates[$i];
}

print "# The Win32 compile bench's sample: corpus .c files whose UNIX side\n",
      "# compiles with gcc -fsyntax-only and the package's own headers, without a\n",
      "# generated config.h. Chosen by bench/choose_win32_sample.pl --per $opt{per} --tries $opt{tries}:\n",
      "# of each package the first files in the order of their path's MD5 that\n",
      "# compile, without converting any. One a line: the path under the corpus\n",
      "# folder, then the -D options it needs, if any.\n",
      map { "$_\n" } @chosen;
printf STDERR "%d files from %d packages, of %d tried\n", scalar @chosen, scalar keys %taken, scalar @candidates;
