// A request from outside to end the run at the selector's next turn, made
// by sending it SIGUSR1 (optrun does so once it has what it wanted).
#pragma once

namespace selector {

// Installs the SIGUSR1 handler; system calls it interrupts are restarted.
void listen_for_end_request();

// True once SIGUSR1 has arrived.
bool end_requested();

} // namespace selector
