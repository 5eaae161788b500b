#include "run_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Expected {
  const char* defname = "WIN32";
  const char* commentfile = nullptr;
  const char* histfile = nullptr;
  const char* insrcname = nullptr;
  const char* outsrcname = nullptr;
  const char* logname = nullptr;
  int convertio = 0;
  int convertmem = 0;
  int showstaff = 0;
  const char* nkfabspath = nullptr;
  const char* tempoutname = nullptr;
};

struct Case {
  std::vector<const char*> args;
  int result;
  Expected fields;  // checked only when result is 1
};

std::string text(const char* s) { return s == nullptr ? "<absent>" : s; }

TEST(RunOptions, ParsesEveryCommandLineOfTheTable) {
  const std::vector<Case> cases = {
      {{}, 0, {}},
      {{"-f", "-m"}, 0, {}},
      {{"prog.c", "out.c", "log.txt"}, 1, {.insrcname = "prog.c", .outsrcname = "out.c", .logname = "log.txt"}},
      {{"-D", "X", "-F", "prog.c", "out.c", "log.txt"},
       1,
       {.defname = "X", .insrcname = "prog.c", .outsrcname = "out.c", .logname = "log.txt", .convertio = 1}},
      {{"prog.c", "-f", "out.c", "-m", "log.txt"},
       1,
       {.insrcname = "prog.c", .outsrcname = "out.c", .logname = "log.txt", .convertio = 1, .convertmem = 1}},
      {{"a", "b", "c", "-d"}, 0, {}},
      {{"-d", "-f", "a", "b", "c"}, 1, {.defname = "-f", .insrcname = "a", .outsrcname = "b", .logname = "c"}},
      {{"-x", "a", "b", "c"}, 0, {}},
      {{"-", "a", "b", "c"}, 0, {}},
      {{"-fm", "a", "b", "c"}, 0, {}},
      {{"--", "a", "b", "c"}, 0, {}},
      {{"a", "a", "b", "c"}, 0, {}},
      {{"a", "b", "a"}, 0, {}},
      {{"a", "b", "b"}, 0, {}},
      {{"A.C", "a.c", "log"}, 1, {.insrcname = "A.C", .outsrcname = "a.c", .logname = "log"}},
      {{"a", "b", "c", "d"}, 0, {}},
      {{"-d", "X", "-d", "Y", "a", "b", "c"}, 1, {.defname = "Y", .insrcname = "a", .outsrcname = "b", .logname = "c"}},
      {{"-z", "a", "b", "c"}, 1, {.insrcname = "a", .outsrcname = "b", .logname = "c", .showstaff = 1}},
      {{"-c", "hdr.txt", "-h", "hist", "-K", "nkf", "-f", "-f", "a", "b", "c"},
       1,
       {.commentfile = "hdr.txt", .histfile = "hist", .insrcname = "a", .outsrcname = "b", .logname = "c",
        .convertio = 1, .nkfabspath = "nkf"}},
      {{"-T", "/tmp/x", "a", "b", "c"},
       1,
       {.insrcname = "a", .outsrcname = "b", .logname = "c", .tempoutname = "/tmp/x"}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"portun"};
    std::string shown;
    for (const char* a : c.args) {
      argv.push_back(a);
      shown += std::string(a) + " ";
    }
    SCOPED_TRACE("arguments: " + shown);
    RunOptions options{};
    ASSERT_EQ(parse_run_options(options, static_cast<int>(argv.size()), argv.data()), c.result);
    if (c.result != 1) continue;
    EXPECT_EQ(text(options.defname), text(c.fields.defname));
    EXPECT_EQ(text(options.commentfile), text(c.fields.commentfile));
    EXPECT_EQ(text(options.histfile), text(c.fields.histfile));
    EXPECT_EQ(text(options.insrcname), text(c.fields.insrcname));
    EXPECT_EQ(text(options.outsrcname), text(c.fields.outsrcname));
    EXPECT_EQ(text(options.logname), text(c.fields.logname));
    EXPECT_EQ(options.convertio, c.fields.convertio);
    EXPECT_EQ(options.convertmem, c.fields.convertmem);
    EXPECT_EQ(options.showstaff, c.fields.showstaff);
    EXPECT_EQ(text(options.nkfabspath), text(c.fields.nkfabspath));
    EXPECT_EQ(text(options.tempoutname), text(c.fields.tempoutname));
  }
}

