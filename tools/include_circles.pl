#!/usr/bin/perl
# usage: include_circles.pl DIR
# Fails when the files of DIR include each other in a circle. A file pair
# foo.h/foo.cpp is one node; tests and their helpers sit above everything
# and are left out. Prints each circle found.
use strict;
use warnings;

my $dir = shift or die "usage: include_circles.pl DIR\n";
opendir my $dh, $dir or die "include_circles.pl: cannot read $dir: $!\n";
my @files = grep { /\.(?:h|cpp)\z/ && !/_test\.cpp\z/ && $_ ne 'test_streams.h' } readdir $dh;
closedir $dh;
my %node = map { (my $n = $_) =~ s/\.(?:h|cpp)\z//; ($n => 1) } @files;

my %edges;
for my $file (@files) {
    (my $from = $file) =~ s/\.(?:h|cpp)\z//;
    open my $fh, '<', "$dir/$file" or die "include_circles.pl: cannot read $dir/$file: $!\n";
    while (<$fh>) {
        next unless /^\s*#\s*include\s+"([^"\/]+)\.h"/;
        $edges{$from}{$1} = 1 if $node{$1} && $1 ne $from;
    }
    close $fh;
}

# Depth-first search; a grey node met again closes a circle.
my (%state, @path, $found);
sub visit {
    my ($n) = @_;
    $state{$n} = 'grey';
    push @path, $n;
    for my $to (sort keys %{ $edges{$n} || {} }) {
        if (($state{$to} // '') eq 'grey') {
            my @circle;
            for (my $i = $#path; $i >= 0; --$i) { unshift @circle, $path[$i]; last if $path[$i] eq $to }
            print "include circle: ", join(' -> ', @circle, $to), "\n";
            $found = 1;
        } elsif (!$state{$to}) {
            visit($to);
        }
    }
    pop @path;
    $state{$n} = 'black';
}
visit($_) for grep { !$state{$_} } sort keys %node;
exit($found ? 1 : 0);
