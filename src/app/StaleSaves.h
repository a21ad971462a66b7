#pragma once
// Start-up clean-up of what saves killed in earlier runs left behind.

// Removes the temporary files and folders that killed saves of "history.dat",
// "whitelist.dat", the settings file and the start-up entry left beside them,
// where the process that made them has ended, and the settings copies that
// earlier versions left in the temporary folder. Returns how many were
// removed.
int RemoveStaleSaves();
