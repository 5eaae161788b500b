#!/usr/bin/perl
# Stand-in for the step script kvrppadh.pl (see StandinStep.pm).
use strict;
use warnings;
use StandinStep;
StandinStep::run(log_argument => 2, copy_input => 1);
