#!/usr/bin/perl
# Holds the converter's golden outputs to the round-trip promise: every
# complete portunc case (no expected status) is checked by roundtrip_check
# against its input, as its args name them. The user library's and the
# rules' information lines are the run's own, not messages of the scan; a
# log file the case starts with is taken off.
#
# usage: golden_outputs.pl CHECKER GOLDEN_DIR
use strict;
use warnings;
use File::Temp qw(tempdir);

my ($checker, $golden) = @ARGV;
die "usage: golden_outputs.pl CHECKER GOLDEN_DIR\n" unless defined $golden;

sub slurp {
  my ($name) = @_;
  open my $fh, '<:raw', $name or return undef;
  local $/;
  return scalar <$fh>;
}

my $scratch = tempdir(CLEANUP => 1);
my ($checked, @failed) = (0);
opendir my $dh, $golden or die "$golden: $!\n";
for my $case (sort grep { !/^\./ } readdir $dh) {
  my $dir = "$golden/$case";
  next unless -f "$dir/expected.c" && -f "$dir/expected.log" && !-e "$dir/expected.status";
  my @args = split /\n/, slurp("$dir/args") // '';
  my ($define, $comment) = ('WIN32');
  my @files;
  for (my $i = 0; $i < @args; ++$i) {
    if ($args[$i] eq '-d') { $define = $args[++$i] }
    elsif ($args[$i] eq '-c') { $comment = $args[++$i] }
    elsif ($args[$i] eq '--rules') { ++$i }
    elsif ($args[$i] !~ /^-/) { push @files, $args[$i] }
  }
  next unless @files == 3 && -f "$dir/$files[0]";
  my $log = slurp("$dir/expected.log");
  # A log the case starts with holds earlier runs' lines.
  my $earlier = slurp("$dir/$files[2]") // '';
  $log = substr($log, length $earlier) if substr($log, 0, length $earlier) eq $earlier;
  $log = join '', grep { !/^KVR400[13]I/ } split /^/m, $log;
  open my $out, '>:raw', "$scratch/log" or die;
  print {$out} $log;
  close $out;
  my @command = ($checker, '--define', $define, '--status', 0);
  push @command, '--comment', "$dir/$comment" if defined $comment;
  my $verdict = `@command "$dir/$files[0]" "$dir/expected.c" "$scratch/log" /dev/null`;
  ++$checked;
  chomp $verdict;
  push @failed, "$case: $verdict" unless $verdict =~ /^complete /;
}
closedir $dh;
print "checked $checked golden outputs\n";
print STDERR "not kept by the round trip: $_\n" for @failed;
exit(@failed ? 1 : 0);