// Long options come first and are taken off before the short ones are read;
// after a short option or a file name they are refused.
TEST(RunOptions, LongOptionsComeFirst) {
  using Rules = std::vector<std::string>;
  const struct {
    std::vector<const char*> args;
    int result;
    Rules rules;
    bool no_standard;
    const char* own_names = nullptr;
  } cases[] = {
      {{"--rules", "recommended", "a", "b", "c"}, 1, {"recommended"}, false},
      {{"--rules=my.rules", "--rules", "./standard", "--no-standard", "-f", "a", "b", "c"},
       1, {"my.rules", "./standard"}, true},
      {{"--rules", "-f", "a", "b", "c"}, 1, {"-f"}, false},
      {{"-f", "--rules", "recommended", "a", "b", "c"}, 0, {}, false},
      {{"a", "--rules", "recommended", "b", "c"}, 0, {}, false},
      {{"--no-standard", "a", "b", "c", "--no-standard"}, 0, {}, false},
      {{"--rules", "", "a", "b", "c"}, 0, {}, false},
      {{"--rules=", "a", "b", "c"}, 0, {}, false},
      {{"a", "b", "c", "--rules"}, 0, {}, false},
      {{"--rulesx", "a", "b", "c"}, 0, {}, false},
      {{"--rules", "bad\nname", "a", "b", "c"}, 0, {}, false},
      {{"--own-names", "own.txt", "--rules", "recommended", "a", "b", "c"}, 1, {"recommended"}, false, "own.txt"},
      {{"--rules", "x.rules", "--own-names=-own.txt", "a", "b", "c"}, 1, {"x.rules"}, false, "-own.txt"},
      {{"--own-names", "a.txt", "--own-names", "b.txt", "a", "b", "c"}, 0, {}, false},
      {{"--own-names=", "a", "b", "c"}, 0, {}, false},
      {{"a", "b", "c", "--own-names"}, 0, {}, false},
      {{"--own-names", "bad\rname", "a", "b", "c"}, 0, {}, false},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"portunc"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunOptions options{};
    SCOPED_TRACE(std::string(c.args[0]) + " " + c.args[1]);
    ASSERT_EQ(parse_run_options(options, static_cast<int>(argv.size()), argv.data()), c.result);
    if (c.result != 1) continue;
    EXPECT_EQ(Rules(options.rules.begin(), options.rules.end()), c.rules);
    EXPECT_EQ(options.no_standard, c.no_standard);
    EXPECT_STREQ(options.own_names, c.own_names);
    EXPECT_STREQ(options.insrcname, "a");
  }
}

// Every file name of the command line, with a newline or a carriage return
// at its front or back.
// The record written back as each program's command line: what portun-tree
// hands every job's portun, and what the driver hands the converter.
TEST(RunOptions, FormatsTheOptionsEachProgramReads) {
  using Args = std::vector<std::string>;
  RunOptions all{};
  all.defname = "A B";
  all.commentfile = "my header.txt";
  all.histfile = "hist.txt";
  all.nkfabspath = "/usr/bin/nkf";
  all.convertio = all.convertmem = all.showstaff = 1;
  all.tempoutname = "/tmp/output";
  all.rules = {"recommended", "-my.rules"};
  all.no_standard = true;
  all.own_names = "own names.txt";
  EXPECT_EQ(format_run_options(all, CommandLineOf::portun),
            (Args{"--no-standard", "--rules", "recommended", "--rules", "-my.rules", "--own-names", "own names.txt", "-d", "A B", "-c",
                  "my header.txt", "-h", "hist.txt", "-k", "/usr/bin/nkf", "-f", "-m", "-z"}));
  all.insrcname = "/tmp/u2n2";
  all.outsrcname = "prog_nt.c";
  all.logname = "prog.log";
  EXPECT_EQ(format_run_options(all, CommandLineOf::portunc),
            (Args{"--no-standard", "--rules", "recommended", "--rules", "-my.rules", "--own-names", "own names.txt",
                  "-d", "A B", "-c", "my header.txt", "-f", "-m", "-t", "/tmp/output", "/tmp/u2n2", "prog_nt.c", "prog.log"}));
  EXPECT_EQ(format_run_options(RunOptions{}, CommandLineOf::portun), Args{});

  // Parsing what was formatted gives the record back.
  Args line = format_run_options(all, CommandLineOf::portun);
  line.insert(line.begin(), "portun");
  std::vector<const char*> argv;
  for (const std::string& arg : line) argv.push_back(arg.c_str());
  RunOptions parsed{};
  ASSERT_EQ(parse_run_options(parsed, static_cast<int>(argv.size()), argv.data()), 1);
  EXPECT_EQ(format_run_options(parsed, CommandLineOf::portun), format_run_options(all, CommandLineOf::portun));
}

