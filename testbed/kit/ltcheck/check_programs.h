// The checks of what the programs noted: the launcher started the kit's
// utility, answered the host's service check, ran the guest from where the
// mode says, and gave the host back unchanged.
#pragma once
#include <stdint.h>

namespace ltcheck {

void check_started(bool started);
void check_service(uint8_t flags);
void check_guest(uint8_t mode);
void check_host();

}  // namespace ltcheck
