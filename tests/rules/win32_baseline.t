#!/usr/bin/perl
# The Win32 baseline: MinGW-w64's POSIX extras stop the compile, the old
# POSIX names of Microsoft functions and the Microsoft forms compile, and
# implicit declarations are errors.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/../../tools";
use POSIX ();
use Test::More;
use win32_baseline qw(hidden_header_of);

my $cases = "$FindBin::Bin/baseline";
my $wrapper = "$FindBin::Bin/../../tools/win32-syntax-check";

plan skip_all => 'no MinGW-w64 compiler (x86_64-w64-mingw32-gcc)'
  unless grep { -x "$_/x86_64-w64-mingw32-gcc" } split /:/, $ENV{PATH} // '';

# The compiler's status and messages for one file on the baseline.
sub compile {
  my ($baseline, @args) = @_;
  my $pid = open(my $in, '-|') // die "fork: $!\n";
  if ($pid == 0) {
    open STDERR, '>&', \*STDOUT or die;
    exec $baseline->command(@args) or exit 127;
  }
  my $messages = do { local $/; <$in> };
  close $in;
  return ($? >> 8, $messages);
}

my $baseline = win32_baseline->new;
my $folder = $baseline->hiding_folder;
is((stat $folder)[2] & 07777, 0700, 'the hiding folder is private');

# file, compiler options, compiles, what its messages say
for my $case (
  ['posix_header.c',     [],                    0, qr/#error "unistd\.h is not a Win32 header"/],
  ['old_names.c',        [],                    1, qr/\A\z/],
  ['winpthreads_time.c', [],                    0, qr/implicit declaration of function \S*clock_gettime/],
  ['own_header.c',       ["-I$cases/own"],      1, qr/\A\z/],
) {
  my ($file, $options, $compiles, $says) = @$case;
  my ($status, $messages) = compile($baseline, @$options, "$cases/$file");
  is($status == 0, !!$compiles, "$file " . ($compiles ? 'compiles' : 'does not compile'));
  like($messages, $says, "$file: messages");
}

my (undef, $messages) = compile($baseline, "$cases/posix_header.c");
my ($line) = grep { hidden_header_of($_) } split /\n/, $messages;
is(hidden_header_of($line // ''), 'unistd.h', 'a message names the hidden header');

isnt(system("$wrapper $cases/posix_header.c 2>/dev/null"), 0, 'the wrapper fails where the baseline does');
is(system($wrapper, "$cases/old_names.c"), 0, 'the wrapper passes where the baseline does');

undef $baseline;
ok(!-e $folder, 'the hiding folder goes with its object');

# A child that shares the object leaves the folder to its maker.
$baseline = win32_baseline->new;
$folder = $baseline->hiding_folder;
my $child = fork // die "fork: $!\n";
if ($child == 0) {
  undef $baseline;
  POSIX::_exit(0);
}
waitpid $child, 0;
ok(-d $folder, 'a forked child does not remove the folder');
done_testing();
