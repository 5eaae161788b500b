#!/usr/bin/perl
# Which piece of the recommended set owns a name that several name: the
# reviewed rules (win32-headers.rules, then recommended-marks.rules) over
# the generated UNIX-only set, which names nothing a standard row converts.
#   perl precedence.t PORTUN_RULES RULES_DIR
use strict;
use warnings;
use Test::More;

my ($portun_rules, $rules) = @ARGV;
die "usage: precedence.t PORTUN_RULES RULES_DIR\n" unless defined $rules;

# The rows a dump gives, by lookup and name: "call NAME", "name NAME",
# "tag NAME" or "header NAME" => [row text without its padding].
sub rows_of {
  my (@dump_args) = @_;
  open my $dump, '-|', $portun_rules, 'dump', @dump_args or die "$portun_rules: $!\n";
  my %rows;
  while (my $line = <$dump>) {
    next if $line =~ /^\s*(#|$)/;
    my ($table, $kind, $name, @rest) = split ' ', $line;
    my $lookup = $table eq 'header' ? 'header'
      : $kind eq 'should-be-modified-tag' ? 'tag'
      : $table eq 'variable' ? 'name' : 'call';
    push @{$rows{"$lookup $name"}}, join ' ', $table, $kind, $name, @rest;
  }
  close $dump or die "$portun_rules dump @dump_args failed\n";
  return \%rows;
}
my $standard = rows_of();
my %piece = map { $_ => rows_of('--no-standard', "$rules/$_.rules") } qw(unix-only win32-headers recommended-marks);
my $merged = rows_of('--no-standard', "$rules/recommended.rules");

# Each contested name and the piece whose row the set keeps (none: no row).
my @contested = (
  ['call bzero',       'win32-headers',     'a generated equivalent, reviewed with its needs'],
  ['call strcasecmp',  'win32-headers',     'the same'],
  ['call fsync',       'win32-headers',     'the same'],
  ['call getline',     'recommended-marks', 'generated as UNIX-only, reviewed as a mark'],
  ['call posix_memalign', 'recommended-marks', 'the same'],
  ['header unistd.h',  'win32-headers',     'Win32 lacks it, the reviewed rules hide it with a reason'],
  ['header sys/time.h', 'win32-headers',    'the same, with its needs'],
  ['header argp.h',    'unix-only',         'Win32 lacks it, no other rule names it'],
  ['header sys/socket.h', 'win32-headers',  'a standard delete, reviewed with its needs'],
  ['header threads.h', undef,               'Win32 lacks it on MinGW-w64, the Microsoft C run time has it'],
  ['name O_NONBLOCK',  'unix-only',         'a constant only the generated set names'],
  ['tag termios',      'unix-only',         'a tag only the generated set names'],
);
for (@contested) {
  my ($key, $owner, $why) = @$_;
  is_deeply($merged->{$key}, defined $owner ? $piece{$owner}{$key} : undef, "$key: $why");
}

# Generally: a name the generated set and a reviewed piece both name, with
# one unconditional row each, keeps the reviewed row.
my @lost;
for my $key (sort keys %{$piece{'unix-only'}}) {
  my ($owner) = grep { $piece{$_}{$key} } 'recommended-marks', 'win32-headers';
  next unless $owner && @{$piece{$owner}{$key}} == 1 && $piece{$owner}{$key}[0] !~ / with /;
  push @lost, $key unless "@{$merged->{$key} // []}" eq $piece{$owner}{$key}[0];
}
is_deeply(\@lost, [], 'every name a reviewed piece shares with the generated set keeps the reviewed row');

# The generated set names nothing a standard row converts or marks, and no
# header the reviewed rules own.
is_deeply([grep { $standard->{$_} && !$piece{'win32-headers'}{$_} } sort keys %{$piece{'unix-only'}}], [],
  'no generated rule names what a standard row already covers');
is_deeply([grep { /^header / && $piece{'win32-headers'}{$_} } sort keys %{$piece{'unix-only'}}], [],
  'each header has one owner: the reviewed rules or the generated set');
done_testing();
