#!/usr/bin/perl
# Runs one end-to-end golden case and compares everything it produced, byte for byte.
#
# A case folder holds:
#   args              one argument per line ("@BIN@" becomes the program folder)
#   env               optional KEY=VALUE lines set for the run ("@BIN@", "@SCRATCH@",
#                     "@INSTALL@" expanded)
#   install/          optional files laid over the install folder (see --standin)
#   install.absent    optional names, one per line, removed from the install folder
#   folders           optional names, one per line, of empty folders made in the
#                     scratch folder before the run
#   fifos             optional names, one per line, of case files given as FIFOs:
#                     each is made a named pipe in the scratch folder, which a
#                     child fills with the file's bytes while the program runs
#                     (a case with fifos is skipped, status 77, under --emulator)
#   user-library      read by CMake, which passes the library it names as below
#   expected.status   exit status (0 when absent)
#   expected.stdout   standard output (empty when absent)
#   expected.stderr   standard error (empty when absent)
#   expected.<x>      the file out.<x> the run must leave (expected.c -> out.c)
#   expected.absent   names, one per line, that must not exist after the run
# Every other file is copied into an empty scratch folder, where the program runs.
#
# --private-bin FILE=NAME (repeatable) runs a copy of the program from the
# folder bin/ inside the scratch folder, with FILE beside it as NAME; "@BIN@"
# then means that folder. --scratch-file FILE=NAME copies FILE into the scratch
# folder itself.
#
# With --standin DIR the program runs from a scratch install folder instead of
# --bin: the programs and libraries of --bin (no step scripts), then the files
# of DIR, then the case's install/ files. Known folders in the program's
# output are written back as @BIN@, @SCRATCH@ and @INSTALL@.
#
# --emulator CMD runs the program through CMD (Wine for the Windows build).
# --crlf runs the case as on a system whose text files end lines with CR LF:
# the case's files and everything expected get CR LF for each lone LF.
# --variant NAME takes all expected.* files from the case's NAME/ folder when
# it has one, for a platform where the right result differs.
# --windows-paths: "@BIN@", "@SCRATCH@" and "@INSTALL@" expand to the names a
# Windows program under Wine sees (Z:\...), which its output is matched by.
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Basename qw(basename);
use File::Copy qw(copy);
use File::Find qw(find);
use File::Temp qw(tempdir);
use File::Path qw(remove_tree);
use Getopt::Long;
use POSIX ();

my ($bin, $program, @emulator, $crlf, $variant, $windows_paths, @private_bin, @scratch_files, $standin);
GetOptions('bin=s' => \$bin, 'program=s' => \$program, 'emulator=s' => \@emulator, 'crlf' => \$crlf,
  'variant=s' => \$variant, 'windows-paths' => \$windows_paths, 'private-bin=s' => \@private_bin,
  'scratch-file=s' => \@scratch_files, 'standin=s' => \$standin)
  or die "usage: run_golden.pl --bin DIR --program NAME [--emulator CMD] [--crlf] [--variant NAME]"
  . " [--windows-paths] [--private-bin FILE=NAME]... [--scratch-file FILE=NAME]... [--standin DIR] CASE\n";
my $case = shift // die "no case folder\n";
die "no --bin\n" unless defined $bin;
die "no --program\n" unless defined $program;
(my $program_name = $program) =~ s/\.exe\z//;
my $expected_dir = defined $variant && -d "$case/$variant" ? "$case/$variant" : $case;

sub slurp {
  my ($name) = @_;
  open my $fh, '<:raw', $name or return undef;
  local $/;
  my $text = <$fh>;
  return $text // '';
}

# A CR LF already present stays as it is.
sub with_crlf {
  my ($text) = @_;
  $text =~ s/(?<!\r)\n/\r\n/g;
  return $text;
}

sub lines_of {
  my ($name) = @_;
  my $text = slurp($name) // return ();
  return split /\n/, $text;
}

my ($scratch, $install);

# A folder as the program names it.
sub program_path {
  my ($folder) = @_;
  return $folder unless $windows_paths;
  return 'Z:' . ($folder =~ s{/}{\\}gr);
}

