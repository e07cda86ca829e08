// WhatsApp time limits for tests against the local gateway stand-in: a short transfer wait
// and attempt limit, and retry waits of 10 and 20 ms, restored to the defaults by the guard.
#pragma once

#include <chrono>

#include "utils/documents/whatsapp.h"

namespace test_support {

class FastWhatsappTiming {
public:
    FastWhatsappTiming() {
        using namespace std::chrono_literals;
        utils::whatsapp::Timing fast;
        fast.transfer_timeout = 10s;
        fast.attempt_limit = 30s;
        fast.first_retry_wait = 10ms;
        fast.second_retry_wait = 20ms;
        utils::whatsapp::set_timing(fast);
    }
    ~FastWhatsappTiming() { utils::whatsapp::set_timing(utils::whatsapp::Timing{}); }
    FastWhatsappTiming(const FastWhatsappTiming&) = delete;
    FastWhatsappTiming& operator=(const FastWhatsappTiming&) = delete;
};

}  // namespace test_support
