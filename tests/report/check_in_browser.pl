#!/usr/bin/perl
# Renders a report page in headless Chromium: no console message may appear,
# nothing may be fetched or run, every bar must be drawn as wide as its
# count says (against report.json beside the page), and a screenshot is kept
# as a test artefact.
#   check_in_browser.pl REPORT_DIR ARTEFACT_DIR
# Without chromium the test is skipped (status 77), except under CI=true.
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Path qw(make_path);
use File::Temp qw(tempdir);
use JSON::PP;

my ($dir, $artefacts) = @ARGV;
die "usage: check_in_browser.pl REPORT_DIR ARTEFACT_DIR\n" unless defined $artefacts;
my $bar_width = 400;  # the page's longest bar

my ($chromium) = grep { -x } map { "$_/chromium" } split /:/, $ENV{PATH} // '';
if (!defined $chromium) {
  die "chromium is not installed (Debian package chromium)\n" if ($ENV{CI} // '') eq 'true';
  print "skipped: chromium is not installed (Debian package chromium)\n";
  exit 77;
}

sub slurp {
  my ($name) = @_;
  open my $fh, '<:raw', $name or die "$name: $!\n";
  local $/;
  return scalar <$fh>;
}

my $page = 'file://' . abs_path("$dir/report.html");
my $profile = tempdir(CLEANUP => 1);
my @browser = ($chromium, '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', "--user-data-dir=$profile", '--enable-logging=stderr', '--v=0');
push @browser, '--no-sandbox' if $> == 0;

sub run_browser {
  my @args = @_;
  my $out = "$profile/out";
  my $err = "$profile/err";
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    open STDIN, '<', '/dev/null';
    open STDOUT, '>', $out or die;
    open STDERR, '>', $err or die;
    exec(@browser, @args) or exit 127;
  }
  waitpid($pid, 0);
  die "chromium ended with status " . ($? >> 8) . ":\n" . slurp($err) if $?;
  return (slurp($out), slurp($err));
}

my @failures;
my ($dom, $log) = run_browser('--dump-dom', $page);
push @failures, "console: $_" for grep { /CONSOLE/ } split /\n/, $log;
# Self-contained: nothing the page could fetch or run.
push @failures, "the page refers to $1" while $dom =~ /(<(?:script|link|img|iframe|object|embed)\b|\b(?:src|href)\s*=)/gi;

my $report = decode_json(slurp("$dir/report.json"));
my %expected = (
  categories => $report->{totals}{conversions_per_category},
  areas => $report->{totals}{hand_work_places_per_area},
);
# A tree's Win32 compile results, when the report has them.
$expected{compile} = $report->{compile}{files_by_result} if $report->{compile};
my %area_title = (process => 'processes and signals', files => 'files and directories', network => 'networking',
  users => 'users and permissions', terminal => 'terminals');
for my $chart (sort keys %expected) {
  my ($svg) = $dom =~ m{(<svg id="$chart".*?</svg>)}s or do { push @failures, "no chart $chart"; next };
  my %drawn;
  while ($svg =~ m{<rect class="bar" data-label="([^"]*)" data-count="(\d+)"[^>]* width="(\d+)"}g) {
    $drawn{$1} = [$2, $3];
  }
  my $counts = $expected{$chart};
  my ($largest) = sort { $b <=> $a } values %$counts;
  for my $key (sort keys %$counts) {
    next if $key eq 'NO-CATEGORY' && !$counts->{$key};
    my $label = $chart eq 'areas' ? $area_title{$key} // $key : $key;
    my $bar = $drawn{$label} or do { push @failures, "$chart: no bar for $label"; next };
    my $want = $largest ? int($counts->{$key} * $bar_width / $largest) : 0;
    push @failures, "$chart: $label shows $bar->[0], report.json $counts->{$key}" if $bar->[0] != $counts->{$key};
    push @failures, "$chart: $label is $bar->[1] wide, not $want" if $bar->[1] != $want;
  }
  push @failures, "$chart: " . scalar(keys %drawn) . " bars" unless keys %drawn;
}

make_path($artefacts);
my $shot = abs_path($artefacts) . '/report.png';
unlink $shot;
run_browser("--screenshot=$shot", '--window-size=1000,1600', '--hide-scrollbars', $page);
push @failures, "no screenshot" unless -s $shot;

if (@failures) {
  print STDERR "$_\n" for @failures;
  exit 1;
}
print "ok: bars match report.json; screenshot $shot\n";
