#!/usr/bin/perl
# The output of portun: either the old file or the new one, never a half
# written one; the bits it gets; and logs that name it as the user does,
# never by the run folder's temporary. The steps are the stand-ins, the
# converter the real one.
use strict;
use warnings;
use FindBin;
use Test::More;
use lib "$FindBin::Bin/lib";
use PortunTest qw(slurp spew scratch_install fresh_portun_work folder_entries start_program wait_for);

my ($bin, $standin) = @ARGV;
die "usage: portun_output.t BIN STANDIN\n" unless defined $standin;

my ($root, $install) = scratch_install('portun_output', $bin, $standin);

my $old_output = "old output, kept byte for byte\n\0\xff\n";
my $converted = "int x;\n#ifndef WIN32\nx = unlink(p);\n#else\nx = _unlink(p);\n#endif\n";

sub fresh_work { return fresh_portun_work($root) }

# Runs portun in $work with `umask` and `args`, `limit` (a file size limit
# in 512-byte blocks, its signal ignored so that writes fail instead);
# returns the exit status.
sub run_portun {
  my ($work, %how) = @_;
  my @command = ("$install/portun", @{ $how{args} // [qw(input.c out.c out.log)] });
  @command = ('sh', '-c', qq{ulimit -f $how{limit} && trap '' XFSZ && exec "\$@"}, 'sh', @command)
    if defined $how{limit};
  my $pid = start_program(command => \@command, dir => $work, env => { TMP => "$work/tmp" },
    umask => $how{umask} // 022, stdout => "$work/.stdout", stderr => "$work/.stderr");
  return wait_for($pid) >> 8;
}

sub mode_of { return (stat $_[0])[2] & 07777 }

# Every line of the run's log and messages that names its run folder names
# the converter's input there (T1, which the converter's messages and
# KVR2055I name on purpose), never another file of it: the output is always
# the user's name.
sub names_no_temporary_output {
  my ($work, $what) = @_;
  my @named;
  for my $file (qw(out.log .stdout .stderr)) {
    push @named, grep { m{portun-[A-Za-z0-9]{6}} } split /\n/, slurp("$work/$file") // '';
  }
  my @wrong = grep { m{portun-[A-Za-z0-9]{6}(?![/\\]u2n2\b)} } @named;
  ok(!@wrong, "$what: no line names a temporary but T1") or diag(join "\n", @wrong);
}

subtest 'a new output gets its source bits less the umask; an existing one keeps its own' => sub {
  # source bits or the existing output's, umask, the output's bits
  my @cases = (
    [0600, undef, 022, 0600],
    [0755, undef, 022, 0755],
    [0666, undef, 027, 0640],
    [04755, undef, 022, 0755],
    [02640, undef, 022, 0640],
    [0644, 0660, 022, 0660],
    [0644, 0444, 022, 0444],
    [0755, 0600, 077, 0600],
  );
  for my $case (@cases) {
    my ($source, $existing, $mask, $want) = @$case;
    my $what = sprintf 'source %04o, %s, umask %03o', $source,
      defined $existing ? sprintf('existing output %04o', $existing) : 'no output', $mask;
    my $work = fresh_work();
    chmod $source, "$work/input.c";
    if (defined $existing) {
      spew("$work/out.c", $old_output);
      chmod $existing, "$work/out.c";
    }
    is(run_portun($work, umask => $mask), 0, "$what: the run succeeds");
    is(slurp("$work/out.c"), $converted, "$what: the converted output");
    is(sprintf('%04o', mode_of("$work/out.c")), sprintf('%04o', $want), "$what: its bits");
  }
};

subtest 'an output the converter did not give leaves the old one' => sub {
  # A comment before every converted place makes the output far larger
  # than the input and the log, so that a file size limit stops its write
  # alone.
  my $many = "x = unlink(p);\n" x 60;
  my @cases = (
    ['a write of the output fails', [qw(-c comment.txt input.c out.c out.log)], 64,
      "KVR1005E(mini) Cannot write file (outputfile)\n  out.c: File too large\n"],
    ['the converter refuses its command line', [qw(-d 9x input.c out.c out.log)], undef,
      "KVR1001E(mini) Invalid Arguments\n"],
    ['the comment file is missing', [qw(-c missing.txt input.c out.c out.log)], undef,
      "KVR1003E(mini) Cannot open file (missing.txt)\n  missing.txt: No such file or directory\n"],
  );
  for my $case (@cases) {
    my ($what, $args, $limit, $stderr) = @$case;
    my $work = fresh_work();
    spew("$work/input.c", $many);
    spew("$work/comment.txt", "/* " . ('hand work ' x 100) . "*/\n");
    spew("$work/out.c", $old_output);
    chmod 0640, "$work/out.c";
    is(run_portun($work, args => $args, limit => $limit), 1, "$what: status 1");
    is(slurp("$work/.stderr"), $stderr, "$what: the converter's message names the output as the user does");
    is(slurp("$work/out.c"), $old_output, "$what: the old output, byte for byte");
    is(sprintf('%04o', mode_of("$work/out.c")), '0640', "$what: with its bits");
    like(slurp("$work/out.log"), qr/^KVR2052E\(fu2n\) \*\*\*\* Error Occured at PORTUN\(portunc\)\. Code = 1 \*\*\*\*$/m,
      "$what: step 3 failed");
    is_deeply([folder_entries("$work/tmp")], [], "$what: no run folder left");
    is_deeply([folder_entries($work)], [sort qw(.stderr .stdout comment.txt input.c out.args out.c out.log tmp)],
      "$what: nothing else beside the output");
  }
};

subtest 'a conversion error gives the partial output, as the converter gives it' => sub {
  my $work = fresh_work();
  spew("$work/input.c", "int x;\nx = unlink(p);\n/* open");
  spew("$work/out.c", $old_output);
  is(run_portun($work), 1, 'status 1');
  is(slurp("$work/out.c"), $converted, 'the statements before the error');
  like(slurp("$work/out.log"), qr/^KVR3004E\(mtkg\) \S+: line 2: EOF in comment$/m, "the converter's error");
  names_no_temporary_output($work, 'a conversion error');
};

subtest 'logs name the output as the user does' => sub {
  my $work = fresh_work();
  is(run_portun($work, args => [qw(-f -m input.c out.c out.log)]), 0, 'the run succeeds');
  names_no_temporary_output($work, 'a run that succeeds');
  like(slurp("$work/out.log"), qr/^Output File  : out\.c$/m, 'the header names the output');
  like(slurp("$work/out.args"), qr/^kvrppfen\.pl: .* \[out\.c\] \[out\.log\]$/m, 'steps 5 and 6 read the output');
};

# A small file system of its own as the output's folder: a run into it
# copies (the run folder is on another device), and a full one keeps the
# old output.
subtest 'the output on another, full file system' => sub {
  plan skip_all => 'mounting needs root' if $> != 0;
  my $work = fresh_work();
  my $mount = "$work/small";
  mkdir $mount;
  if (system('mount', '-t', 'tmpfs', '-o', 'size=64k,mode=0755', 'tmpfs', $mount) != 0) {
    plan skip_all => 'cannot mount a tmpfs here';
  }
  my $ok = eval {
    spew("$mount/out.c", $old_output);
    chmod 0660, "$mount/out.c";
    my @args = qw(input.c small/out.c out.log);
    is(run_portun($work, args => \@args), 0, 'with room: the run succeeds');
    is(slurp("$mount/out.c"), $converted, 'with room: the converted output');
    is(sprintf('%04o', mode_of("$mount/out.c")), '0660', 'with room: the bits of the output it replaced');
    spew("$mount/out.c", $old_output);
    # Fill it to the last block.
    open my $filler, '>:raw', "$mount/filler" or die;
    my $block = "\0" x 4096;
    while (syswrite($filler, $block)) { }
    close $filler;
    is(run_portun($work, args => \@args), 1, 'full: status 1');
    is(slurp("$mount/out.c"), $old_output, 'full: the old output, byte for byte');
    is_deeply([folder_entries($mount)], [qw(filler out.c)], 'full: no temporary left beside it');
    is(slurp("$work/.stderr"), "KVR1005E(fu2n) Cannot write file (small/out.c)\n  small/out.c: No space left on device\n",
      'full: the message on standard error');
    like(slurp("$work/out.log"),
      qr/^KVR1005E\(fu2n\) Cannot write file \(small\/out\.c\)\nKVR2052E\(fu2n\) \*\*\*\* Error Occured at PORTUN\(portunc\)\. Code = 1 \*\*\*\*$/m,
      'full: in the log, before the error records of step 3');
    unlike(slurp("$work/out.log"), qr/kvrppfen/, 'full: steps 5 and 6 do not run');
    is_deeply([folder_entries("$work/tmp")], [], 'full: no run folder left');
    1;
  };
  my $error = $@;
  system('umount', $mount) == 0 or diag("cannot unmount $mount");
  die $error unless $ok;
};

done_testing();
