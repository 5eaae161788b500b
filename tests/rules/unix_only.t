#!/usr/bin/perl
# The UNIX-only rule set against its header data, and its direct
# equivalents compiled in their Win32 form.
#   perl unix_only.t BIN RULES_DIR
use strict;
use warnings;
use File::Copy qw(copy);
use File::Temp qw(tempdir);
use FindBin;
use Test::More;

my ($bin, $rules) = @ARGV;
die "usage: unix_only.t BIN RULES_DIR\n" unless defined $rules;
unshift @INC, $rules, "$rules/../tools";
require header_names;
require win32_headers;
require win32_baseline;

sub lines_of {
  my ($file) = @_;
  open my $in, '<', $file or die "$file: $!\n";
  return grep { !/^\s*(#|$)/ } <$in>;
}
sub name_of { (split ' ', $_[0])[2] }

my @rules = lines_of("$rules/unix-only.rules");
my %unix_names = map { (split)[1] => 1 } lines_of("$rules/unix-names.txt");
my %win32_declared = map { chomp; $_ => 1 } lines_of("$rules/win32-declared.txt");

# What a rule may not name on Win32: "call NAME", "name NAME" and "tag NAME"
# of the Win32 declarations, by the lookup the rule meets.
sub clashes {
  my ($rule, $declared) = @_;
  my ($table, $kind, $name) = split ' ', $rule;
  return $declared->{tag}{$name} if $kind eq 'should-be-modified-tag';
  return 0 if $table eq 'header';
  return $declared->{call}{$name} || ($table eq 'variable' && $declared->{name}{$name});
}
my %declared_by_lookup;
for (keys %win32_declared) {
  my ($how, $name) = split;
  $declared_by_lookup{$how}{$name} = 1;
}

is_deeply([grep { !$unix_names{name_of($_)} } @rules], [], 'every rule names a UNIX-only name of the header data');
is_deeply([grep { clashes($_, \%declared_by_lookup) } @rules], [], 'no rule names what the Win32 headers declare');

# Complete against the header data: with the standard rules, the
# recommended set meets every UNIX-only name where a program uses it (a
# function at a call, a type or constant as a name, a tag after struct) and
# every header Win32 lacks.
my %met;
open my $dump, '-|', "$bin/portun-rules", 'dump', "$rules/recommended.rules" or die "portun-rules: $!\n";
while (<$dump>) {
  next if /^\s*(#|$)/;
  my ($table, $kind, $name) = split;
  my $lookup = $table eq 'header' ? 'header' : $kind eq 'should-be-modified-tag' ? 'tag'
    : $table eq 'variable' ? 'name' : 'function';
  $met{"$lookup $name"} = 1;
}
close $dump or die "portun-rules dump failed\n";
my %lookup_of = (function => 'function', type => 'name', constant => 'name', tag => 'tag', header => 'header');
my @unmet = grep {
  my ($what, $name) = split;
  !$met{"$lookup_of{$what} $name"}
} map { chomp; $_ } lines_of("$rules/unix-names.txt");
is_deeply(\@unmet, [], 'the recommended set meets every UNIX-only name and header of the header data');

my $mingw = grep { -x "$_/x86_64-w64-mingw32-gcc" } split /:/, $ENV{PATH} // '';
SKIP: {
  skip 'no MinGW-w64 compiler', 2 unless $mingw;
  my $declared = win32_headers::win32_declarations(win32_baseline->new);
  ok($declared, 'the Win32 headers compile on the baseline');
  my %by_lookup = (call => $declared->{callable}, name => $declared->{names}, tag => $declared->{tags});
  is_deeply([grep { clashes($_, \%by_lookup) } @rules], [], 'no rule names a name of the installed Win32 headers');
}

# The equivalents: in the set as reviewed, each called by the fixture, each
# converted there, and the converted text compiles for Win32.
my @equivalents = lines_of("$rules/unix-equivalents.rules");
my %in_set = map { $_ => 1 } @rules;
is_deeply([grep { !$in_set{$_} } @equivalents], [], 'the set carries every reviewed equivalent as it stands');
my $fixture = "$FindBin::Bin/equivalents.c";
my $text = do { open my $in, '<', $fixture or die; local $/; <$in> };
is_deeply([grep { $text !~ /\b\Q${\ name_of($_)}\E\(/ } @equivalents], [], 'the fixture calls every equivalent');

my $work = tempdir('unix_only_XXXXXX', TMPDIR => 1, CLEANUP => 1);
mkdir "$work/bin" or die;
for my $file ('portunc', 'libkvrtmaps.so') {
  copy("$bin/$file", "$work/bin/$file") or die "$file: $!\n";
  chmod 0755, "$work/bin/$file";
}
is(system("$bin/portun-rules", 'build', "$rules/unix-only.rules", '-o', "$work/bin/libkvrtusrt.so"), 0,
  'portun-rules builds the standard and the UNIX-only rules');
is(system("$work/bin/portunc $fixture $work/equivalents.c $work/equivalents.log >/dev/null"), 0, 'the fixture converts');
my $log = do { open my $in, '<', "$work/equivalents.log" or die; local $/; <$in> };
is_deeply([grep { $log !~ /: FUNC-(?:NAME|ARG)-CONVERT +\Q${\ name_of($_)}\E\n/ } @equivalents], [],
  'every equivalent is converted');
SKIP: {
  skip 'no MinGW-w64 compiler', 1 unless $mingw;
  is(system(win32_baseline->new->command("$work/equivalents.c")), 0, 'the Win32 text compiles on the baseline');
}
done_testing();
