#!/usr/bin/perl
# Writes unix-only.rules, unix-names.txt and win32-declared.txt from header
# data: the functions, macros, typedef names, tags and headers that the
# Debian C library's headers declare for POSIX, BSD and GNU programs
# (libc6-dev, every public header with _GNU_SOURCE), less every name that
# the Win32 and C run-time headers declare on the Win32 baseline
# (mingw-w64-x86-64-dev with its POSIX extras hidden, the old POSIX names of
# Microsoft functions included: rules/win32_headers.pm).
#
#   perl rules/generate_unix_only.pl PORTUN_RULES [JOBS]
#
# PORTUN_RULES is the portun-rules program, whose dump gives the standard
# rules: a name they already convert keeps its rule. The direct Win32
# equivalents come from unix-equivalents.rules; every other UNIX-only
# function becomes a should-be-modified rule, every UNIX-only type and
# constant a should-be-modified-var rule, every tag a should-be-modified-tag
# rule, every header Win32 lacks a header-hide rule. Not run by CI: the files
# are committed.
use strict;
use warnings;
use File::Temp qw(tempdir);
use FindBin;
use lib $FindBin::Bin, "$FindBin::Bin/../tools";
use header_names qw(declared_names);
use win32_baseline;
use win32_headers qw(win32_declarations);

my ($portun_rules, $jobs) = @ARGV;
die "usage: generate_unix_only.pl PORTUN_RULES [JOBS]\n" unless defined $portun_rules;
$jobs //= 8;
my $here = $FindBin::Bin;

sub package_version {
  my ($package) = @_;
  my $version = `dpkg-query -W -f='\${Version}' $package 2>/dev/null`;
  die "package $package is not installed\n" unless $? == 0 && $version ne '';
  return $version;
}
my %versions = map { $_ => package_version($_) } qw(libc6-dev mingw-w64-x86-64-dev gcc);

# The public headers of libc6-dev as a program includes them, and every file
# of the package (internal bits/ headers declare much of what they offer).
my @libc_files = grep { /\.h\z/ } split /\n/, `dpkg -L libc6-dev`;
my %libc_file = map { $_ => 1 } @libc_files;
my @public = sort map { s{^/usr/include/(?:x86_64-linux-gnu/)?}{}r }
  grep { !m{/(bits|gnu|finclude)/} && !m{/features[-\w]*\.h\z} && !/stubs/ } @libc_files;

# One translation unit a header, in parallel; a header that does not
# compile alone is left out and listed.
my (%unix, @skipped);
my @queue = @public;
while (@queue) {
  my @batch = splice @queue, 0, $jobs;
  my %children;
  for my $header (@batch) {
    pipe my $read, my $write or die;
    my $pid = fork // die;
    if ($pid == 0) {
      close $read;
      my $names = declared_names(['gcc', '-std=gnu11'], "#define _GNU_SOURCE 1\n#include <$header>\n");
      if ($names) {
        # An object-like macro that stands for a function or a macro called
        # as one (GETSHORT for NS_GET16) is called as that is.
        for my $name (keys %{$names->{constants}}) {
          my $value = $names->{values}{$name};
          my ($target) = $value =~ /^\(?\s*([A-Za-z_]\w*)\s*\)?\s*\z/ or next;
          $names->{macros}{$name} = delete $names->{constants}{$name}
            if exists $names->{functions}{$target} || exists $names->{macros}{$target};
        }
        for my $kind (qw(functions macros constants typedefs tags)) {
          while (my ($name, $file) = each %{$names->{$kind}}) {
            print $write "$kind $name\n" if $libc_file{$file} && $name !~ /^_/;
          }
        }
      } else {
        print $write "skipped\n";
      }
      close $write;
      exit 0;
    }
    close $write;
    $children{$pid} = [$header, $read];
  }
  for my $pid (keys %children) {
    my ($header, $read) = @{$children{$pid}};
    while (<$read>) {
      chomp;
      if ($_ eq 'skipped') {
        push @skipped, $header;
        next;
      }
      my ($kind, $name) = split / /;
      $unix{$kind}{$name} = 1;
    }
    waitpid $pid, 0;
  }
}
print STDERR "left out (do not compile alone): @skipped\n" if @skipped;

