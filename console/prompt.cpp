#include "console/screen.h"

// Only the floppy modes change disks, and only SingleDrive swaps a second
// disk or the program disk through the one drive: with the modes in order
// HardDisk, TwoDrive, SingleDrive, the first-disk prompt needs a mode above
// HardDisk, the others one above TwoDrive.
bool prompt_applies(DiskPrompt which, SwapMode mode) {
    return (uint8_t)mode > (uint8_t)(which != DiskPrompt::FirstSwap);
}
