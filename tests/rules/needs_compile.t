#!/usr/bin/perl
# The Win32 headers the recommended rules name, checked on the Win32 baseline:
# each replacement compiles with the headers its rule needs and no others,
# each header rule's needs declare what the UNIX header declared, and no
# header the baseline hides stays in the Win32 text.
#   perl needs_compile.t BIN PROJECT_DIR
use strict;
use warnings;
use File::Temp qw(tempdir);
use Test::More;

my ($bin, $project) = @ARGV;
die "usage: needs_compile.t BIN PROJECT_DIR\n" unless defined $project;
unshift @INC, "$project/tools";
require win32_baseline;

my $headers_file = "$project/rules/win32-headers.rules";
my $marks_file = "$project/rules/recommended-marks.rules";

# One rule of the text as portun-rules writes it back: the tool has checked
# the file, so only the fields are taken apart here.
sub parse_rule {
  my ($line) = @_;
  my %rule;
  $rule{needs} = [split ' ', $1] if $line =~ s/\s+needs\s+(.*)$//;
  $rule{after} = [split ' ', $1] if $line =~ s/\s+after including\s+(.*)$//;
  $rule{condition} = $1 if $line =~ s/\s+(with(?:out)? -[fm])$//;
  @rule{qw(table kind name replacement)} = $line =~ /^(\S+)\s+(\S+)\s+(\S+)\s*(.*)$/ or die "unread rule: $line\n";
  die "a quoted field is not read here: $line\n" if $line =~ /"/;
  return \%rule;
}

