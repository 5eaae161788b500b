package bench_inputs;
# The benchmark's inputs: about 100 MB of whole real corpus files that the
# converter takes with status 0 under both option sets, its first 10 MB, and
# generated worst cases. Kept in the work directory and rebuilt only when the
# converter, its tables or the corpus list change.
use strict;
use warnings;
use Digest::MD5;
use POSIX ();

use Exporter 'import';
our @EXPORT_OK = qw(prepare_inputs count_newlines MB);

use constant MB => 1_000_000;
use constant REAL_BYTES => 100 * MB;
use constant PREFIX_BYTES => 10 * MB;
use constant WARM_UP_BYTES => 1 * MB;
use constant NESTING_LIMIT => 256;
use constant NESTED_STATEMENTS => 100;
# Changing a generator changes this, so old inputs are rebuilt.
use constant GENERATOR_VERSION => 3;

sub count_newlines {
  my ($path) = @_;
  open my $in, '<:raw', $path or die "$path: $!\n";
  my ($count, $block) = (0, '');
  $count += ($block =~ tr/\n//) while read $in, $block, 1 << 20;
  close $in;
  return $count;
}

sub file_digest {
  my ($ctx, @paths) = @_;
  for my $path (@paths) {
    open my $in, '<:raw', $path or die "$path: $!\n";
    $ctx->addfile($in);
    close $in;
  }
}

# Runs PROGRAM quietly and without a shell; returns its exit status.
sub quiet_status {
  my (@argv) = @_;
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    open STDIN, '<', '/dev/null';
    open STDOUT, '>', '/dev/null';
    open STDERR, '>', '/dev/null';
    { exec { $argv[0] } @argv }
    POSIX::_exit(127);
  }
  waitpid $pid, 0;
  return $?;
}

# A corpus file can join the concatenation when it ends with a newline
# (so it cannot run into the next file), holds no NUL byte, and converts
# with status 0 with and without -f -m.
sub usable_file {
  my ($portunc, $path, $scratch) = @_;
  open my $in, '<:raw', $path or return 0;
  local $/;
  my $text = <$in>;
  close $in;
  return 0 if !length $text || substr($text, -1) ne "\n" || index($text, "\0") >= 0;
  for my $options ([], ['-f', '-m']) {
    unlink "$scratch/out.c", "$scratch/out.log";
    return 0 if quiet_status($portunc, @$options, $path, "$scratch/out.c", "$scratch/out.log");
  }
  return 1;
}

# Checks FILES in parallel; returns the usable ones, in the given order.
sub usable_files {
  my ($portunc, $files, $scratch, $workers) = @_;
  my @pids;
  for my $worker (0 .. $workers - 1) {
    my $pid = fork // die "fork: $!\n";
    if ($pid == 0) {
      my $dir = "$scratch/check$worker";
      mkdir $dir;
      open my $out, '>', "$dir/usable" or POSIX::_exit(1);
      for (my $i = $worker; $i < @$files; $i += $workers) {
        print {$out} "$files->[$i]\n" if usable_file($portunc, $files->[$i], $dir);
      }
      close $out or POSIX::_exit(1);
      POSIX::_exit(0);
    }
    push @pids, $pid;
  }
  my %usable;
  for my $worker (0 .. $#pids) {
    waitpid $pids[$worker], 0;
    die "checking corpus files failed\n" if $?;
    open my $in, '<', "$scratch/check$worker/usable" or die "$!\n";
    chomp(my @lines = <$in>);
    close $in;
    $usable{$_} = 1 for @lines;
  }
  return grep { $usable{$_} } @$files;
}

sub slurp_raw { my ($path) = @_; open my $in, '<:raw', $path or die "$path: $!\n"; local $/; return scalar <$in> }

# Whole usable files in a fixed pseudo-random order (by digest of the path
# relative to the corpus), so that every package contributes and each run
# picks the same; checked in batches until there are enough.
sub concatenate {
  my (%arg) = @_;
  my %key = map { ($_ => Digest::MD5::md5_hex(substr($_, length $arg{corpus_dir}))) } @{ $arg{files} };
  my @order = sort { $key{$a} cmp $key{$b} } @{ $arg{files} };
  open my $out, '>:raw', $arg{path} or die "$arg{path}: $!\n";
  open my $prefix, '>:raw', $arg{prefix_path} or die "$arg{prefix_path}: $!\n";
  open my $warm_up, '>:raw', $arg{warm_up_path} or die "$arg{warm_up_path}: $!\n";
  my ($total, $count, $checked) = (0, 0, 0);
  my $batch = 200 * $arg{workers};
  while ($total < REAL_BYTES && @order) {
    my @candidates = splice @order, 0, $batch;
    $checked += @candidates;
    for my $file (usable_files($arg{portunc}, \@candidates, $arg{scratch}, $arg{workers})) {
      last if $total >= REAL_BYTES;
      my $text = slurp_raw($file);
      print {$prefix} $text if $total + length $text <= PREFIX_BYTES;
      print {$warm_up} $text if $total + length $text <= WARM_UP_BYTES;
      print {$out} $text;
      $total += length $text;
      ++$count;
    }
  }
  close $out or die "$arg{path}: $!\n";
  close $prefix or die "$arg{prefix_path}: $!\n";
  close $warm_up or die "$arg{warm_up_path}: $!\n";
  die "the corpus holds only $total usable bytes\n" if $total < REAL_BYTES;
  print STDERR "real-100.c: $count whole files, the usable ones of the first $checked in the corpus's order\n";
}

