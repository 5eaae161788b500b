#!/usr/bin/perl
# Checks the binding between portunc.exe and kvrtmaps.dll in their PE headers:
# the library exports the five tables by ordinal 1 to 5 and by name, imports
# nothing (no run time, no code beyond its entry point), and the converter
# imports exactly those five ordinals and no name.
#   check_ordinal_binding.pl OBJDUMP portunc.exe kvrtmaps.dll
use strict;
use warnings;

my ($objdump, $converter, $library) = @ARGV;
die "usage: check_ordinal_binding.pl OBJDUMP portunc.exe kvrtmaps.dll\n" unless defined $library;
my @tables = qw(kvrtfcvt kvrtvcvt kvrtacvt kvrticvt kvrthcvt);
my @failures;

sub headers {
  my ($file) = @_;
  my $text = `"$objdump" -p "$file"`;
  die "$objdump -p $file failed\n" if $? != 0;
  return $text;
}

# Ordinal => name from the export name table, whose indexes count from the base.
sub exports_of {
  my ($text) = @_;
  my ($base) = $text =~ /Ordinal Base\s+(\d+)/ or return {};
  my ($names) = $text =~ /\[Ordinal\/Name Pointer\] Table\n(.*?)\n\n/s or return {};
  my %exports;
  $exports{$1 + $base} = $2 while $names =~ /\[\s*(\d+)\]\s+(\S+)/g;
  return \%exports;
}

# The entries imported from one DLL: ordinals, and names when imported by name.
sub imports_of {
  my ($text, $dll) = @_;
  my ($block) = $text =~ /DLL Name: \Q$dll\E\n\s*vma:[^\n]*\n(.*?)\n\s*\n/s or return ();
  return map { /^\s*[0-9a-f]+\s+([0-9a-f]+)\s+(\S+)/ ? [hex $1, $2] : () } split /\n/, $block;
}

my $library_headers = headers($library);
my $exports = exports_of($library_headers);
for my $ordinal (1 .. 5) {
  my $name = $exports->{$ordinal} // '(none)';
  push @failures, "ordinal $ordinal exports $name, not $tables[$ordinal - 1]" if $name ne $tables[$ordinal - 1];
}
push @failures, "kvrtmaps.dll does not export exactly the five tables" if keys %$exports != 5;
push @failures, "kvrtmaps.dll imports from $1" while $library_headers =~ /DLL Name: (\S+)/g;

my @imports = imports_of(headers($converter), 'kvrtmaps.dll');
my @by_name = grep { $_->[1] ne '<none>' } @imports;
push @failures, "portunc.exe imports $_->[1] by name" for @by_name;
my $ordinals = join ',', sort { $a <=> $b } map { $_->[0] } @imports;
push @failures, "portunc.exe imports ordinals ($ordinals), not (1,2,3,4,5)" if $ordinals ne '1,2,3,4,5';

if (@failures) {
  print STDERR "$_\n" for @failures;
  exit 1;
}
print "kvrtmaps.dll exports the five tables by ordinal and name; portunc.exe imports them by ordinal\n";
