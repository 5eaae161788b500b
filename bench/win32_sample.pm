package win32_sample;
# The Win32 compile bench's sample and how its files compile: the list file
# (bench/win32-sample.txt), the include folders a corpus file gets from its
# own package, the UNIX side's compile command, and the workers that share
# the files out over the cores.
use strict;
use warnings;
use File::Basename qw(dirname);
use JSON::PP ();
use POSIX ();

use Exporter 'import';
our @EXPORT_OK = qw(read_sample include_options unix_command package_of in_workers);

# One line a file: its path under the corpus folder, then the -D options
# it needs, if any. Comments and blank lines are skipped.
sub read_sample {
  my ($list) = @_;
  open my $in, '<', $list or die "$list: $!\n";
  my @sample;
  while (<$in>) {
    next if /^\s*(#|$)/;
    my ($path, @defines) = split;
    die "$list:$.: $path: not a .c path under the corpus\n" if $path !~ m{^[^/.][^\s]*\.c\z} || $path =~ m{(^|/)\.\.(/|\z)};
    die "$list:$.: only -D options may follow the path\n" if grep { !/^-D\w+(=\S*)?\z/ } @defines;
    push @sample, { path => $path, defines => \@defines };
  }
  close $in;
  return @sample;
}

# The package is the path's first folder, its source tree the second.
sub package_of { return (split m{/}, $_[0])[0] }

# The file's own folder and the usual header folders of its source tree,
# those that exist. The converted copy lies elsewhere, so its compile needs
# the original folder named for its quoted includes.
sub include_options {
  my ($corpus, $path) = @_;
  my ($package, $tree) = split m{/}, $path;
  my $top = "$corpus/$package/$tree";
  my @folders = (dirname("$corpus/$path"), dirname(dirname("$corpus/$path")), $top,
                 map { "$top/$_" } qw(include lib src));
  my %seen;
  return map { "-I$_" } grep { -d $_ && !$seen{$_}++ } @folders;
}

# The UNIX side: the host compiler in the baseline's dialect.
sub unix_command {
  my ($corpus, $entry, $file) = @_;
  return ('gcc', '-std=gnu17', '-fsyntax-only', include_options($corpus, $entry->{path}), @{$entry->{defines}}, $file);
}

# Runs WORK on every item in JOBS forked workers and gives back its results
# (a hash each, JSON-able) in the items' order. Each worker writes its
# results to a file of its own in WORKDIR.
sub in_workers {
  my ($jobs, $workdir, $items, $work) = @_;
  my @pids;
  for my $worker (0 .. $jobs - 1) {
    my $pid = fork // die "fork: $!\n";
    if ($pid == 0) {
      my $ok = eval {
        open my $out, '>', "$workdir/worker-$worker.json" or die "$workdir: $!\n";
        for (my $i = $worker; $i < @$items; $i += $jobs) {
          print $out JSON::PP->new->canonical->encode([$i, $work->($items->[$i], $worker)]), "\n";
        }
        close $out or die "$workdir: $!\n";
        1;
      };
      print STDERR $@ unless $ok;
      POSIX::_exit($ok ? 0 : 1);
    }
    push @pids, $pid;
  }
  my $failed = 0;
  for my $pid (@pids) {
    waitpid $pid, 0;
    $failed ||= $? != 0;
  }
  die "a worker failed\n" if $failed;
  my @results;
  for my $worker (0 .. $jobs - 1) {
    open my $in, '<', "$workdir/worker-$worker.json" or die "$workdir: $!\n";
    while (<$in>) {
      my ($i, $result) = @{JSON::PP::decode_json($_)};
      $results[$i] = $result;
    }
    close $in;
    unlink "$workdir/worker-$worker.json";
  }
  return @results;
}

1;