# The one place where run-dependent text is masked: folders may occur in
# any program's messages; clock times, dates and temporary names only occur
# in the driver's log and records. A temporary name under a known folder
# keeps its number, which is then fixed; the run's own folder in it reads
# <RUN>.
sub normalise {
  my ($text) = @_;
  for my $known (['@SCRATCH@', $scratch], ['@INSTALL@', $install], ['@BIN@', $bin]) {
    my ($mark, $folder) = @$known;
    $text =~ s/\Q${\ program_path($folder)}\E/$mark/g if defined $folder;
  }
  return $text unless $program_name eq 'portun';
  $text =~ s/\b[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}\b/<DATE>/g;
  $text =~ s/\b\d\d:\d\d:\d\d\b/<TIME>/g;
  $text =~ s{([/\\])portun-[A-Za-z0-9]{6}(?=[/\\])}{$1<RUN>}g;
  $text =~ s{(?<![@>])[^\s()\[\]@<>]*[/\\]u2n\d+}{<TMP>}g;
  $text =~ s/\b\d{4}-\d\d-\d\d\b/<DAY>/g;
  return $text;
}

# Copies the regular files of one folder that `$wanted` accepts, modes kept;
# with `$as_text`, under --crlf, with CR LF line ends.
sub copy_files {
  my ($from, $to, $wanted, $as_text) = @_;
  opendir my $dh, $from or die "cannot read $from: $!\n";
  for my $entry (sort readdir $dh) {
    next unless -f "$from/$entry" && $wanted->($entry);
    if ($crlf && $as_text) {
      open my $out, '>:raw', "$to/$entry" or die "cannot copy $entry: $!\n";
      print $out with_crlf(slurp("$from/$entry"));
      close $out or die "cannot copy $entry: $!\n";
    } else {
      copy("$from/$entry", "$to/$entry") or die "cannot copy $entry: $!\n";
    }
    chmod((stat "$from/$entry")[2] & 07777, "$to/$entry");
  }
  closedir $dh;
}

# Real paths: the driver names its install folder with links resolved.
$scratch = abs_path(tempdir('golden_XXXXXX', TMPDIR => 1));
my %fifo = map { $_ => 1 } lines_of("$case/fifos");
if (%fifo && @emulator) {
  print "skipped: FIFOs under an emulator\n";
  exit 77;
}
copy_files($case, $scratch,
  sub { $_[0] !~ /^(args|env|user-library|install\.absent|folders|fifos)$/ && $_[0] !~ /^expected\./ && !$fifo{$_[0]} }, 1);
for my $folder (lines_of("$case/folders")) {
  mkdir "$scratch/$folder" or die "cannot make $scratch/$folder: $!\n";
}
my @feeders;
for my $name (sort keys %fifo) {
  my $bytes = slurp("$case/$name") // die "no case file $name\n";
  POSIX::mkfifo("$scratch/$name", 0600) or die "cannot make the FIFO $name: $!\n";
  my $feeder = fork // die "fork: $!\n";
  if ($feeder == 0) {
    open my $out, '>:raw', "$scratch/$name" or POSIX::_exit(1);
    print {$out} $bytes;
    close $out;
    POSIX::_exit(0);
  }
  push @feeders, $feeder;
}

sub copy_as {
  my ($pair, $folder) = @_;
  my ($from, $name) = $pair =~ /^(.*)=([^=\/]+)$/ or die "bad FILE=NAME: $pair\n";
  copy($from, "$folder/$name") or die "cannot copy $from: $!\n";
  chmod((stat $from)[2] & 07777, "$folder/$name");
}
copy_as($_, $scratch) for @scratch_files;
if (@private_bin) {
  mkdir "$scratch/bin" or die "cannot make $scratch/bin: $!\n";
  copy_as("$bin/$program=$program", "$scratch/bin");
  copy_as($_, "$scratch/bin") for @private_bin;
  $bin = "$scratch/bin";
}
if (defined $standin) {
  $install = abs_path(tempdir('install_XXXXXX', TMPDIR => 1));
  copy_files($bin, $install, sub { $_[0] !~ /\.(pl|pm)$/ });
  # The named rule sets, which --rules finds beside the programs.
  if (-d "$bin/rules") {
    mkdir "$install/rules" or die "cannot make $install/rules: $!\n";
    copy_files("$bin/rules", "$install/rules", sub { 1 });
  }
  copy_files($standin, $install, sub { 1 });
  copy_files("$case/install", $install, sub { 1 }) if -d "$case/install";
  for my $name (lines_of("$case/install.absent")) {
    unlink "$install/$name" or die "cannot remove $install/$name: $!\n";
  }
}

