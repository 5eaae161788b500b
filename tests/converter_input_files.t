#!/usr/bin/perl
# Files the converter reads that a golden case cannot hold: a user library
# that is there but cannot be used (a FIFO, unresolved symbols, no read
# permission) and comment files past the bound (a device, endless FIFOs).
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Copy qw(copy);
use File::Temp qw(tempdir);
use FindBin;
use POSIX qw(mkfifo);
use Test::More;
use lib "$FindBin::Bin/lib";
use PortunTest qw(slurp spew);

my ($bin, $unresolved_library) = @ARGV;
die "usage: converter_input_files.t BIN UNRESOLVED_LIBRARY\n" unless defined $unresolved_library;

my $OTHER_UID = 54321;
my $root = abs_path(tempdir('converter_inputs_XXXXXX', TMPDIR => 1, CLEANUP => 1));
# Another user runs the converter in the unreadable case: it must reach it.
chmod 0755, $root;

# A private copy of the converter, its user library at `$library` beside it.
my $install = "$root/bin";
mkdir $install;
for my $file ('portunc', 'libkvrtmaps.so') {
  copy("$bin/$file", "$install/$file") or die "cannot copy $file: $!\n";
  chmod 0755, "$install/$file";
}
my $library = "$install/libkvrtusrt.so";

my $runs = 0;
# Runs the converter on a small input with an earlier output in place,
# with `options` before the file names; as `uid` when given. Returns the
# status, standard error, log, output and the time taken.
sub run_converter {
  my (%how) = @_;
  my $work = "$root/work" . ++$runs;
  mkdir $work;
  chmod 0777, $work;
  spew("$work/input.c", "pid_t p;\n");
  spew("$work/out.c", "an earlier output, kept\n");
  chmod 0666, "$work/out.c";
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    chdir $work or die;
    if (defined $how{uid}) {
      $) = "$how{uid} $how{uid}";
      $> = $< = $( = $how{uid};
      POSIX::_exit(125) if $> != $how{uid};
    }
    open STDIN, '<', '/dev/null';
    open STDOUT, '>', "$work/.stdout";
    open STDERR, '>', "$work/.stderr";
    exec("$install/portunc", @{ $how{options} // [] }, qw(input.c out.c out.log)) or POSIX::_exit(126);
  }
  local $SIG{ALRM} = sub { kill 'KILL', $pid; die "the converter hangs\n" };
  alarm 20;
  waitpid $pid, 0;
  alarm 0;
  return { status => $? >> 8, stderr => slurp("$work/.stderr"), log => slurp("$work/out.log") // '',
    output => slurp("$work/out.c") };
}

subtest 'a user library that is there but cannot be used ends the run' => sub {
  my $refused = "KVR4002E(tmke) Cannot use user convert table ($library)\n";
  my @CASES = (
    ['a FIFO', sub { mkfifo($library, 0600) or die "mkfifo: $!\n"; return {} }],
    ['a library with an unresolved symbol', sub { copy($unresolved_library, $library) or die; return {} }],
    ['a library that cannot be read', sub {
        copy($unresolved_library =~ s/unresolved/complete/r, $library) or die;
        chmod 0, $library;
        # Root reads any file: another user runs it then.
        return $> == 0 ? { uid => $OTHER_UID } : {};
      }],
  );
  for my $case (@CASES) {
    my ($what, $make) = @$case;
    unlink $library;
    my $run = run_converter(%{ $make->() });
    is($run->{status}, 1, "$what: status 1");
    is($run->{stderr}, $refused, "$what: KVR4002E");
    is($run->{log}, $refused, "$what: logged");
    is($run->{output}, "an earlier output, kept\n", "$what: the output kept");
  }
  unlink $library;
  my $run = run_converter();
  is($run->{status} . $run->{stderr}, '0', 'no file at all: the standard tables, silently');
  like($run->{output}, qr/^#ifndef WIN32\n/m, 'which convert');
};

subtest 'a comment file over 1 MiB is refused, whatever it is' => sub {
  my $size = 1 << 20;
  spew("$root/exactly", 'c' x $size);
  spew("$root/over", 'c' x ($size + 1));
  my @CASES = (["$root/exactly", 0], ["$root/over", 1], ['/dev/zero', 1]);
  for my $case (@CASES) {
    my ($comment, $refused) = @$case;
    my $what = $comment =~ s{.*/}{}r;
    my $run = run_converter(options => ['-c', $comment]);
    is($run->{status}, $refused, "$what: status $refused");
    is($run->{stderr}, $refused ? "KVR1004E(mini) Cannot read file ($comment)\n  $comment: larger than 1 MiB\n" : '',
      "$what: KVR1004E and the reason when refused");
  }

  # A pipe is read to its end: a short one gives the comment, an endless one
  # is refused once past the bound.
  for my $endless (0, 1) {
    my $fifo = "$root/fifo$endless";
    mkfifo($fifo, 0600) or die "mkfifo: $!\n";
    my $writer = fork // die;
    if ($writer == 0) {
      $SIG{PIPE} = 'DEFAULT';
      open my $fh, '>', $fifo or POSIX::_exit(1);
      print {$fh} "/* piped */\n";
      1 while $endless && print {$fh} ' ' x 65536;
      close $fh;
      POSIX::_exit(0);
    }
    my $run = run_converter(options => ['-c', $fifo]);
    kill 'KILL', $writer if $endless;
    waitpid $writer, 0;
    is($run->{status}, $endless, $endless ? 'an endless FIFO is refused' : 'a short FIFO is read');
    like($run->{stderr}, $endless ? qr/larger than 1 MiB\n\z/ : qr/\A\z/, 'with the reason when refused');
    like($run->{output}, qr{^/\* piped \*/\n#ifndef WIN32}m, 'its text before the converted place') unless $endless;
  }
};

done_testing();
