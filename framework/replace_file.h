// Replacing a file whole: the new text goes under a temporary name in the same
// folder and is renamed into place, so that the old file stays intact until
// the new one is complete, whatever happens to the disk or the process.
#pragma once

#include <string>
#include <string_view>

// False when the text cannot be written or put in place; `failure` then says
// why, the file keeps its old content and no temporary file is left.
bool replace_file(const std::string &path, std::string_view text, std::string &failure);