my $baseline = win32_baseline->new;
my $win32 = win32_declarations($baseline) or die "the Win32 headers do not compile on the baseline\n";
my %win32_name = (%{$win32->{names}}, %{$win32->{callable}});

# The public headers Win32 has no header of: including one alone fails on
# the baseline (not found, or a hidden header's stop).
my %win32_lacks;
my $probe_dir = tempdir('unix_only_XXXXXX', TMPDIR => 1, CLEANUP => 1);
for my $header (@public) {
  open my $out, '>', "$probe_dir/probe.c" or die "$probe_dir/probe.c: $!\n";
  print $out "#include <$header>\n";
  close $out or die;
  $win32_lacks{$header} = 1 unless header_names::quiet_run(@{$baseline->reader('-E', "$probe_dir/probe.c")});
}

# The standard rules by the lookup that meets them.
my (%standard_call, %standard_name, %standard_header);
open my $dump, '-|', $portun_rules, 'dump' or die "$portun_rules: $!\n";
while (<$dump>) {
  next if /^#/;
  my ($table, $kind, $name) = split;
  next unless defined $name;
  $standard_call{$name} = 1 if $table =~ /^(function|template|hand-work)$/;
  $standard_name{$name} = 1 if $table eq 'variable';
  $standard_header{$name} = 1 if $table eq 'header';
}
close $dump or die "$portun_rules dump failed\n";

# A UNIX function or macro called as one is UNIX-only unless Win32 has the
# name to call (CMSG_DATA is a constant there: its calls count); a UNIX
# constant unless Win32 declares the name in any way a name is used.
my %functions = map { $_ => 1 } grep { !$win32->{callable}{$_} } keys %{$unix{functions}}, keys %{$unix{macros}};
my %types = map { $_ => 1 } grep { !$win32_name{$_} && !$functions{$_} } keys %{$unix{typedefs}};
# Object-like macros in capitals, less the C library's internal ones (a
# leading underscore: its header guards and feature tests are all of that
# form). Those in lower case name members (icmp_id) or other names (direct
# for dirent): marked as plain names they would fall on a program's own.
my %constants = map { $_ => 1 }
  grep { /^[A-Z][A-Z0-9_]*\z/ && !$win32->{names}{$_} && !$win32->{callable}{$_} && !$functions{$_} && !$types{$_} }
  keys %{$unix{constants}};
my %tags = map { $_ => 1 } grep { !$win32->{tags}{$_} } keys %{$unix{tags}};
# What both sides declare, by the lookup a rule of the name would meet.
my @also_win32 = (
  (map { $win32->{callable}{$_} ? "call $_" : $win32->{names}{$_} ? "name $_" : () }
    sort keys %{{ map { $_ => 1 } map { keys %{$unix{$_}} } qw(functions macros constants typedefs) }}),
  (map { "tag $_" } grep { $win32->{tags}{$_} } sort keys %{$unix{tags}}));

# Headers the Microsoft C run time has and MinGW-w64 lacks: kept.
my %MICROSOFT_HAS = ('threads.h' => 'from Visual Studio 2022 version 17.8 on');
# The reviewed rules own the headers they name.
my %reviewed_header;
open my $reviewed, '<', "$here/win32-headers.rules" or die "win32-headers.rules: $!\n";
while (<$reviewed>) {
  my ($table, undef, $name) = split;
  $reviewed_header{$name} = 1 if defined $name && $table eq 'header';
}
close $reviewed;
my @headers_lacking = sort grep { !$MICROSOFT_HAS{$_} } keys %win32_lacks;

