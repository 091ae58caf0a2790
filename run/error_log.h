// The variator's error log as optrun quotes it: each line is "DATE in file
// F at line N: MESSAGE", and the last one says why the variator stopped.
// Read through the run folder's handle, so no link is followed and a FIFO
// never blocks.
#pragma once

#include "posix/folder_handle.h"
#include "run/hang_watch.h"

#include <optional>
#include <string>

namespace optrun {

// The message of the log's last line: "" when there is none, or a link,
// FIFO or folder where the log should be.
std::string last_logged_message(const folder_handle &run_folder);

// That message and when the log was last written, on the steady clock the
// hang watch keeps; nothing without a log.
std::optional<hang_probe::log_entry> last_log_entry(const folder_handle &run_folder);

} // namespace optrun
