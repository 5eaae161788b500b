#!/usr/bin/perl
# Makes scripts/kvrppmsg.pm, the step scripts' copy of the message catalogue,
# from common/messages.txt. The module is committed, so the scripts run from
# the source folder without a build; run this after editing the catalogue.
#   perl tools/make_message_module.pl            rewrite the module
#   perl tools/make_message_module.pl --print    the module on standard output
use strict;
use warnings;
use FindBin;

my $ROOT = "$FindBin::Bin/..";
my $CATALOGUE = "$ROOT/common/messages.txt";
my $MODULE = "$ROOT/scripts/kvrppmsg.pm";

sub quoted {
  my ($text) = @_;
  $text =~ s/([\\'])/\\$1/g;
  return "'$text'";
}

sub module_text {
  open(my $fh, '<:raw', $CATALOGUE) or die "$CATALOGUE: $!\n";
  my @rows;
  my $previous = '';
  while (my $line = <$fh>) {
    $line =~ s/\r?\n\z//;
    next if $line =~ /^\s*(#|\z)/;
    my ($id, $tags, $finding, $text) =
      $line =~ /^(KVR\d{4}[IE]) +([a-z0-9]+(?:,[a-z0-9]+)*) +(-|hand|note) +(\S.*)\z/
      or die "$CATALOGUE:$.: not a message line\n";
    die "$CATALOGUE:$.: $id out of order after $previous\n" unless $previous lt $id;
    $previous = $id;
    # Perl's %d takes a line number of any width.
    $text =~ s/%L/%d/g;
    push @rows, sprintf("  %s => [%s, %s, %s],\n", $id, quoted($tags), quoted($finding), quoted($text));
  }
  close $fh;
  return <<"HEAD" . join('', @rows) . <<'TAIL';
# Generated from common/messages.txt by tools/make_message_module.pl; edit
# that file and run the script again.
package kvrppmsg;
use strict;
use warnings;

# Id => [the raising modules' tags, finding ("hand", "note" or "-"), text];
# the text is a sprintf format put after "ID(tag) " and before the newline.
our %MESSAGES = (
HEAD
);

1;
TAIL
}

if (@ARGV && $ARGV[0] eq '--print') {
  binmode STDOUT;
  print module_text();
  exit 0;
}
die "usage: make_message_module.pl [--print]\n" if @ARGV;
my $text = module_text();
my $temporary = "$MODULE.new$$";
open(my $out, '>:raw', $temporary) or die "$temporary: $!\n";
print {$out} $text or die "$temporary: $!\n";
close $out or die "$temporary: $!\n";
rename($temporary, $MODULE) or die "$MODULE: $!\n";