sub expand {
  my ($text) = @_;
  $text =~ s/\@BIN\@/${\ program_path($bin)}/g;
  $text =~ s/\@SCRATCH\@/${\ program_path($scratch)}/g;
  $text =~ s/\@INSTALL\@/${\ program_path($install)}/g if defined $install;
  return $text;
}

my @args = map { expand($_) } lines_of("$case/args");
my @env = map { [split /=/, expand($_), 2] } lines_of("$case/env");

my $pid = fork // die "fork: $!\n";
if ($pid == 0) {
  # Only the program sees the case's environment, so a case may even break PATH.
  $ENV{$_->[0]} = $_->[1] for @env;
  chdir $scratch or die "chdir: $!\n";
  open STDIN, '<', '/dev/null';
  open STDOUT, '>', "$scratch/.stdout" or die;
  open STDERR, '>', "$scratch/.stderr" or die;
  exec @emulator, ($install // $bin) . "/$program", @args or exit 126;
}
waitpid $pid, 0;
my $status = $? & 127 ? 128 + ($? & 127) : $? >> 8;
# A FIFO the program never opened keeps its feeder waiting.
for my $feeder (@feeders) {
  kill 'TERM', $feeder;
  waitpid $feeder, 0;
}

my @failures;
my $diffs = '';
sub compare {
  my ($label, $expected, $actual) = @_;
  $actual = normalise($actual);
  return if $expected eq $actual;
  push @failures, $label;
  open my $e, '>:raw', "$scratch/.expected" or die;
  print $e $expected;
  close $e;
  open my $a, '>:raw', "$scratch/.actual" or die;
  print $a $actual;
  close $a;
  $diffs .= "--- $label\n" . `diff -u --text "$scratch/.expected" "$scratch/.actual"`;
}

sub expected_text {
  my ($name) = @_;
  my $text = slurp("$expected_dir/$name") // return undef;
  return $crlf ? with_crlf($text) : $text;
}

my $expected_status = expected_text('expected.status') // "0\n";
$expected_status =~ s/\s+//g;
push @failures, "status $status, expected $expected_status" if $status != $expected_status;
compare('stdout', expected_text('expected.stdout') // '', slurp("$scratch/.stdout") // '');
compare('stderr', expected_text('expected.stderr') // '', slurp("$scratch/.stderr") // '');

opendir my $dh, $expected_dir or die;
for my $entry (sort readdir $dh) {
  next unless $entry =~ /^expected\.(.+)$/;
  my $what = $1;
  next if $what =~ /^(status|stdout|stderr|absent)$/;
  my $expected = expected_text($entry);
  my $actual = slurp("$scratch/out.$what");
  if (!defined $actual) {
    push @failures, "out.$what was not written";
    next;
  }
  compare("out.$what", $expected, $actual);
}
closedir $dh;
for my $name (lines_of("$expected_dir/expected.absent")) {
  push @failures, "$name exists" if -e "$scratch/$name";
}
# The driver's run folder never outlives the run.
find({ no_chdir => 1, wanted => sub {
  push @failures, "run folder $File::Find::name left" if -d $_ && basename($_) =~ /^portun-[A-Za-z0-9]{6}$/;
} }, $scratch);

if (@failures) {
  print STDERR "FAIL ", basename($case), ": ", join('; ', @failures), "\n$diffs";
  print STDERR "scratch kept in $scratch\n";
  print STDERR "install folder kept in $install\n" if defined $install;
  exit 1;
}
remove_tree($scratch);
remove_tree($install) if defined $install;
print "ok ", basename($case), "\n";
exit 0;
