/*
 * Defines a byte array that covers any real-mode address: FFFF:FFFF is 10FFEFh.
 */
#include <stdint.h>

uint8_t host_memory[0x110000];
