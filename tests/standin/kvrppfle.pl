#!/usr/bin/perl
# Stand-in for the step script kvrppfle.pl (see StandinStep.pm).
use strict;
use warnings;
use StandinStep;
StandinStep::run(log_argument => 1);
