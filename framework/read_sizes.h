// The sizes of the exchange files as the driver read them in its current pass
// of the loop. The state, var, sel and arc files are rewritten in the very
// pass that read them, while the selector waits for the next state; the size
// just read then spares the file system a question before the rewrite.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/exchange_text.h"

// A new pass begins with each reading of the state file: nothing read before
// it is trusted after it.
void forget_read_sizes();

void note_read_size(const std::string &path, std::uintmax_t size);

// The size noted for `path` in this pass, given once: after a rewrite the file
// holds what that write left, which a full disk may have cut short.
std::optional<std::uintmax_t> take_read_size(const std::string &path);

// Reads one of those files as every turn does, noting its size.
bool read_turn_file(const std::string &path, std::string &text);

// Rewrites a file with the size noted for it in this pass, if any.
bool rewrite_turn_file(const std::string &path, std::string_view text, rewrite_view view);
