# The one Win32 baseline every check compiles against: MinGW-w64 standing in
# for the Microsoft C run time and Windows SDK, its own POSIX extras hidden
# (rules/win32-hidden-headers.txt) and implicit declarations as errors, as
# GCC 14 makes them. The old POSIX names (open, read, close, ...) stay
# visible: the Microsoft headers declare them too, and MinGW-w64 shows them
# outside strict ANSI.
#
#   use win32_baseline;
#   my $baseline = win32_baseline->new;          # makes the hiding folder
#   system $baseline->command('-Isrc', 'file.c');   # -fsyntax-only
#
# The hiding folder is private (made by File::Temp, mode 0700) and removed
# when the object goes, by the process that made it only, so forked children
# may share it.
package win32_baseline;
use strict;
use warnings;
use Exporter qw(import);
use Fcntl qw(O_WRONLY O_CREAT O_EXCL O_NOFOLLOW);
use File::Basename qw(dirname);
use File::Path qw(remove_tree);
use File::Spec;
use File::Temp qw(tempdir);

our @EXPORT_OK = qw(hidden_headers baseline_compiler baseline_dialect hidden_header_of);

my $list = File::Spec->catfile(dirname(__FILE__), '..', 'rules', 'win32-hidden-headers.txt');

# The listed headers: [header, kind] in the list's order.
sub hidden_headers {
  open my $in, '<', $list or die "$list: $!\n";
  my @headers;
  while (<$in>) {
    next if /^\s*(#|$)/;
    my ($header, $kind) = split;
    die "$list:$.: kind must be stop or empty\n" unless defined $kind && $kind =~ /^(stop|empty)\z/;
    # A name stays inside the hiding folder: no empty, . or .. part.
    die "$list:$.: not a header name\n"
      unless $header =~ m{^[\w.-]+(?:/[\w.-]+)*\.h\z} && !grep { /^\.\.?\z/ } split m{/}, $header;
    push @headers, [$header, $kind];
  }
  close $in;
  return @headers;
}

sub baseline_compiler { return 'x86_64-w64-mingw32-gcc' }

# -std pinned so that a later GCC's default dialect does not move the
# baseline; GNU rather than ISO, which would hide the old POSIX names.
sub baseline_dialect { return ('-std=gnu17', '-DWIN32') }

# The text of the error a stop stub gives, and the header a compiler message
# names that way (undef for any other message).
sub stop_message { return "$_[0] is not a Win32 header" }
sub hidden_header_of { return $_[0] =~ /#error "?(\S+) is not a Win32 header/ ? $1 : undef }

sub new {
  my ($class) = @_;
  my $dir = tempdir('win32_baseline_XXXXXX', TMPDIR => 1);
  my $self = bless { dir => $dir, owner => $$ }, $class;
  for (hidden_headers()) {
    my ($header, $kind) = @$_;
    my $path = "$dir/$header";
    # The folder is ours alone, so a sub-folder made here is one we made.
    my $folder = dirname($path);
    -d $folder or mkdir $folder, 0700 or die "$folder: $!\n";
    sysopen my $out, $path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600 or die "$path: $!\n";
    print $out $kind eq 'stop'
      ? "#error \"${\ stop_message($header)}\"\n"
      : "/* $header: its contents are not part of Win32 */\n";
    close $out or die "$path: $!\n";
  }
  return $self;
}

sub DESTROY {
  my ($self) = @_;
  remove_tree($self->{dir}) if $$ == $self->{owner};
}

sub hiding_folder { return $_[0]{dir} }

# The compile command for ARGS (options and files). The hiding folder comes
# before every system folder and after the caller's own -I folders, so a
# program's own header of a listed name is still the one it gets.
sub command {
  my ($self, @args) = @_;
  return (@{$self->reader}, '-fsyntax-only', '-Werror=implicit-function-declaration', @args);
}

# The compiler as the baseline reads headers, for a caller that runs it its
# own way (-E, -aux-info); OPTIONS follow the baseline's and may override it.
sub reader {
  my ($self, @options) = @_;
  return [baseline_compiler(), baseline_dialect(), '-isystem', $self->{dir}, @options];
}

1;
