// The output is made in the run's folder, which is private and held, and
// moved to the user's name in one rename (or a copy beside it renamed over
// it): a full disk or a failed conversion never leaves it half written.
#include "converted_output.h"

#include <cstdio>

#include "messages.h"

namespace {

constexpr const char* CONVERTED_NAME = "output";

// The converter must be able to write the file whatever bits it will have.
constexpr unsigned OWNER_WRITE = 0200;

bool gave_output(const platform::Folder& run_folder, const ConvertedOutput& converted, int status) {
  if (status == 0) return true;
  if (status != 1) return false;
  platform::FileIdentity identity;
  return platform::identity_in(run_folder, converted.name, identity) && identity.type == platform::FileType::regular;
}

// The umask may have taken bits from what the file was made with; it gets
// them all before anyone else can see it.
bool put_in_place(const platform::Folder& run_folder, const ConvertedOutput& converted, const char* target) {
  std::FILE* file = platform::open_file_in(run_folder, converted.name);
  if (file == nullptr) return false;
  const bool mode_set = platform::set_file_mode(file, converted.mode);
  std::fclose(file);
  return mode_set && platform::move_file_into_place(run_folder, converted.name, target, converted.mode);
}

}  // namespace

unsigned output_mode(const RunOptions& options) {
  unsigned mode = 0;
  if (platform::regular_file_mode(options.outsrcname, mode)) return mode & 0777;
  if (!platform::regular_file_mode(options.insrcname, mode)) mode = 0666;
  return platform::creation_mode(mode);
}

bool make_converted_output(const platform::Folder& run_folder, const std::string& run_folder_path,
                           const RunOptions& options, ConvertedOutput& out) {
  out.name = CONVERTED_NAME;
  out.path = run_folder_path + platform::DIRECTORY_SEPARATOR + CONVERTED_NAME;
  out.mode = output_mode(options);
  std::FILE* file = platform::create_file_in(run_folder, out.name, out.mode | OWNER_WRITE);
  return file != nullptr && std::fclose(file) == 0;
}

int place_converted_output(const platform::Folder& run_folder, const ConvertedOutput& converted,
                           const RunOptions& options, int status) {
  if (!gave_output(run_folder, converted, status)) return status;
  if (put_in_place(run_folder, converted, options.outsrcname)) return status;
  const platform::SystemError error = platform::last_error();
  log_message(options.logname, 0, "a", message_format(MessageId::KVR1005E), tag::fu2n, options.outsrcname);
  report_stderr(MessageId::KVR1005E, tag::fu2n, options.outsrcname);
  report_file_reason(options.outsrcname, error);
  return status == 0 ? 1 : status;
}
