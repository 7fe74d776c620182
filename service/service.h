#pragma once

// Hook and unhook INT 16h. Removal writes the kept vector back whatever the
// table holds at that moment.
void install_service();
extern "C" void remove_service();