sub write_file {
  my ($path, @parts) = @_;
  open my $out, '>:raw', $path or die "$path: $!\n";
  print {$out} @parts;
  close $out or die "$path: $!\n";
}

sub nested_call {
  my ($depth) = @_;
  return "\t" . 'exit(' x $depth . 'code' . ')' x $depth . ";\n";
}

sub write_generated {
  my ($dir) = @_;
  # Look-ahead after an identifier reads all of them before the first
  # statement ends.
  write_file("$dir/blank-lines.c", 'value', "\n" x 1_000_001);
  my @includes = ("#include <sys/socket.h>\n", "#include <stdio.h>\n",
                  "#include \"alloca.h\"\n", "#include <unistd.h>\n");
  write_file("$dir/includes.c", map { $includes[$_ % @includes] } 0 .. 999_999);
  my $statement = nested_call(NESTING_LIMIT);
  write_file("$dir/nested-x1.c", $statement x NESTED_STATEMENTS);
  write_file("$dir/nested-x10.c", $statement x (10 * NESTED_STATEMENTS));
  write_file("$dir/nested-over.c", nested_call(NESTING_LIMIT + 1));
  # One line of 100 MB: plain code with a converted call in every megabyte.
  my $filler = 'x = y + z; ';
  my $chunk = 'n = stat(p, &st); ' . $filler x int((MB - 18) / length $filler);
  $chunk .= ' ' x (MB - length $chunk);
  write_file("$dir/long-line.c", $chunk x 100, "\n");
  # Nothing: its run is what starting the converter costs.
  write_file("$dir/empty.c", '');
  my $comments = "/* A block comment on one line, as before a function. */\n"
               . "// A line comment, with code in it: p = malloc(n); free(p);\n"
               . "/*\n * A block comment over lines,\n * fork(); exit(1);\n */\n"
               . "\t/* indented */ /* twice */\n";
  write_file("$dir/comments.c", $comments x int(20 * MB / length $comments));
}

sub input_record {
  my ($name, $path) = @_;
  return { name => $name, path => $path, bytes => -s $path, newlines => count_newlines($path) };
}

# prepare_inputs(work => DIR, bin => DIR, corpus_dir => DIR,
#                corpus_files => [...], workers => N, keep => BOOL)
#   -> { name => record }
# The selection is redone whenever a file of the build's output directory
# (converter, table library) changes, unless `keep` asks to reuse it.
sub prepare_inputs {
  my (%arg) = @_;
  my $dir = "$arg{work}/inputs";
  mkdir $dir;
  my $ctx = Digest::MD5->new;
  $ctx->add(GENERATOR_VERSION, REAL_BYTES, join("\n", @{ $arg{corpus_files} }));
  file_digest($ctx, "$arg{bin}/portunc", sort glob "$arg{bin}/*.so");
  my $key = $ctx->hexdigest;
  my $stamp = "$dir/stamp";
  my $old = -e $stamp ? do { open my $in, '<', $stamp; local $/; <$in> } : '';
  my @names = qw(real-100 real-10 real-1 blank-lines includes nested-x1 nested-x10 nested-over long-line comments
                 empty);
  if (($old ne $key && !($arg{keep} && $old)) || grep { !-e "$dir/$_.c" } @names) {
    unlink $stamp;
    print STDERR "selecting corpus files that convert with status 0 under both option sets...\n";
    concatenate(portunc => "$arg{bin}/portunc", files => $arg{corpus_files}, corpus_dir => $arg{corpus_dir},
                path => "$dir/real-100.c", prefix_path => "$dir/real-10.c", warm_up_path => "$dir/real-1.c",
                scratch => $dir,
                workers => $arg{workers} // 8);
    write_generated($dir);
    write_file($stamp, $key);
  }
  my %inputs;
  for my $name (@names) {
    $inputs{$name} = input_record($name, "$dir/$name.c");
  }
  return \%inputs;
}

1;