sub rules_of {
  my (@arguments) = @_;
  open my $dump, '-|', "$bin/portun-rules", 'dump', @arguments or die "portun-rules: $!\n";
  my @rules = map { parse_rule($_) } grep { !/^#/ && /\S/ } map { chomp; $_ } <$dump>;
  close $dump or die "portun-rules dump @arguments failed\n";
  return @rules;
}

my @header_rules = rules_of('--no-standard', $headers_file);
my @mark_rules = rules_of('--no-standard', $marks_file);
ok(@header_rules && @mark_rules, 'both files read');

# Every replacement the standard rules and the UNIX-only set's equivalents
# write is re-stated as it stands, with its needs; int needs no header.
sub key_of { join ' ', map { $_ // '' } @{$_[0]}{qw(table kind name replacement condition)} }
my %restated = map { key_of($_) => 1 } grep { $_->{needs} } @header_rules;
my @replacing = grep { $_->{kind} =~ /^(?:func-name-convert|func-arg-convert|special-convert|var-name-convert)$/ &&
                       $_->{replacement} ne 'int' } rules_of(), rules_of('--no-standard', "$project/rules/unix-equivalents.rules");
is_deeply([grep { !$restated{$_} } map { key_of($_) } @replacing], [],
  'every replacement of the standard rules and the equivalents is re-stated with its needs');

# Every header the baseline stops at, against the standard rules with the
# header rules over them: hidden, deleted, or replaced by a header it keeps.
my %stops = map { $_->[0] => 1 } grep { $_->[1] eq 'stop' } win32_baseline::hidden_headers();
my %header_rule = map { ($_->{name} => $_) } grep { $_->{table} eq 'header' } rules_of($headers_file);
my @kept = grep {
  my $rule = $header_rule{$_};
  !$rule || $rule->{kind} eq 'should-be-modified' || ($rule->{kind} eq 'header-convert' && $stops{$rule->{replacement}})
} sort keys %stops;
is_deeply(\@kept, [], 'no header the baseline hides stays in the Win32 text');

# What each UNIX header with needs declared, as Win32 code uses it: the
# needs must declare all of it.
my %declares = (
  'sys/socket.h' => ['socket(0, 0, 0)', 'sizeof(socklen_t)', 'sizeof(struct sockaddr)', 'AF_INET', 'SOCK_STREAM',
                     'SOL_SOCKET', 'SO_REUSEADDR', 'MSG_PEEK', 'setsockopt(0, 0, 0, 0, 0)', 'shutdown(0, SD_BOTH)'],
  'netinet/in.h' => ['sizeof(struct sockaddr_in)', 'sizeof(struct sockaddr_in6)', 'INADDR_ANY', 'IPPROTO_TCP',
                     'htons(0)', 'ntohl(0)', 'IN6_IS_ADDR_LOOPBACK(&in6addr_any)'],
  'arpa/inet.h' => ['inet_pton(AF_INET, 0, 0)', 'inet_ntop(AF_INET, 0, 0, 0)', 'inet_addr(0)'],
  'netdb.h' => ['getaddrinfo(0, 0, 0, 0)', 'sizeof(struct addrinfo)', 'AI_PASSIVE', 'NI_MAXHOST',
                'gethostbyname(0)', 'sizeof(struct hostent)', 'getservbyname(0, 0)'],
  'netinet/tcp.h' => ['TCP_NODELAY'],
  'sys/select.h' => ['select(0, 0, 0, 0, 0)', 'sizeof(fd_set)', 'sizeof(struct timeval)'],
  'poll.h' => ['sizeof(struct pollfd)', 'POLLIN'],
  'sys/poll.h' => ['sizeof(struct pollfd)', 'POLLIN'],
  'sys/un.h' => ['sizeof(struct sockaddr_un)', 'AF_UNIX'],
  'sys/time.h' => ['sizeof(struct timeval)', 'timerisset((struct timeval *)0)'],
);
# The special rewrites' Win32 text, as the converter writes it.
my $work = tempdir('needs_compile_XXXXXX', TMPDIR => 1, CLEANUP => 1);
my %special_calls = (free => 'free(p);', sleep => 'sleep(1);');
my %special;
for my $name (sort keys %special_calls) {
  open my $in, '>', "$work/$name.c" or die;
  print $in "$special_calls{$name}\n";
  close $in or die;
  system("$bin/portunc -m $work/$name.c $work/$name.out.c $work/$name.log >/dev/null") == 0 or die "portunc failed\n";
  my $out = do { open my $fh, '<', "$work/$name.out.c" or die; local $/; <$fh> };
  ($special{$name}) = $out =~ /^#else\n(.*?)\n#endif/ms or die "no Win32 text for $name\n";
}
# Replacements that stand for a tag: the standard stat rule turns the tag
# of struct stat into _stat.
my %tag_rules = (stat => 1);

# The C text that uses a rule's Win32 form, or nothing for a rule without needs.
sub uses_of {
  my ($rule) = @_;
  return () unless $rule->{needs};
  my ($kind, $name, $replacement) = @$rule{qw(kind name replacement)};
  if ($rule->{table} eq 'header') {
    return ("#include <$replacement>") if $kind eq 'header-convert' && !$rule->{needs};
    return map { "(void)($_);" } @{$declares{$name} // ["no declared names listed for $name"]};
  }
  return ($special{$name} // "no Win32 text for $name") if $kind eq 'special-convert';
  if ($kind eq 'func-arg-convert') {
    (my $call = $replacement) =~ s/\$\d+/0/g;
    return ("(void)$call;");
  }
  return ("{ struct $replacement tag; (void)tag; }") if $tag_rules{$name} && $kind eq 'var-name-convert';
  my $use = $kind eq 'var-name-convert' ? "(void)sizeof($replacement);" : "(void)$replacement;";
  # A function-like macro counts as declared.
  return ("#ifndef $replacement", $use, '#endif');
}

# One source per set of needs, one line an element, in the order the rules
# give them, the defines the converter puts before the first Windows header
# first; each use remembers what it checks, so that an error names it.
my (%sources, %checks);
sub add_use {
  my ($source, $head, $use, $what) = @_;
  $sources{$source} //= [@$head, 'void uses(void *p);', 'void uses(void *p)', '{', '(void)p;'];
  push @{$sources{$source}}, $use;
  $checks{$source}{scalar @{$sources{$source}}} = $what;
}
my @defines = map { ("#ifndef $_", "#define $_", '#endif') } qw(WIN32_LEAN_AND_MEAN NOMINMAX NOGDI);
for my $rule (@header_rules, @mark_rules) {
  my @uses = uses_of($rule) or next;
  my @head = (@defines, map { "#include <$_>" } @{$rule->{needs}});
  add_use(join(' ', @{$rule->{needs}}), \@head, $_, "$rule->{table} $rule->{kind} $rule->{name}") for @uses;
}

# The allocation marks of runs with -m: Win32 has each of them, or the
# UNIX-only set marks it in every run and the mark would narrow that.
my @c_headers = map { "#include <$_>" } qw(stdlib.h stdio.h string.h wchar.h);
add_use('allocations', \@c_headers, "(void)$_->{name};", "$_->{name} declared on Win32")
  for grep { $_->{kind} eq 'should-be-modified' && ($_->{condition} // '') eq 'with -m' } @mark_rules;
# A header hidden that the baseline does not hide is one Win32 lacks.
for my $hidden (grep { $_->{kind} eq 'header-hide' && !$stops{$_->{name}} } @header_rules) {
  add_use('hidden headers', [], "#if __has_include(<$hidden->{name}>)", '');
  add_use('hidden headers', [], '#error "a Win32 header"', "$hidden->{name} hidden though Win32 has it");
  add_use('hidden headers', [], '#endif', '');
}
# Each marked socket error name has a Windows Sockets code.
add_use('socket codes', ['#include <winsock2.h>'], "(void)WSA$_->{name};", "WSA$_->{name} declared")
  for grep { $_->{kind} eq 'should-be-modified-var' && $_->{name} =~ /^E/ } @mark_rules;

my $mingw = grep { -x "$_/x86_64-w64-mingw32-gcc" } split /:/, $ENV{PATH} // '';
SKIP: {
  skip 'no MinGW-w64 compiler', 1 unless $mingw;
  my $baseline = win32_baseline->new;
  my %running;
  my $number = 0;
  for my $needs (sort keys %sources) {
    my $file = sprintf '%s/unit%02d.c', $work, ++$number;
    open my $out, '>', $file or die "$file: $!\n";
    print $out join("\n", @{$sources{$needs}}, '}', '');
    close $out or die;
    my $pid = fork // die "fork: $!\n";
    if ($pid == 0) {
      open STDERR, '>', "$file.err" or die;
      open STDOUT, '>&', \*STDERR or die;
      my @command = $baseline->command($file);
      exec { $command[0] } @command or die "$command[0]: $!\n";
    }
    $running{$pid} = [$needs, $file];
  }
  my @failed;
  while (%running) {
    my $pid = wait;
    last if $pid < 0;
    my ($needs, $file) = @{delete $running{$pid}};
    next if $? == 0;
    my $errors = do { open my $fh, '<', "$file.err" or die; local $/; <$fh> };
    my %lines = map { $_ => 1 } $errors =~ /^\Q$file\E:(\d+):\d+: error/mg;
    my @rules = map { $checks{$needs}{$_} // "line $_" } sort { $a <=> $b } keys %lines;
    push @failed, map { "$_ (with $needs)" } @rules ? @rules : ('the headers alone');
    diag($errors);
  }
  is_deeply(\@failed, [], 'each Win32 form compiles with its needs alone');
}
done_testing();
