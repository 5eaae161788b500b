#!/usr/bin/perl
# How many uses of UNIX-only names the converter converts or marks, with the
# standard tables and with the standard rules plus the UNIX-only set: calls
# (a function of unix-names.txt followed by "("), constants (one of its
# constants outside directives) and tags (one of its tags after struct,
# union or enum), outside comments and literals; the converter's log says
# which it met. Every run is without options.
#
#   perl rules/coverage.pl --bin DIR [--list FILES] [--jobs N] [--top N]
#
# DIR holds portunc, libkvrtmaps.so and portun-rules (build/default/out);
# FILES lists the corpus files, one a line (default build/corpus/files.txt).
# Marks that fall on a function the file defines itself (a definition, or a
# "#define NAME(") are counted as false marks.
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Copy qw(copy);
use File::Temp qw(tempdir);
use FindBin;
use lib "$FindBin::Bin/../scripts";
use kvrpplog qw(conversion_of);
use Getopt::Long;
use POSIX ();

my $here = $FindBin::Bin;
my %opt = (list => "$here/../build/corpus/files.txt", jobs => 8, top => 25);
GetOptions(\%opt, 'bin=s', 'list=s', 'jobs=i', 'top=i') && defined $opt{bin}
  or die "usage: coverage.pl --bin DIR [--list FILES] [--jobs N] [--top N]\n";
my $bin = abs_path($opt{bin});

my (%unix_only, %constant, %tag);
open my $names, '<', "$here/unix-names.txt" or die "unix-names.txt: $!\n";
while (<$names>) {
  $unix_only{$1} = 1 if /^function (\S+)/;
  $constant{$1} = 1 if /^constant (\S+)/;
  $tag{$1} = 1 if /^tag (\S+)/;
}
close $names;
my @KINDS = ('call', 'constant', 'tag');

my $work = tempdir('coverage_XXXXXX', TMPDIR => 1, CLEANUP => 1);
for my $set ('standard', 'unix-only') {
  mkdir "$work/$set" or die;
  for my $file ('portunc', 'libkvrtmaps.so') {
    copy("$bin/$file", "$work/$set/$file") or die "$bin/$file: $!\n";
    chmod 0755, "$work/$set/$file";
  }
}
system("$bin/portun-rules", 'build', "$here/unix-only.rules", '-o', "$work/unix-only/libkvrtusrt.so") == 0
  or die "portun-rules build failed\n";

open my $list, '<', $opt{list} or die "$opt{list}: $!\n";
chomp(my @files = grep { /\S/ } <$list>);
close $list;

