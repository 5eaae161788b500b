// portun-tree's main flow over a whole tree.
#pragma once

#include "tree_options.h"

// Checks, scans, writes the Ninja file and runs Ninja, then lists what
// failed and what was kept. Returns 0, 1 (a file failed or an output was
// kept), 2 (an unusable tree or no Ninja) or 3 (a refused command line).
int run_tree(TreeOptions options);
