#!/usr/bin/perl
# The standard rules, dumped as text and built again by `portun-rules build`
# with the C compiler, convert every golden input as the standard tables do:
# the same output and status, and a log and standard output that differ only
# by the converter's line about the user table.
#   same_as_standard.pl BIN GOLDEN_DIR
# With a MinGW-w64 compiler on PATH, the tool also builds the Windows library
# and its exports are checked: the five tables by ordinal 1 to 5 and by name.
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Copy qw(copy);
use File::Temp qw(tempdir);

my ($bin, $golden) = @ARGV;
die "usage: same_as_standard.pl BIN GOLDEN_DIR\n" unless defined $golden;
$bin = abs_path($bin);
my $work = tempdir('same_as_standard_XXXXXX', TMPDIR => 1, CLEANUP => 1);
my $user_line = "KVR4001I(tmke) Use user convert table\n";
my @failures;

sub run_quiet {
  my (@command) = @_;
  system(@command) == 0 or die "@command failed (status $?)\n";
}

sub lines_of {
  my ($name) = @_;
  open my $fh, '<', $name or return ();
  chomp(my @lines = <$fh>);
  return @lines;
}

sub slurp {
  my ($name) = @_;
  open my $fh, '<:raw', $name or return undef;
  local $/;
  return scalar(<$fh>) // '';
}

mkdir "$work/bin" or die;
for my $file ('portunc', 'libkvrtmaps.so') {
  copy("$bin/$file", "$work/bin/$file") or die "cannot copy $file: $!\n";
  chmod 0755, "$work/bin/$file";
}
run_quiet("$bin/portun-rules", 'dump', '-o', "$work/standard.rules");
run_quiet("$bin/portun-rules", 'build', '--no-standard', "$work/standard.rules", '-o', "$work/bin/libkvrtusrt.so");
opendir my $out, "$work/bin" or die;
my @leftovers = grep { !/^(\.|\.\.|portunc|libkvrtmaps\.so|libkvrtusrt\.so)$/ } readdir $out;
push @failures, "build left @leftovers" if @leftovers;

# One run of the case in a fresh folder: status, standard output and error,
# and every file the run left.
sub run_case {
  my ($case, $program, $folder) = @_;
  mkdir $folder or die;
  opendir my $dh, $case or die;
  for my $entry (readdir $dh) {
    next unless -f "$case/$entry" && $entry !~ /^(args|env|user-library|folders)$|^expected\./;
    copy("$case/$entry", "$folder/$entry") or die;
  }
  open my $args, '<', "$case/args" or die;
  chomp(my @args = <$args>);
  my $pid = fork // die;
  if ($pid == 0) {
    chdir $folder or die;
    open STDIN, '<', '/dev/null';
    open STDOUT, '>', '.stdout' or die;
    open STDERR, '>', '.stderr' or die;
    exec $program, @args or exit 126;
  }
  waitpid $pid, 0;
  opendir my $left, $folder or die;
  my %result = (status => $?);
  $result{$_} = slurp("$folder/$_") for grep { -f "$folder/$_" } readdir $left;
  return \%result;
}

my $cases = 0;
opendir my $dh, $golden or die "cannot read $golden: $!\n";
for my $name (sort grep { !/^\./ && -d "$golden/$_" } readdir $dh) {
  my $case = "$golden/$name";
  next if -e "$case/user-library";
  # With --rules no library is loaded: such a case says nothing of one.
  next if grep { /^--rules/ } lines_of("$case/args");
  ++$cases;
  my $standard = run_case($case, "$bin/portunc", "$work/$name.standard");
  my $user = run_case($case, "$work/bin/portunc", "$work/$name.user");
  for my $key (sort keys %{{ %$standard, %$user }}) {
    my ($want, $got) = ($standard->{$key}, $user->{$key});
    # The line goes out once the registry is built, before any conversion.
    $got =~ s/\Q$user_line\E// if defined $got && ($key eq '.stdout' || $key =~ /\.log\z/);
    push @failures, "$name: $key differs" unless defined $want && defined $got && $want eq $got;
  }
}
push @failures, "no golden case found in $golden" if $cases == 0;

# The Windows library, when the cross compiler is there.
my ($mingw) = grep { -x "$_/x86_64-w64-mingw32-gcc" } split /:/, $ENV{PATH} // '';
if (defined $mingw) {
  local $ENV{CC} = 'x86_64-w64-mingw32-gcc';
  run_quiet("$bin/portun-rules", 'build', "$work/standard.rules", '-o', "$work/kvrtusrt.dll");
  my $headers = `x86_64-w64-mingw32-objdump -p "$work/kvrtusrt.dll"`;
  my ($base) = $headers =~ /Ordinal Base\s+(\d+)/;
  my ($names) = $headers =~ /\[Ordinal\/Name Pointer\] Table\n(.*?)\n\n/s;
  my %exports;
  $exports{$1 + $base} = $2 while defined $base && defined $names && $names =~ /\[\s*(\d+)\]\s+(\S+)/g;
  my $got = join ' ', map { "$_=" . ($exports{$_} // '-') } sort keys %exports;
  my $want = '1=kvrtfusr 2=kvrtvusr 3=kvrtausr 4=kvrtiusr 5=kvrthusr';
  push @failures, "kvrtusrt.dll exports $got, not $want" if $got ne $want;
}

if (@failures) {
  print STDERR "$_\n" for @failures;
  exit 1;
}
print "$cases golden cases convert alike with the rebuilt standard rules\n";