# The uses of UNIX-only names in one file, by name, with where they stand
# (for a call) or what they are (constant, tag); and the names the file
# defines.
sub scan_calls {
  my ($text) = @_;
  my (%calls, %defined);
  my $tag_next = 0;    # the last word was struct, union or enum
  my $depth = 0;
  my $line_start = 1;    # at the start of a line, blanks aside
  my $directive = 0;
  pos($text) = 0;
  while (pos($text) < length $text) {
    if ($text =~ /\G\/\*.*?(?:\*\/|\z)/gcs || $text =~ /\G\/\/[^\n]*/gc) {
      next;
    } elsif ($text =~ /\G"(?:[^"\\\n]|\\.)*"?/gcs || $text =~ /\G'(?:[^'\\\n]|\\.)*'?/gcs) {
      $line_start = 0;
    } elsif ($text =~ /\G\\\n/gc) {
      next;
    } elsif ($text =~ /\G\n/gc) {
      ($line_start, $directive) = (1, 0);
    } elsif ($text =~ /\G[ \t\f\r\v]+/gc) {
      next;
    } elsif ($line_start && $text =~ /\G#\s*define\s+(\w+)(\(?)/gc) {
      $defined{$1} = 1 if $2 || $constant{$1};
      ($line_start, $directive) = (0, 1);
    } elsif ($line_start && $text =~ /\G#/gc) {
      ($line_start, $directive) = (0, 1);
      # The header name only: a comment after it is a comment.
      $text =~ /\G[ \t]*include[ \t]*(?:<[^>\n]*>|"[^"\n]*")?/gc;
    } elsif ($text =~ /\G([A-Za-z_]\w*)/gc) {
      my $name = $1;
      $line_start = 0;
      my $after_tag_word = $tag_next;
      $tag_next = $name eq 'struct' || $name eq 'union' || $name eq 'enum';
      if ($after_tag_word) {
        $calls{$name}{tag}++ if $tag{$name} && !$directive;
        next;
      }
      if ($constant{$name}) {
        # Called, it is the program's own macro of that name.
        $calls{$name}{constant}++ unless $directive || $text =~ /\G\s*\(/gc && (pos($text) = pos($text) - 1);
        next;
      }
      next unless $unix_only{$name};
      my $after = pos $text;
      if ($text =~ /\G[ \t]*\(/gc) {
        pos($text) = $after;
        # A definition: "name(...)" at file scope followed by "{" or by
        # old-style parameter declarations.
        if ($depth == 0 && !$directive && $text =~ /\G[ \t]*\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\)\s*(?:\{|[A-Za-z_][^;{}()]*;)/gc) {
          $defined{$name} = 1;
          pos($text) = $after;
          next;
        }
        $calls{$name}{$directive ? 'directive' : 'code'}++;
      } elsif ($text =~ /\G\s*\(/gc) {
        pos($text) = $after;
        $calls{$name}{'next line'}++ unless $directive;
      }
    } elsif ($text =~ /\G([{}])/gc) {
      $depth += $1 eq '{' ? 1 : -1;
      $depth = 0 if $depth < 0;
      ($line_start, $tag_next) = (0, 0);
    } else {
      $text =~ /\G./gcs;
      ($line_start, $tag_next) = (0, 0);
    }
  }
  return (\%calls, \%defined);
}

# The categories of a conversion made at a call.
my %CALL_CATEGORY = map { $_ => 1 } ('FUNC-NAME-CONVERT ', 'FUNC-ARG-CONVERT  ', 'SHOULD-BE-MODIFIED', 'SPECIAL-CONVERT   ');

# The names the converter met at a call, from its log.
sub run_converter {
  my ($set, $file, $slot) = @_;
  my $log = "$work/$set.$slot.log";
  unlink $log;
  my $pid = fork // die;
  if ($pid == 0) {
    open STDOUT, '>', '/dev/null';
    open STDERR, '>', '/dev/null';
    exec "$work/$set/portunc", $file, "$work/$set.$slot.c", $log or POSIX::_exit(127);
  }
  waitpid $pid, 0;
  my $status = $? >> 8;
  my %met;
  my $stop = '';
  if (open my $in, '<', $log) {
    while (<$in>) {
      chomp(my $line = $_);
      my (undef, $category, $name) = conversion_of($line);
      $met{$name}++ if defined $category && $CALL_CATEGORY{$category} && $name =~ /\A\w+\z/;
      $stop = $1 if /^(KVR\d{4}E)/;
    }
  }
  return (\%met, $status ? $stop || "status $status" : '');
}

# Workers take every N-th file and hand back one line a file.
my @workers;
for my $slot (0 .. $opt{jobs} - 1) {
  pipe my $read, my $write or die;
  my $pid = fork // die;
  if ($pid == 0) {
    close $read;
    for (my $i = $slot; $i < @files; $i += $opt{jobs}) {
      my $file = $files[$i];
      open my $in, '<:raw', $file or next;
      my $text = do { local $/; <$in> };
      my ($calls, $defined) = scan_calls($text);
      next unless %$calls;
      my @report;
      for my $set ('standard', 'unix-only') {
        my ($met, $stop) = run_converter($set, $file, $slot);
        for my $name (sort keys %$calls) {
          my $where = $calls->{$name};
          my $count = 0;
          $count += $_ for values %$where;
          my $covered = $met->{$name} // 0;
          $covered = $count if $covered > $count;
          my $false = $defined->{$name} ? $met->{$name} // 0 : 0;
          my $how = join ',', map { "$_=$where->{$_}" } sort keys %$where;
          push @report, join("\t", $set, $file, $name, $count, $covered, $false, $how, $stop || '-') . "\n";
        }
      }
      print $write @report;
    }
    close $write;
    POSIX::_exit(0);
  }
  close $write;
  push @workers, [$pid, $read];
}

my (%calls, %covered, %false, %false_by_name, %missed, %missed_files, %stopped, %by_kind);
for my $worker (@workers) {
  my ($pid, $read) = @$worker;
  while (<$read>) {
    chomp;
    my ($set, $file, $name, $count, $covered, $false, $how, $stop) = split /\t/;
    $calls{$set} += $count;
    $covered{$set} += $covered;
    # Each use by its kind, its share of the covered in proportion.
    my %kinds;
    $kinds{$1 eq 'constant' || $1 eq 'tag' ? $1 : 'call'} += $2 while $how =~ /([^,=]+)=(\d+)/g;
    for my $kind (keys %kinds) {
      $by_kind{$set}{$kind}{uses} += $kinds{$kind};
      $by_kind{$set}{$kind}{covered} += $covered * $kinds{$kind} / $count;
    }
    $false{$set} += $false;
    $false_by_name{$name} += $false if $set eq 'unix-only' && $false;
    $stopped{$file} = $stop if $set eq 'unix-only' && $stop ne '-';
    next if $set ne 'unix-only' || $covered == $count;
    # Why the rest was not met: the converter stopped, the call stands in a
    # directive, or its "(" on the next line.
    my $why = $stop ne '-' ? "the converter stopped ($stop)"
      : $how =~ /^(constant|tag)=/ ? "a $1 not met"
      : $how =~ /directive/ && $how !~ /code/ ? 'in a directive'
      : $how =~ /next line/ && $how !~ /code/ ? '"(" on the next line'
      : 'in a directive or with "(" on the next line';
    $missed{"$name: $why"} += $count - $covered;
    $missed_files{"$name: $why"}{$file} = 1;
  }
  waitpid $pid, 0;
}

printf "%d corpus files; %d uses of UNIX-only names (%s)\n", scalar @files, $calls{standard} // 0,
  join ', ', map { sprintf '%d %ss', $by_kind{standard}{$_}{uses} // 0, $_ } @KINDS;
for my $set ('standard', 'unix-only') {
  my $total = $calls{$set} || 1;
  printf "%-10s converted or marked %7d (%.2f%%); false marks %d\n", $set, $covered{$set} // 0,
    100 * ($covered{$set} // 0) / $total, $false{$set} // 0;
  for my $kind (@KINDS) {
    my $uses = $by_kind{$set}{$kind}{uses} // 0;
    printf "  %-8s %7d of %7d (%.2f%%)\n", "${kind}s", $by_kind{$set}{$kind}{covered} // 0, $uses,
      100 * ($by_kind{$set}{$kind}{covered} // 0) / ($uses || 1);
  }
}
my @rest = sort { $missed{$b} <=> $missed{$a} || $a cmp $b } keys %missed;
my $rest_total = 0;
$rest_total += $_ for values %missed;
printf "not met with the UNIX-only set: %d uses, the most frequent:\n", $rest_total;
for my $key (grep { defined } @rest[0 .. $opt{top} - 1]) {
  printf "  %6d  %s (%d files)\n", $missed{$key}, $key, scalar keys %{$missed_files{$key}};
}
print "files where the converter stopped early with the UNIX-only set:\n";
print "  $stopped{$_}  $_\n" for sort keys %stopped;
my @false = sort { $false_by_name{$b} <=> $false_by_name{$a} || $a cmp $b } keys %false_by_name;
print "false marks with the UNIX-only set, the most frequent names:\n";
printf "  %6d  %s\n", $false_by_name{$_}, $_ for grep { defined } @false[0 .. $opt{top} - 1];
