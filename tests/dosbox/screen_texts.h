// What the launcher shows, as it reaches a redirected standard output. Kept
// apart from the launcher's own table, so a changed message shows.
#pragma once
#include <string>

inline const std::string kRunning = "Running Corvista II {tm}.....Please standby\r\n";
inline const std::string kReturning = "Returning to Quorel....Please standby\r\n";
inline const std::string kSwap1 = "Please insert disk labeled QRLSWAP1 in drive A:\r\n";
inline const std::string kSwap2 = "Please insert disk labeled QRLSWAP2 in drive A:\r\n";
inline const std::string kProgram = "Please insert disk labeled CORVISTAPRG in drive A:\r\n";
inline const std::string kInserted = "Press [ENTER] when disk is inserted\r\n";
inline const std::string kReturn = "\r\nPress [ENTER] to return to Quorel\r\n";
inline const std::string kErrorWriting = "\r\nError writing SWAP file!";
inline const std::string kErrorRunning = "\r\nError running Corvista!";
inline const std::string kFatal = "\r\nFatal error has occurred. Press any key!\r\n";
// the reference host's verdict
inline const std::string kIntact = "HOST INTACT\r\n";
