#!/usr/bin/perl
# Step "Check errno": lists the places in the Win32 text of the converted
# source that use errno, and says more where it is a socket's error, which
# Win32 reports through WSAGetLastError() and not through errno.
use strict;
use warnings;
use re '/a';
use kvrppcom qw(start_step refuse_arguments open_log note finish read_lines refuse_same_files
  define_value_from_log);
use kvrppsrc qw(code_of_line new_win32_filter new_statement_splitter line_of_offset);

my $DEFAULT_DEFINE = 'WIN32';
# A socket call this many statements back still counts as the call before.
my $SOCKET_CALL_REACH = 2;

my $ERRNO_FORM = qr/\bstrerror\s*\(\s*errno\s*\)|\bperror(?=\s*\()|\berrno\b/;
my $SOCKET_ERROR = qr/\b(E(?:WOULDBLOCK|INPROGRESS|ALREADY|NOTSOCK|DESTADDRREQ|MSGSIZE|PROTOTYPE
  |NOPROTOOPT|PROTONOSUPPORT|SOCKTNOSUPPORT|OPNOTSUPP|PFNOSUPPORT|AFNOSUPPORT|ADDRINUSE
  |ADDRNOTAVAIL|NETDOWN|NETUNREACH|NETRESET|CONNABORTED|CONNRESET|NOBUFS|ISCONN|NOTCONN
  |SHUTDOWN|TOOMANYREFS|TIMEDOUT|CONNREFUSED|HOSTDOWN|HOSTUNREACH)|WSAE[A-Z]+)\b/x;
my $SOCKET_CALL = qr/\b(socket|accept|bind|connect|listen|recv|recvfrom|recvmsg|send|sendto
  |sendmsg|setsockopt|getsockopt|shutdown|select|getpeername|getsockname|gethostbyname
  |gethostbyaddr|getservbyname|closesocket|ioctlsocket|WSA[A-Z]\w*)\s*\(/x;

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

my ($lines_found, $socket_lines) = (0, 0);
my ($statements_seen, $last_socket_statement, $last_socket_call) = (0, undef, undef);

# The words of the forms a line uses, in order, each once.
sub forms_by_line {
  my ($statement) = @_;
  my %forms;
  while ($statement->{text} =~ /$ERRNO_FORM/g) {
    my $line = line_of_offset($statement, $-[0]);
    my $form = $& =~ /^strerror/ ? 'strerror(errno)' : $&;
    push @{ $forms{$line} }, $form unless grep { $_ eq $form } @{ $forms{$line} // [] };
  }
  return \%forms;
}

sub socket_detail {
  my ($statement) = @_;
  my @details;
  push @details, "with socket error $1" if $statement->{text} =~ $SOCKET_ERROR;
  my $call = $statement->{text} =~ $SOCKET_CALL ? $1 : undef;
  if (!defined $call && defined $last_socket_statement
      && $statements_seen - $last_socket_statement <= $SOCKET_CALL_REACH) {
    $call = $last_socket_call;
  }
  push @details, "after socket call $call()" if defined $call;
  return join ' and ', @details;
}

sub check_statement {
  my ($statement) = @_;
  return if $statement->{text} =~ /^\s*#/;
  my $text = $statement->{text};
  return if $text =~ /^\s*[;{}]\s*\z/;
  $statements_seen++;
  if ($text =~ /errno|perror/) {
    my $forms = forms_by_line($statement);
    my $detail = %$forms ? socket_detail($statement) : '';
    for my $line (sort { $a <=> $b } keys %$forms) {
      my $used = join ', ', @{ $forms->{$line} };
      if ($detail ne '') {
        note('KVR5402I', $source, $line, $used, $detail);
        $socket_lines++;
      } else {
        note('KVR5401I', $source, $line, $used);
      }
      $lines_found++;
    }
  }
  if ($text =~ /.*$SOCKET_CALL/s) {
    ($last_socket_statement, $last_socket_call) = ($statements_seen, $1);
  }
}

my $is_win32 = new_win32_filter($defname);
my $splitter = new_statement_splitter(\&check_statement);
my $state = '';
read_lines($source, sub {
  my ($line, $number) = @_;
  my $code = code_of_line($line, \$state);
  $splitter->{add}->($number, $code) if $is_win32->($code);
});
$splitter->{finish}->();
note('KVR5403I', $lines_found, $socket_lines);
finish();
