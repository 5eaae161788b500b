# The names a set of C headers declares, as the compiler itself reads them:
# functions from GCC's -aux-info, macros from -E -dD, typedef names from the
# preprocessed text, structure and union tags defined with a body from the
# same text. Each name comes with the header file that declares it.
package header_names;
use strict;
use warnings;
use Exporter qw(import);
use File::Temp qw(tempdir);

our @EXPORT_OK = qw(declared_names);

# declared_names(\@compiler_and_flags, $source_text): a hash of
#   functions  => { name => file }   declared functions
#   macros     => { name => file }   function-like macros
#   constants  => { name => file }   object-like macros
#   typedefs   => { name => file }   typedef names
#   tags       => { name => file }   struct and union tags with a body
#   enumerators => { name => file }  enumeration constants
#   values     => { name => text }   what each object-like macro stands for
# or undef when the source does not compile.
sub declared_names {
  my ($compiler, $source) = @_;
  my $dir = tempdir('header_names_XXXXXX', TMPDIR => 1, CLEANUP => 1);
  open my $out, '>', "$dir/unit.c" or die "$dir/unit.c: $!\n";
  print $out $source;
  close $out or die;
  my %names = (functions => {}, macros => {}, constants => {}, typedefs => {}, tags => {}, enumerators => {}, values => {});
  return undef unless quiet_run(@$compiler, '-c', '-o', "$dir/unit.o", '-aux-info', "$dir/unit.aux", "$dir/unit.c");
  open my $aux, '<', "$dir/unit.aux" or return undef;
  while (<$aux>) {
    # /* /usr/include/unistd.h:452:NC */ extern unsigned int alarm (unsigned int);
    next unless m{^/\* (\S+?):\d+:\w+ \*/ (.*)};
    my ($file, $declaration) = ($1, $2);
    # The first name before " (": the function, also when it returns a
    # pointer to a function; static inline definitions count as well.
    $names{functions}{$1} //= $file if $declaration =~ /(\w+) \(/ && $1 ne '__attribute__';
  }
  close $aux;

  my $file = '';
  for (run_output(@$compiler, '-E', '-dD', "$dir/unit.c")) {
    if (/^# \d+ "([^"]+)"/) {
      $file = $1;
    } elsif (/^#define (\w+)(\(?)[ \t]*(.*)/) {
      $names{$2 ? 'macros' : 'constants'}{$1} //= $file;
      $names{values}{$1} //= $3 unless $2;
    }
  }
  typedef_names(\%names, [run_output(@$compiler, '-E', "$dir/unit.c")]);
  return \%names;
}

# Runs the command with its output and errors thrown away; true on success.
sub quiet_run {
  my (@command) = @_;
  open my $saved_out, '>&', \*STDOUT or die;
  open my $saved_err, '>&', \*STDERR or die;
  open STDOUT, '>', '/dev/null' or die;
  open STDERR, '>', '/dev/null' or die;
  my $status = system { $command[0] } @command;
  open STDOUT, '>&', $saved_out or die;
  open STDERR, '>&', $saved_err or die;
  return $status == 0;
}

sub run_output {
  my (@command) = @_;
  my $pid = open(my $in, '-|') // die "fork: $!\n";
  if ($pid == 0) {
    open STDERR, '>', '/dev/null';
    exec @command or exit 127;
  }
  my @lines = <$in>;
  close $in;
  return @lines;
}

# The declarators of every file-scope typedef: an identifier before the
# "," or ";" that ends it, or the one after "(*" in a pointer to a function.
sub typedef_names {
  my ($names, $lines) = @_;
  my $file = '';
  my @tokens;    # [token, file]
  for (@$lines) {
    if (/^# \d+ "([^"]+)"/) {
      $file = $1;
      next;
    }
    next if /^#/;
    push @tokens, [$1, $file] while /\G\s*("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|\w+|\S)/gc;
  }
  # Tags and enumeration constants, typedef'd or not.
  for (my $i = 0; $i < @tokens; ++$i) {
    my $token = $tokens[$i][0];
    if (($token eq 'struct' || $token eq 'union') && $i + 2 < @tokens && $tokens[$i + 2][0] eq '{'
      && $tokens[$i + 1][0] =~ /^[A-Za-z_]\w*$/) {
      $names->{tags}{$tokens[$i + 1][0]} //= $tokens[$i + 1][1];
    }
    next unless $token eq 'enum';
    my $open = $i + 1;
    ++$open if $open < @tokens && $tokens[$open][0] =~ /^\w+$/;
    next unless $open < @tokens && $tokens[$open][0] eq '{';
    my $inner = 0;
    for (my $j = $open; $j < @tokens; ++$j) {
      my $t = $tokens[$j][0];
      $inner++ if $t eq '{' || $t eq '(';
      $inner-- if $t eq '}' || $t eq ')';
      last if $inner == 0;
      $names->{enumerators}{$tokens[$j + 1][0]} //= $tokens[$j + 1][1]
        if $inner == 1 && ($t eq '{' || $t eq ',') && $j + 1 < @tokens && $tokens[$j + 1][0] =~ /^[A-Za-z_]\w*$/;
    }
  }
  my $depth = 0;
  for (my $i = 0; $i < @tokens; ++$i) {
    my $token = $tokens[$i][0];
    $depth++ if $token eq '{';
    $depth-- if $token eq '}';
    next unless $depth == 0 && $token eq 'typedef';
    my ($inner, $parens) = (0, 0);
    for (my $j = $i + 1; $j < @tokens; ++$j) {
      my $t = $tokens[$j][0];
      $inner++ if $t eq '{';
      $inner-- if $t eq '}';
      $parens++ if $t eq '(';
      $parens-- if $t eq ')';
      next if $inner > 0;
      my $name;
      if (($t eq ',' || $t eq ';' || $t eq '[') && $parens == 0) {
        $name = $tokens[$j - 1][0];
      } elsif ($t eq '*' && $tokens[$j - 1][0] eq '(' && $j + 1 < @tokens && $tokens[$j + 1][0] =~ /^\w+$/
        && $j + 2 < @tokens && $tokens[$j + 2][0] eq ')') {
        $name = $tokens[$j + 1][0];
      }
      $names->{typedefs}{$name} //= $tokens[$j][1] if defined $name && $name =~ /^[A-Za-z_]\w*$/;
      if ($t eq ';' && $parens == 0) {
        $i = $j;
        last;
      }
    }
  }
}

1;
