#!/usr/bin/perl
# Runs portun-report on one case folder and compares what it wrote.
#
# A case folder holds:
#   args             one argument per line
#   stdin            standard input, through a pipe (/dev/null when absent)
#   expected.status  exit status (0 when absent)
#   expected.stderr  standard error (empty when absent)
#   report.json, report.sarif, report.html   the files the run must write
#                    into its folder (none when absent; then none may be written)
# Everything else (the logs) is copied into an empty scratch folder, where the
# program runs.
#
# --emulator CMD runs the program through CMD (Wine for the Windows build);
# --crlf takes CR LF in standard error as LF; --variant NAME takes the
# expected files from the case's NAME/ folder when it has one;
# --windows-paths, which the golden cases take too, has nothing to do here:
# no case names a folder of the machine.
use strict;
use warnings;
use File::Copy qw(copy);
use File::Find qw(find);
use File::Path qw(make_path);
use File::Spec;
use File::Temp qw(tempdir);
use Getopt::Long;
use POSIX ();

my ($program, @emulator, $crlf, $variant, $windows_paths);
GetOptions('program=s' => \$program, 'emulator=s' => \@emulator, 'crlf' => \$crlf, 'variant=s' => \$variant,
  'windows-paths' => \$windows_paths)
  or die "usage: run_report_case.pl --program FILE [--emulator CMD] [--crlf] [--variant NAME] [--windows-paths] CASE\n";
my $case = shift // die "no case folder\n";
die "no --program\n" unless defined $program;
my $expected_dir = defined $variant && -d "$case/$variant" ? "$case/$variant" : $case;

sub slurp {
  my ($name) = @_;
  open my $fh, '<:raw', $name or return undef;
  local $/;
  return scalar <$fh>;
}

my %own = map { $_ => 1 } qw(args stdin expected.status expected.stderr report.json report.sarif report.html);
$own{$variant} = 1 if defined $variant;
my $scratch = tempdir(CLEANUP => 1);
find({ no_chdir => 1, wanted => sub {
  my $rel = substr($File::Find::name, length($case) + 1);
  return if $rel eq '' || $own{$rel};
  if (-d $_) { make_path("$scratch/$rel") } else { copy($_, "$scratch/$rel") or die "copy $rel: $!\n" }
} }, $case);

my @args = map { s/\r?\n\z//r } split /^/m, slurp("$case/args") // '';
my $stdin = slurp("$case/stdin");
chdir $scratch or die "$scratch: $!\n";
my $pid = fork // die "fork: $!\n";
if ($pid == 0) {
  if (defined $stdin) {
    pipe(my $reader, my $writer) or die "pipe: $!\n";
    my $feeder = fork // die "fork: $!\n";
    if ($feeder == 0) {
      close $reader;
      binmode $writer;
      print {$writer} $stdin;
      close $writer;
      POSIX::_exit(0);
    }
    close $writer;
    open STDIN, '<&', $reader or die "stdin: $!\n";
  } else {
    open STDIN, '<', File::Spec->devnull or die "stdin: $!\n";
  }
  open STDOUT, '>', '.stdout' or die;
  open STDERR, '>', '.stderr' or die;
  exec(@emulator, $program, @args) or exit 127;
}
waitpid($pid, 0);
my $status = $? >> 8;

my @failures;
my $expected_status = slurp("$expected_dir/expected.status") // "0\n";
push @failures, "status $status, expected $expected_status" if "$status\n" ne $expected_status;
my $stderr = slurp('.stderr') // '';
$stderr =~ s/\r\n/\n/g if $crlf;
my $expected_stderr = slurp("$expected_dir/expected.stderr") // '';
push @failures, "standard error differs:\n$stderr" if $stderr ne $expected_stderr;
for my $name (qw(report.json report.sarif report.html)) {
  my $expected = slurp("$expected_dir/$name");
  my $actual = slurp($name);
  if (!defined $expected) {
    push @failures, "$name written" if defined $actual;
  } elsif (!defined $actual) {
    push @failures, "$name not written";
  } elsif ($actual ne $expected) {
    open my $out, '>:raw', "$name.actual" or die;
    print {$out} $actual;
    close $out;
    push @failures, "$name differs: diff -u $case/$name " . `pwd` =~ s/\n//r . "/$name.actual";
    system('diff', '-u', "$case/$name", $name);
  }
}
if (@failures) {
  print STDERR "$_\n" for @failures;
  exit 1;
}
print "ok\n";
