#include "selector/end_request.h"

#include <csignal>

namespace selector {

namespace {

volatile std::sig_atomic_t end_signal_seen = 0;

extern "C" void remember_end_request(int) {
    end_signal_seen = 1;
}

} // namespace

void listen_for_end_request() {
    struct sigaction action {};
    action.sa_handler = remember_end_request;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

bool end_requested() {
    return end_signal_seen != 0;
}

} // namespace selector
