#!/usr/bin/perl
# Step "Check errno": lists the places in the Win32 text of the converted
# source that use errno, and says more where it is a socket's error, which
# Win32 reports through WSAGetLastError() and not through errno.
use strict;
use warnings;
use re '/a';
use kvrppcom qw(start_step refuse_arguments open_log note finish read_whole refuse_same_files);
use kvrpplog qw(define_value_from_log);
use kvrppsrc qw(analysis_view new_line_index new_statement_cursor previous_statement);
use kvrppscn qw(new_match_scanner);

my $DEFAULT_DEFINE = 'WIN32';
# A socket call this many statements back still counts as the call before.
my $SOCKET_CALL_REACH = 3;
# Bare braces and empty statements passed on the way back, and the bytes
# of a statement looked at; they bound the walk.
my $STATEMENT_WALK_LIMIT = 64;
my $STATEMENT_REACH = 4096;

my $ERRNO_FORM = qr/\bstrerror\s*\(\s*errno\s*\)|\bperror(?=\s*\()|\berrno\b/;
my $SOCKET_ERROR = qr/\b(E(?:WOULDBLOCK|INPROGRESS|ALREADY|NOTSOCK|DESTADDRREQ|MSGSIZE|PROTOTYPE
  |NOPROTOOPT|PROTONOSUPPORT|SOCKTNOSUPPORT|OPNOTSUPP|PFNOSUPPORT|AFNOSUPPORT|ADDRINUSE
  |ADDRNOTAVAIL|NETDOWN|NETUNREACH|NETRESET|CONNABORTED|CONNRESET|NOBUFS|ISCONN|NOTCONN
  |SHUTDOWN|TOOMANYREFS|TIMEDOUT|CONNREFUSED|HOSTDOWN|HOSTUNREACH)|WSAE[A-Z]+)\b/x;
my $SOCKET_CALL = qr/\b(socket|accept|bind|connect|listen|recv|recvfrom|recvmsg|send|sendto
  |sendmsg|setsockopt|getsockopt|shutdown|select|getpeername|getsockname|gethostbyname
  |gethostbyaddr|getservbyname|closesocket|ioctlsocket|WSA[A-Z]\w*)\s*\(/x;

# The last socket call in the statement or in the few real statements
# before it; preprocessor lines and bare braces do not count.
sub socket_call_before {
  my ($text, $start, $end) = @_;
  my ($counted, $walked) = (0, 0);
  while (1) {
    my @calls = substr($$text, $start, $end - $start) =~ /$SOCKET_CALL/g;
    return $calls[-1] if @calls;
    ($start, $end) = previous_statement($text, $start, $STATEMENT_REACH) or return undef;
    return undef if ++$walked > $STATEMENT_WALK_LIMIT;
    next if substr($$text, $start, $end - $start) =~ /^\s*(?:#|[;{}]?\s*\z)/;
    return undef if ++$counted > $SOCKET_CALL_REACH;
  }
}

sub socket_detail {
  my ($text, $start, $end) = @_;
  my @details;
  push @details, "with socket error $1" if substr($$text, $start, $end - $start) =~ $SOCKET_ERROR;
  my $call = socket_call_before($text, $start, $end);
  push @details, "after socket call $call()" if defined $call;
  return join ' and ', @details;
}

start_step('pfen');
refuse_arguments('kvrppfen.pl outsrcname logname') unless @ARGV == 2;
my ($source, $logname) = @ARGV;
refuse_same_files([$source, $logname]);
my $defname = define_value_from_log($logname);
open_log($logname);
if (!defined $defname) {
  note('KVR5006I', $logname, $DEFAULT_DEFINE);
  $defname = $DEFAULT_DEFINE;
}

my $bytes = read_whole($source);
my $text = analysis_view(\$bytes, $defname);
undef $bytes;
my $line_of = new_line_index($text);
my $statement_of = new_statement_cursor($text);
my (@lines, %forms, %detail);
my ($detailed_start, $statement_detail) = (-1, '');
my $next_form = new_match_scanner($text, $ERRNO_FORM, qr/\bstrerror\s*\(/, qr/\bperror\b/, qr/\berrno\b/);
my $from = 0;
while (my ($offset, $end) = $next_form->($from)) {
  my $form = substr($$text, $offset, $end - $offset);
  $from = $end;
  $form = 'strerror(errno)' if $form =~ /^strerror/;
  my $line = $line_of->($offset);
  push @lines, $line unless $forms{$line};
  my $on_line = $forms{$line} //= [];
  push @$on_line, $form unless grep { $_ eq $form } @$on_line;
  my ($start, $statement_end) = $statement_of->($offset);
  if ($start != $detailed_start) {
    ($detailed_start, $statement_detail) = ($start, socket_detail($text, $start, $statement_end));
  }
  $detail{$line} ||= $statement_detail;
}

my $socket_lines = 0;
for my $line (@lines) {
  my $used = join ', ', @{ $forms{$line} };
  if ($detail{$line} ne '') {
    note('KVR5402I', $source, $line, $used, $detail{$line});
    $socket_lines++;
  } else {
    note('KVR5401I', $source, $line, $used);
  }
}
note('KVR5403I', scalar @lines, $socket_lines);
finish();
