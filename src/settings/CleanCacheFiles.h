#pragma once

// Deletes every regular, non-hidden file directly in the speech cache dir,
// oldest first, and returns how many it found, deleted or not (a file another
// process still holds may stay). A missing cache dir gives 0.
int CleanCacheFiles();