# The reviewed equivalents, each a UNIX-only function.
my (%equivalent, @equivalent_lines);
open my $eq, '<', "$here/unix-equivalents.rules" or die "unix-equivalents.rules: $!\n";
while (<$eq>) {
  next if /^\s*(#|$)/;
  my (undef, undef, $name) = split;
  die "unix-equivalents.rules: $name is not a UNIX-only function by the header data\n" unless $functions{$name};
  die "unix-equivalents.rules: $name has a standard rule\n" if $standard_call{$name};
  $equivalent{$name} = 1;
  push @equivalent_lines, $_;
}
close $eq;

my $origin = "libc6-dev $versions{'libc6-dev'} and mingw-w64-x86-64-dev $versions{'mingw-w64-x86-64-dev'}"
  . " (read by gcc $versions{gcc})";
sub write_file {
  my ($name, @lines) = @_;
  open my $out, '>', "$here/$name.new" or die "$name: $!\n";
  print $out @lines;
  close $out or die "$name: $!\n";
  rename "$here/$name.new", "$here/$name" or die "$name: $!\n";
}

my @hand_work = sort grep { !$standard_call{$_} && !$equivalent{$_} } keys %functions;
my @marked_types = sort grep { !$standard_name{$_} } keys %types;
my @marked_constants = sort grep { !$standard_name{$_} } keys %constants;
my @hidden_headers = grep { !$standard_header{$_} && !$reviewed_header{$_} } @headers_lacking;
write_file('unix-only.rules',
  "# The UNIX-only names and headers: declared by the Debian C library's\n",
  "# headers for POSIX, BSD and GNU programs, and not by the Win32 headers on\n",
  "# the Win32 baseline (MinGW-w64 less rules/win32-hidden-headers.txt, with the\n",
  "# old POSIX names of Microsoft functions). Generated from\n",
  "# $origin\n",
  "# by rules/generate_unix_only.pl; do not edit. Names the standard rules\n",
  "# convert keep their standard rule; headers win32-headers.rules names are\n",
  "# its own.\n",
  "\n# Direct Win32 equivalents, from unix-equivalents.rules.\n", @equivalent_lines,
  "\n# Functions, and macros called as functions, with no Win32 counterpart.\n",
  map({ sprintf "%-10s%-23s%s\n", 'hand-work', 'should-be-modified', $_ } @hand_work),
  "\n# Types with no Win32 counterpart.\n",
  map({ sprintf "%-10s%-23s%s\n", 'variable', 'should-be-modified-var', $_ } @marked_types),
  "\n# Object-like macros with no Win32 counterpart.\n",
  map({ sprintf "%-10s%-23s%s\n", 'variable', 'should-be-modified-var', $_ } @marked_constants),
  "\n# Structure and union tags with no Win32 counterpart: met after struct,\n",
  "# union or enum only.\n",
  map({ sprintf "%-10s%-23s%s\n", 'variable', 'should-be-modified-tag', $_ } sort keys %tags),
  "\n# Public headers Win32 has no header of: left out of the Win32 text and\n",
  "# marked, so that the compile goes on to the names they would have declared.\n",
  map({ sprintf "%-10s%-23s%s\n", 'header', 'header-hide', $_ } @hidden_headers));
write_file('unix-names.txt',
  "# The UNIX-only names by the header data of unix-only.rules, standard rules\n",
  "# included: \"function NAME\" (macros called as functions too), \"type NAME\",\n",
  "# \"constant NAME\" (object-like macros), \"tag NAME\" (struct and union) or\n",
  "# \"header NAME\" (a public header Win32 has no header of).\n",
  "# Generated from $origin.\n",
  map({ "function $_\n" } sort keys %functions), map({ "type $_\n" } sort keys %types),
  map({ "constant $_\n" } sort keys %constants), map({ "tag $_\n" } sort keys %tags),
  map({ "header $_\n" } @headers_lacking));
write_file('win32-declared.txt',
  "# Names the Debian C library's headers declare that the Win32 headers declare\n",
  "# too on the Win32 baseline: \"call NAME\" (a function, or a macro that stands\n",
  "# for one), which no UNIX-only rule may name; \"name NAME\" (any other macro,\n",
  "# type or enumeration constant), which no rule of a name may; \"tag NAME\",\n",
  "# which no tag rule may.\n",
  "# Generated from $origin.\n",
  map { "$_\n" } @also_win32);
printf STDERR "%d functions (%d hand work, %d equivalents), %d types, %d constants, %d tags, %d headers"
  . " (%d hidden here); %d names Win32 declares too\n",
  scalar(keys %functions), scalar(@hand_work), scalar(keys %equivalent), scalar(@marked_types),
  scalar(@marked_constants), scalar(keys %tags), scalar(@headers_lacking), scalar(@hidden_headers), scalar(@also_win32);