TEST(RunOptions, FileNamesWithLineEndsAreRefused) {
  const std::vector<const char*> plain = {"-c", "cm", "-h", "hist", "-k", "nkf",
                                          "-t", "tmp", "in.c", "out.c", "out.log"};
  const auto parse = [](const std::vector<const char*>& args) {
    std::vector<const char*> argv = {"portun"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options{};
    return parse_run_options(options, static_cast<int>(argv.size()), argv.data());
  };
  ASSERT_EQ(parse(plain), 1);
  for (const std::size_t at : {1u, 3u, 5u, 7u, 8u, 9u, 10u}) {
    for (const std::string& name : {std::string("\n") + plain[at], plain[at] + std::string("\n"),
                                    std::string("\r") + plain[at], plain[at] + std::string("\r")}) {
      std::vector<const char*> args = plain;
      args[at] = name.c_str();
      EXPECT_EQ(parse(args), 0) << "argument " << at << ": " << (name.find('\n') != std::string::npos ? "LF" : "CR")
                                << (name[0] == plain[at][0] ? " at the back" : " at the front");
    }
  }
}

TEST(RunOptions, RefusedSecondNameStillShiftsTheRest) {
  // "a a b c": b and c are stored, but the refusal of the second a stays.
  const char* argv[] = {"portun", "a", "a", "b", "c"};
  RunOptions options{};
  EXPECT_EQ(parse_run_options(options, 5, argv), 0);
  EXPECT_EQ(text(options.outsrcname), "b");
  EXPECT_EQ(text(options.logname), "c");
}

// The files a run only reads, against those it writes: by name, and as one
// file under two spellings.
TEST(RunOptions, ReadOnlyFilesAreNeitherTheOutputNorTheLog) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "run_options_read_only";
  std::filesystem::create_directories(folder);
  for (const char* name : {"cm.txt", "hist.txt", "out.c", "out.log"}) std::ofstream(folder / name) << "x\n";
  const std::string cm = (folder / "cm.txt").string();
  const std::string cm_other = (folder / "." / "cm.txt").string();
  const std::string hist = (folder / "hist.txt").string();
  const std::string out = (folder / "out.c").string();
  const std::string log = (folder / "out.log").string();
  const std::string fresh = (folder / "fresh.log").string();
  const struct {
    const char* commentfile;
    const char* histfile;
    const char* outsrcname;
    const char* logname;
    bool names_distinct;
    bool history_distinct;
  } cases[] = {
      {cm.c_str(), nullptr, out.c_str(), log.c_str(), true, true},
      {cm.c_str(), hist.c_str(), out.c_str(), log.c_str(), true, true},
      {cm.c_str(), nullptr, cm.c_str(), log.c_str(), false, true},
      {cm.c_str(), nullptr, out.c_str(), cm.c_str(), false, true},
      {cm_other.c_str(), nullptr, cm.c_str(), log.c_str(), false, true},
      {fresh.c_str(), nullptr, out.c_str(), fresh.c_str(), false, true},  // not there yet: by name
      {nullptr, hist.c_str(), hist.c_str(), log.c_str(), true, false},
      {nullptr, hist.c_str(), out.c_str(), hist.c_str(), true, false},
      {nullptr, cm_other.c_str(), out.c_str(), cm.c_str(), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text(c.commentfile) + " " + text(c.histfile) + " " + c.outsrcname + " " + c.logname);
    RunOptions options{};
    options.insrcname = "in.c";
    options.commentfile = c.commentfile;
    options.histfile = c.histfile;
    options.outsrcname = c.outsrcname;
    options.logname = c.logname;
    EXPECT_EQ(names_distinct_files(options), c.names_distinct);
    EXPECT_EQ(history_file_distinct(options), c.history_distinct);
  }
  std::filesystem::remove_all(folder);
}

// The output and the log before either exists, and the input, under other
// spellings: one file whenever the folder is one and the last name the same.
TEST(RunOptions, NamesOfFilesNotMadeYetAreComparedByFolder) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "run_options_not_made_yet";
  fs::remove_all(folder);
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "in.c") << "x\n";
  std::error_code no_links;
  fs::create_directory_symlink(folder / "sub", folder / "via", no_links);
  const auto at = [&](const char* name) { return (folder.string() + "/") + name; };
  const struct {
    std::string insrcname;
    std::string outsrcname;
    std::string logname;
    bool distinct;
  } cases[] = {
      {at("in.c"), at("o.c"), at("sub/../o.c"), false},
      {at("in.c"), at("sub/../o.c"), at("./o.c"), false},
      {at("in.c"), at("o.c"), at("sub/o.c"), true},
      {at("in.c"), at("o.c"), at("o.log"), true},
      {at("in.c"), at("missing/o.c"), at("o.c"), true},
      {at("in.c"), at("missing/o.c"), at("missing/../missing/o.c"), true},  // no folder to compare
      {at("in.c"), at("o.c"), at("sub/../in.c"), false},
      {at("in.c"), at("sub/.."), at("o.c"), true},
      {at("in.c"), at("O.C"), at("o.c"),
#ifdef _WIN32
       false},
#else
       true},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outsrcname + " and " + c.logname);
    RunOptions options{};
    options.insrcname = c.insrcname.c_str();
    options.outsrcname = c.outsrcname.c_str();
    options.logname = c.logname.c_str();
    EXPECT_EQ(names_distinct_files(options), c.distinct);
  }
  if (!no_links) {
    RunOptions options{};
    const std::string in = at("in.c"), out = at("via/o.c"), log = at("sub/o.c");
    options.insrcname = in.c_str();
    options.outsrcname = out.c_str();
    options.logname = log.c_str();
    EXPECT_FALSE(names_distinct_files(options)) << "a folder reached through a link";
  }
  fs::remove_all(folder);
}

TEST(RunOptions, DefineNamesAreCIdentifiers) {
  for (const char* good : {"WIN32", "_x", "a9_Z", "x"}) EXPECT_TRUE(is_define_name(good)) << good;
  for (const char* bad : {"", "9bad", "A B", "A-B", "WIN32\n", "\xe9", "$X", "-f"}) EXPECT_FALSE(is_define_name(bad)) << bad;
}

}  // namespace
